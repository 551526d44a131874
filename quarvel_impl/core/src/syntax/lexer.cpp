/*
 * Turns source text into a tree of tokens plus a parallel table of locations, and maps spans back
 * to places in the text. The text is first checked as UTF-8, then lex_one is called until the end
 * or the first error; it chooses a branch by the next character, a scan function finds where the
 * token ends, and push stores token and location under the same index. Open delimiters wait on a
 * stack until their partner arrives. The index in a token's span is what locate later looks up, so
 * the two tables must grow together.
 */
#include "syntax/lexer.h"
#include "containers.h"

#include "syntax/literal.h"

namespace quarvel {

namespace {

constexpr size_t kNone = StringView::npos;

// The quote `'` is left out because lex_quote deals with it, so a punct directly before a
// lifetime, as in `&'a`, comes out Alone.
bool is_punct_char(char c) { return StringView("=<>!~+-*/%^&|@.,;:#$?").find(c) != kNone; }
bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char closing_of(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }
Delimiter delimiter_of(char open) {
  return open == '(' ? Delimiter::Parenthesis : open == '[' ? Delimiter::Bracket : Delimiter::Brace;
}

// Turns byte offsets into line/column positions. Offsets must be asked for
// in non-decreasing order, which keeps the whole lex linear.
class PositionTracker {
 public:
  explicit PositionTracker(StringView text) : text_(text) {}

  // An offset behind the last one asked for does not rewind: it yields the position already
  // reached. Columns count characters, as UTF-8 continuation bytes (10xxxxxx) are passed over: the
  // two bytes of `é` add one column.
  SourcePos at(size_t offset) {
    if (offset > text_.size()) offset = text_.size();
    for (; offset_ < offset; ++offset_) {
      unsigned char b = static_cast<unsigned char>(text_[offset_]);
      if (b == '\n') {
        ++pos_.line;
        pos_.column = 1;
      } else if ((b & 0xC0) != 0x80) {
        ++pos_.column;
      }
    }
    return pos_;
  }

 private:
  StringView text_;
  size_t offset_ = 0;
  SourcePos pos_;
};

// Offset of the first byte that is not well-formed UTF-8, or kNone.
size_t first_invalid_utf8(StringView text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = decode_utf8(text, i).length;
    if (length == 0) return i;
    i += length;
  }
  return kNone;
}

// The minimal number of `#` a raw string needs to hold `text`.
size_t raw_hashes_needed(StringView text) {
  // Each quote followed by n hashes would end a literal that has n or fewer, so it needs n + 1.
  // For `a"#b` the run is 1 and the result 2, giving `r##"a"#b"##`; text without quotes needs
  // none.
  size_t needed = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    size_t run = 0;
    while (i + 1 + run < text.size() && text[i + 1 + run] == '#') ++run;
    if (run + 1 > needed) needed = run + 1;
  }
  return needed;
}

String raw_string_literal(StringView text) {
  String hashes(raw_hashes_needed(text), '#');
  String out = "r" + hashes + "\"";
  out.append(text);
  out += "\"" + hashes;
  return out;
}

class Lexer {
 public:
  explicit Lexer(StringView text) : text_(text), tracker_(text) {}

  LexResult run() {
    LexResult result;
    // Checked before any token is read, so the scanners can step by decoded lengths without
    // handling malformed bytes.
    size_t bad = first_invalid_utf8(text_);
    if (bad != kNone) {
      result.error = LexError{"invalid UTF-8 in source", tracker_.at(bad)};
      return result;
    }
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    while (!error_ && pos_ < text_.size()) lex_one();
    if (!error_ && !stack_.empty()) {
      // The innermost open group is reported. Its stored location is used because the tracker has
      // moved past that offset and cannot go back.
      const OpenGroup& open = stack_.back();
      fail_at(String("unclosed delimiter `") + text_[open.offset] + "`", open.location.begin);
    }
    if (error_) {
      result.error = *error_;
      return result;
    }
    result.ok = true;
    result.source = move(out_);
    return result;
  }

 private:
  struct OpenGroup {
    size_t token = 0;
    size_t offset = 0;
    SourceSpan location;
  };

  // Reads past the end give `\0`, which matches none of the characters tested for, so lookahead
  // needs no bounds check of its own.
  char at(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  uint32_t code_at(size_t i) const {
    const Utf8Char c = decode_utf8(text_, i);
    return c.length != 0 ? c.code : 0;
  }
  // The fallback of 1 keeps a loop that steps by this length from standing still.
  size_t length_at(size_t i) const {
    const Utf8Char c = decode_utf8(text_, i);
    return c.length != 0 ? c.length : 1;
  }
  bool ident_start_at(size_t i) const { return i < text_.size() && is_ident_start(code_at(i)); }

  void fail_at(String message, SourcePos pos) {
    // The first error wins; later ones are dropped. Setting it also ends the loop in run(), which
    // is why the push helpers can ignore push's result.
    if (!error_) error_ = LexError{move(message), pos};
  }
  void fail(String message, size_t offset) { fail_at(move(message), tracker_.at(offset)); }

  // Braces evaluate their elements left to right, so `begin` is asked for before `end`, as the
  // tracker requires; a plain function call would not promise that order.
  SourceSpan span_of(size_t begin, size_t end) { return SourceSpan{tracker_.at(begin), tracker_.at(end)}; }

  // Appends a token with its input span handles and location.
  bool push(Token token, SourceSpan location) {
    if (out_.tokens.size() >= kMaxInputTokens) {
      fail("too many tokens in source", pos_);
      return false;
    }
    auto index = static_cast<uint32_t>(out_.tokens.size());
    // The index doubles as the span's handle and as the position in `locations`, so both appends
    // below must happen for each token.
    token.span = Span::of_input(index);
    token.origin = index;
    if (token.kind == TokenKind::Group) {
      token.open_span = Span::of_input(index, Span::Part::Open);
      token.close_span = Span::of_input(index, Span::Part::Close);
    }
    out_.tokens.push(token);
    // All three places start out equal; for a delimited group close_group later replaces the
    // closing and the whole one.
    out_.locations.push_back(TokenLocation{location, location, location});
    return true;
  }

  void push_ident(StringView text, SourceSpan location) {
    Token t;
    t.kind = TokenKind::Ident;
    t.text = text;
    push(move(t), location);
  }
  void push_punct(char c, Spacing spacing, SourceSpan location) {
    Token t;
    t.kind = TokenKind::Punct;
    t.punct = c;
    t.spacing = spacing;
    push(move(t), location);
  }
  void push_literal(StringView text, SourceSpan location) {
    Token t;
    t.kind = TokenKind::Literal;
    t.text = text;
    push(move(t), location);
  }

  // Each branch must move pos_ forward or record an error, or run() would loop forever. Comments
  // are tested before puncts because `/` is also a punct.
  void lex_one() {
    char c = text_[pos_];
    uint32_t code = code_at(pos_);
    if (is_unicode_whitespace(code)) {
      pos_ += length_at(pos_);
    } else if (c == '/' && (at(pos_ + 1) == '/' || at(pos_ + 1) == '*')) {
      lex_comment();
    } else if (c == '(' || c == '[' || c == '{') {
      open_group(c);
    } else if (c == ')' || c == ']' || c == '}') {
      close_group(c);
    } else if (c == '\'') {
      lex_quote();
    } else if (c == '"') {
      lex_literal_from(pos_, scan_quoted(pos_, '"'));
    } else if (is_ascii_digit(c)) {
      lex_literal_from(pos_, scan_number(pos_));
    } else if (is_ident_start(code)) {
      lex_word();
    } else if (is_punct_char(c)) {
      push_punct(c, joint_after(pos_) ? Spacing::Joint : Spacing::Alone, span_of(pos_, pos_ + 1));
      ++pos_;
    } else {
      fail("unknown start of token", pos_);
    }
  }

  // A punct is joint when the next character starts another punct.
  bool joint_after(size_t punct) const {
    char next = at(punct + 1);
    if (!is_punct_char(next)) return false;
    // A comment is no punct: in `+= ` the `+` is joint, but in `+// x` it stands alone.
    if (next == '/' && (at(punct + 2) == '/' || at(punct + 2) == '*')) return false;
    return true;
  }

  void open_group(char c) {
    Token t;
    t.kind = TokenKind::Group;
    t.delimiter = delimiter_of(c);
    SourceSpan location = span_of(pos_, pos_ + 1);
    size_t index = out_.tokens.size();
    // The index was taken before the push, so it names the group token itself. A failed push
    // leaves nothing on the stack.
    if (!push(move(t), location)) return;
    stack_.push_back(OpenGroup{index, pos_, location});
    ++pos_;
  }

  void close_group(char c) {
    if (stack_.empty()) return fail(String("unexpected closing delimiter `") + c + "`", pos_);
    OpenGroup open = stack_.back();
    char expected = closing_of(text_[open.offset]);
    if (c != expected) {
      return fail(String("mismatched closing delimiter: expected `") + expected + "`, found `" + c + "`", pos_);
    }
    stack_.pop_back();
    // Called once the contents have been pushed, so the group covers the tokens added since it was
    // opened.
    out_.tokens.close_group(open.token);
    SourceSpan close = span_of(pos_, pos_ + 1);
    TokenLocation& location = out_.locations[open.token];
    location.close = close;
    location.whole = SourceSpan{open.location.begin, close.end};
    ++pos_;
  }

  // Comments: `//` to the end of the line, `/* */` nested. Doc comments
  // become `#[doc = r"..."]` (`#![doc = ...]` for inner ones).
  void lex_comment() {
    size_t begin = pos_;
    if (at(pos_ + 1) == '/') {
      // The newline itself is not consumed; the next lex_one skips it as whitespace.
      size_t end = text_.find('\n', pos_);
      if (end == kNone) end = text_.size();
      StringView body = text_.substr(begin + 2, end - begin - 2);
      pos_ = end;
      // Drops the carriage return of a CRLF line ending from the doc text, while the span still
      // runs to `end`.
      if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
      if (!body.empty() && body[0] == '!') return emit_doc(true, body.substr(1), begin, end);
      // `/// a` leaves the body `/ a` and is a doc comment, a bare `///` is an empty one, and
      // `////` is plain.
      if (!body.empty() && body[0] == '/' && (body.size() == 1 || body[1] != '/')) {
        return emit_doc(false, body.substr(1), begin, end);
      }
      return;
    }
    size_t depth = 0;
    size_t i = pos_;
    while (i < text_.size()) {
      if (at(i) == '/' && at(i + 1) == '*') {
        ++depth, i += 2;
      } else if (at(i) == '*' && at(i + 1) == '/') {
        --depth, i += 2;
        if (depth == 0) break;
      } else {
        ++i;
      }
    }
    if (depth != 0) return fail("unterminated block comment", begin);
    pos_ = i;
    StringView body = text_.substr(begin + 2, i - begin - 4);
    if (!body.empty() && body[0] == '!') return emit_doc(true, body.substr(1), begin, i);
    // `/**/` and `/***...` are plain comments.
    if (body.size() >= 2 && body[0] == '*' && body[1] != '*') return emit_doc(false, body.substr(1), begin, i);
  }

  void emit_doc(bool inner, StringView text, size_t begin, size_t end) {
    // Taken once and shared by all the tokens made here, so an error in any of them points at the
    // whole comment. `/// hi` becomes `#[doc = r" hi"]`.
    SourceSpan location = span_of(begin, end);
    push_punct('#', Spacing::Alone, location);
    if (inner) push_punct('!', Spacing::Alone, location);
    Token group;
    group.kind = TokenKind::Group;
    group.delimiter = Delimiter::Bracket;
    size_t index = out_.tokens.size();
    if (!push(move(group), location)) return;
    push_ident("doc", location);
    push_punct('=', Spacing::Alone, location);
    push_literal(raw_string_literal(text), location);
    out_.tokens.close_group(index);
  }

  // `'`: a character literal, or the joint `'` and identifier of a lifetime.
  void lex_quote() {
    size_t begin = pos_;
    if (at(begin + 1) == '\\') return lex_literal_from(begin, scan_quoted(begin, '\''));
    if (begin + 1 >= text_.size()) return fail("unterminated character literal", begin);
    size_t after = begin + 1 + length_at(begin + 1);
    // Tried before the lifetime, since `'a'` begins like one. With the quote at 0, `after` is 2
    // and holds the closing quote; in `'ab` it holds `b`, so a lifetime follows.
    if (at(begin + 1) != '\'' && at(after) == '\'') return lex_literal_from(begin, scan_suffix(after + 1));
    if (!ident_start_at(begin + 1)) return fail("unterminated character literal", begin);
    size_t name_begin = begin + 1;
    size_t name_end = scan_ident(name_begin);
    // A raw lifetime such as `'r#name` keeps its prefix: the identifier pushed is `r#name`.
    if (text_.substr(name_begin, name_end - name_begin) == "r" && at(name_end) == '#' && ident_start_at(name_end + 1)) {
      name_end = scan_ident(name_end + 1);
    }
    push_punct('\'', Spacing::Joint, span_of(begin, begin + 1));
    push_ident(text_.substr(name_begin, name_end - name_begin), span_of(name_begin, name_end));
    pos_ = name_end;
  }

  // An identifier, raw identifier, or a prefixed literal (`r"…"`, `b'…'`, ...).
  void lex_word() {
    size_t begin = pos_;
    size_t end = scan_ident(begin);
    StringView word = text_.substr(begin, end - begin);
    char next = at(end);
    bool raw_prefix = word == "r" || word == "br" || word == "cr";
    // Must come before the raw string test, as `r#name` and `r#"a"#` both have `#` after the `r`;
    // scan_raw would reject the first.
    if (word == "r" && next == '#' && ident_start_at(end + 1)) {
      size_t raw_end = scan_ident(end + 1);
      push_ident(text_.substr(begin, raw_end - begin), span_of(begin, raw_end));
      pos_ = raw_end;
    } else if (raw_prefix && (next == '"' || next == '#')) {
      lex_literal_from(begin, scan_raw(end));
    } else if ((word == "b" || word == "c") && next == '"') {
      lex_literal_from(begin, scan_quoted(end, '"'));
    } else if (word == "b" && next == '\'') {
      lex_literal_from(begin, scan_quoted(end, '\''));
    } else {
      push_ident(word, span_of(begin, end));
      pos_ = end;
    }
  }

  void lex_literal_from(size_t begin, size_t end) {
    if (end == kNone) return;  // the scanner reported the error
    // The token keeps the source spelling, with prefix, quotes and suffix; no escape is decoded.
    push_literal(text_.substr(begin, end - begin), span_of(begin, end));
    pos_ = end;
  }

  size_t scan_ident(size_t i) const {
    while (i < text_.size() && is_ident_continue(code_at(i))) i += length_at(i);
    return i;
  }

  size_t scan_suffix(size_t i) const { return ident_start_at(i) ? scan_ident(i) : i; }

  // A quoted literal starting at the quote `at(open)`, with its suffix.
  size_t scan_quoted(size_t open, char quote) {
    for (size_t i = open + 1; i < text_.size(); ++i) {
      if (text_[i] == '\\') {
        // Skips the escaped character, so `\"` does not end the string. Stepping by bytes is
        // enough, because no byte of a multi-byte character equals a quote or a backslash.
        ++i;
      } else if (text_[i] == quote) {
        return scan_suffix(i + 1);
      }
    }
    fail(quote == '"' ? "unterminated double quote string" : "unterminated character literal", open);
    return kNone;
  }

  // A raw string from its first `#` or `"`, with its suffix.
  size_t scan_raw(size_t i) {
    size_t start = i;
    size_t hashes = 0;
    while (at(i) == '#') ++hashes, ++i;
    if (at(i) != '"') {
      fail("expected `\"` after the `#` of a raw string", i);
      return kNone;
    }
    // The end is the first quote followed by as many hashes as came before the opening one:
    // `r#"a"b"#` runs past the quote after `a`.
    String closing = "\"" + String(hashes, '#');
    size_t close = text_.find(closing, i + 1);
    if (close == kNone) {
      fail("unterminated raw string", start);
      return kNone;
    }
    return scan_suffix(close + closing.size());
  }

  // A number literal: integer, float or based integer, with its suffix. A
  // `.` belongs to the number unless another `.` or an identifier follows.
  size_t scan_number(size_t i) const {
    char base = at(i + 1);
    if (at(i) == '0' && (base == 'x' || base == 'o' || base == 'b')) {
      i += 2;
      while (is_hex_digit(at(i)) || at(i) == '_') {
        // Letters count as digits only in hexadecimal: `0x1f` is all digits, while in `0b1u8` the
        // `u8` is left for the suffix.
        if (base != 'x' && !is_ascii_digit(at(i)) && at(i) != '_') break;
        ++i;
      }
      return scan_suffix(i);
    }
    i = scan_decimal(i);
    // `1..2` gives `1` and a range, and `1.max` gives `1`, `.` and `max`, while `1.` and `1.5` are
    // floats.
    if (at(i) == '.' && at(i + 1) != '.' && !ident_start_at(i + 1)) {
      ++i;
      if (is_ascii_digit(at(i))) i = scan_exponent(scan_decimal(i));
      return scan_suffix(i);
    }
    return scan_suffix(scan_exponent(i));
  }

  size_t scan_decimal(size_t i) const {
    while (is_ascii_digit(at(i)) || at(i) == '_') ++i;
    return i;
  }

  size_t scan_exponent(size_t i) const {
    if (at(i) != 'e' && at(i) != 'E') return i;
    size_t j = i + 1;
    if (at(j) == '+' || at(j) == '-') ++j;
    size_t digits = j;
    while (at(digits) == '_') ++digits;
    // Without a digit the `e` is no exponent, and returning `i` leaves it to the suffix: `1em` has
    // the suffix `em`, while `1e+5` is read whole.
    if (!is_ascii_digit(at(digits))) return i;
    return scan_decimal(j);
  }

  StringView text_;
  PositionTracker tracker_;
  size_t pos_ = 0;
  LexedSource out_;
  Vector<OpenGroup> stack_;
  Optional<LexError> error_;
};

}  // namespace

// One Lexer serves one text, since run() moves its output away and leaves its position at the end.
LexResult lex(StringView text) { return Lexer(text).run(); }

SourceSpan locate(const LexedSource& source, Span span) {
  if (span.is_call_site()) return SourceSpan{};
  uint32_t index = span.input_index();
  // An index beyond the table, as from a span of some longer source, gets the default location
  // instead of an out-of-range read.
  if (index >= source.locations.size()) return SourceSpan{};
  const TokenLocation& location = source.locations[index];
  switch (span.part()) {
    case Span::Part::Open: return location.open;
    case Span::Part::Close: return location.close;
    default: return location.whole;
  }
}

}  // namespace quarvel
