// The readable layout of generated items, kept apart from the one-line text:
// only the tools and tests use it, so the derive does not compile it.
#include <initializer_list>

#include "containers.h"
#include "syntax/printer.h"

namespace quarvel {

namespace {

bool is_one_of(StringView word, std::initializer_list<StringView> words) {
  for (StringView w : words) {
    if (word == w) return true;
  }
  return false;
}

// Keywords, leaving out the ones that act as names in paths and
// expressions (`self`, `Self`, `super`, `crate`, `true`, `false`).
bool is_reserved_word(StringView word) {
  return is_one_of(word, {"as",    "async",  "await",  "box", "break", "const", "continue", "dyn",    "else",
                          "enum",  "extern", "fn",     "for", "if",    "impl",  "in",       "let",    "loop",
                          "match", "mod",    "move",   "mut", "pub",   "ref",   "return",   "static", "struct",
                          "trait", "type",   "unsafe", "use", "where", "while", "yield"});
}

// Two puncts that make one operator when joint.
bool forms_operator(char first, char second) {
  static constexpr StringView kPairs[] = {"::", "->", "=>", "==", "!=", "<=", ">=", "&&", "||", "+=", "-=",
                                          "*=", "/=", "%=", "^=", "&=", "|=", "<<", ">>", "..", ".="};
  for (StringView pair : kPairs) {
    if (pair[0] == first && pair[1] == second) return true;
  }
  return false;
}

// What the layout needs to know about one printed piece.
struct Piece {
  enum class Kind : uint8_t { Nothing, Ident, Literal, Punct, Open, Close };
  Kind kind = Kind::Nothing;
  char punct = 0;
  bool joint = false;
  Delimiter delimiter = Delimiter::None;
  StringView word;                   // identifier text
  bool glued = false;                // continues the previous piece (`::`, `->`, `'a`)
  bool operand_before = false;       // the previous piece ends an operand
  bool unary = false;                // a prefix `&`, `*`, `-` or `!`
  bool generic_open = false;         // a `<` opening generic arguments
  bool generic_close = false;        // a `>` closing generic arguments
  bool impl_generics_close = false;  // ... the parameters of `impl<...>`
  bool macro_bang = false;           // the `!` of a macro call
  bool attr_start = false;           // the `#` (or `#!`) of an attribute
  bool field_dot = false;            // the `.` of a field access or method call
  bool range_end = false;            // the last punct of `..` or `..=`
  bool closure_open = false;         // the `|` opening closure parameters
  bool closure_close = false;        // the `|` closing them

  bool is_punct(char c) const { return kind == Kind::Punct && punct == c; }
  // An identifier that can end an operand or start a call or path.
  bool is_name() const { return kind == Kind::Ident && !is_reserved_word(word); }
  bool ends_operand() const {
    return is_name() || kind == Kind::Literal || kind == Kind::Close || generic_close || is_punct('?');
  }
};

// Lays generated items out over lines: blocks indented by four spaces,
// statements, fields, arms and attributes on lines of their own, spacing
// around punctuation as a person would write it.
class PrettyPrinter {
 public:
  explicit PrettyPrinter(const TokenStream& ts) : ts_(ts) {}

  String run() {
    auto end = static_cast<uint32_t>(ts_.size());
    frames_.push_back(Frame{end, Delimiter::None, true, false, 0});
    for (uint32_t i = 0; i < end || frames_.size() > 1;) {
      if (frames_.size() > 1 && (i >= frames_.back().end || i >= end)) {
        close_frame();
        continue;
      }
      print_token(i);
      ++i;
    }
    if (!out_.empty()) out_ += '\n';
    return out_;
  }

 private:
  enum class Break : uint8_t { None, Line, Blank };
  static constexpr size_t kInlineBraceWidth = 60;
  // Deeper blocks share this indentation, so pathological nesting cannot
  // make the text grow with the square of the depth.
  static constexpr int kMaxIndent = 32;

  struct Frame {
    uint32_t end;
    Delimiter delimiter;
    bool block;                   // laid out over several lines (the top level, or a long brace group)
    bool attribute;               // the brackets of `#[...]`
    int angles;                   // generic `<` open inside this group
    bool closure_params = false;  // between the bars of closure parameters
    int impl_generics = -1;       // the `angles` level before `impl<`, while open
  };

  void print_token(uint32_t i) {
    const Token& t = ts_[i];
    if (t.is_group()) return open_frame(i);
    Piece piece;
    piece.operand_before = prev_.ends_operand();
    if (t.is_punct()) {
      piece.kind = Piece::Kind::Punct;
      piece.punct = t.punct;
      piece.joint = t.is_joint();
      classify_punct(piece, i);
    } else {
      piece.kind = t.is_ident() ? Piece::Kind::Ident : Piece::Kind::Literal;
      piece.word = t.text;
      piece.glued = prev_.is_punct('\'') && prev_.joint;
    }
    bool ends_line = (t.is_punct() && StringView(",;?").find(t.punct) != StringView::npos) ||
                     (t.is_punct('.') && prev_.kind == Piece::Kind::Close) || t.is_ident("else");
    write(piece, t.is_punct() ? StringView(&t.punct, 1) : StringView(t.text), ends_line);
    const Frame& frame = frames_.back();
    if (t.is_punct(';') && frame.block) request(Break::Line);
    if (t.is_punct(',') && frame.block && frame.delimiter == Delimiter::Brace && frame.angles == 0) {
      request(Break::Line);
    }
  }

  void classify_punct(Piece& piece, uint32_t i) {
    const Piece& before = prev_;
    char c = piece.punct;
    piece.glued = before.kind == Piece::Kind::Punct && before.joint && forms_operator(before.punct, c);
    if (StringView("&*-!").find(c) != StringView::npos) {
      piece.unary = piece.glued ? before.unary : !piece.operand_before;
    }
    if (c == '!' && before.is_name()) {
      piece.macro_bang = true;
      piece.unary = false;
    }
    piece.field_dot = c == '.' && !piece.glued && !piece.joint;
    piece.range_end = piece.glued && !piece.joint && (c == '.' || (c == '=' && before.punct == '.'));
    classify_closure_bar(piece);
    if (c == '#' || (c == '!' && before.attr_start)) {
      uint32_t next = i + 1;
      bool bracket_next = next < ts_.size() && ts_[next].is_group(Delimiter::Bracket);
      bool bang_next = c == '#' && next < ts_.size() && ts_[next].is_punct('!');
      piece.attr_start = bracket_next || bang_next;
    }
    Frame& frame = frames_.back();
    bool path_sep_before = before.is_punct(':') && before.glued;
    if (c == '<' && !piece.glued && (path_sep_before || opens_generics(before))) {
      if (before.kind == Piece::Kind::Ident && before.word == "impl") frame.impl_generics = frame.angles;
      ++frame.angles;
      piece.generic_open = true;
    } else if (c == '>' && frame.angles > 0 && !(piece.glued && (before.punct == '-' || before.punct == '='))) {
      --frame.angles;
      piece.generic_close = true;
      if (frame.angles == frame.impl_generics) {
        piece.impl_generics_close = true;
        frame.impl_generics = -1;
      }
    }
  }

  // A `|` where no operand precedes opens closure parameters; the next lone
  // `|` in the same group closes them.
  void classify_closure_bar(Piece& piece) {
    Frame& frame = frames_.back();
    if (piece.punct != '|' || piece.glued || piece.joint) return;
    if (frame.closure_params) {
      piece.closure_close = true;
      frame.closure_params = false;
    } else if (!piece.operand_before) {
      piece.closure_open = true;
      frame.closure_params = true;
    }
  }

  static bool opens_generics(const Piece& before) {
    return before.is_name() || (before.kind == Piece::Kind::Ident && is_one_of(before.word, {"impl", "for", "fn"}));
  }

  // Whether a space separates the previous piece from `cur`.
  bool space_before(const Piece& cur) const {
    const Piece& p = prev_;
    if (at_line_start_ || cur.glued) return false;
    if (p.kind == Piece::Kind::Open && (p.delimiter != Delimiter::Brace || cur.kind == Piece::Kind::Close)) {
      return false;
    }
    if (cur.kind == Piece::Kind::Close && cur.delimiter != Delimiter::Brace) return false;
    if (p.generic_open || p.unary || p.field_dot || p.attr_start || p.closure_open) return false;
    if (p.range_end) return cur.kind == Piece::Kind::Close;
    if (p.is_punct(':') && p.glued) return false;  // after `::`
    if (p.macro_bang) return cur.kind == Piece::Kind::Open && cur.delimiter == Delimiter::Brace;
    if (cur.kind == Piece::Kind::Punct) return space_before_punct(cur);
    if (cur.kind == Piece::Kind::Open && cur.delimiter != Delimiter::Brace) {
      bool lifetime = p.kind == Piece::Kind::Ident && p.glued;
      bool callee = (p.ends_operand() && !lifetime) || (p.kind == Piece::Kind::Ident && p.word == "fn");
      return !callee;
    }
    return true;
  }

  bool space_before_punct(const Piece& cur) const {
    const Piece& p = prev_;
    switch (cur.punct) {
      case ',':
      case ';':
      case '?': return false;
      case '.': return !cur.operand_before;
      case ':':
        // `a: T` hugs its name; a leading `::` of a path is spaced unless
        // it continues one (`Vec::new`, `Foo<T>::f`).
        if (!cur.joint) return !p.ends_operand();
        return !(p.is_name() || (p.generic_close && !p.impl_generics_close));
      default: return !(cur.macro_bang || cur.generic_open || cur.generic_close || cur.closure_close);
    }
  }

  void write(const Piece& piece, StringView text, bool ends_line) {
    flush_break(ends_line);
    if (space_before(piece)) out_ += ' ';
    out_ += text;
    at_line_start_ = false;
    prev_ = piece;
  }

  void request(Break b) {
    if (b > pending_) pending_ = b;
  }

  // Starts the due new line, unless the next piece belongs at the end of
  // the current one (`},`, `};`, `} else`).
  void flush_break(bool ends_line) {
    Break due = pending_;
    pending_ = Break::None;
    if (due != Break::None && !ends_line) newline(due == Break::Blank);
  }

  void newline(bool blank) {
    if (out_.empty()) return;
    out_ += blank ? "\n\n" : "\n";
    out_.append(static_cast<size_t>(min(indent_, kMaxIndent)) * 4, ' ');
    at_line_start_ = true;
  }

  void open_frame(uint32_t i) {
    const Token& t = ts_[i];
    Frame& parent = frames_.back();
    auto end = static_cast<uint32_t>(min<uint64_t>(uint64_t{i} + 1 + t.group_len, parent.end));
    if (t.delimiter == Delimiter::None) {
      frames_.push_back(Frame{end, Delimiter::None, parent.block, false, 0});
      return;
    }
    bool block = t.delimiter == Delimiter::Brace && !fits_inline(i, end);
    bool attribute = t.delimiter == Delimiter::Bracket && prev_.attr_start;
    Piece piece;
    piece.kind = Piece::Kind::Open;
    piece.delimiter = t.delimiter;
    char open[2] = {open_char(t.delimiter), 0};
    write(piece, open, false);
    frames_.push_back(Frame{end, t.delimiter, block, attribute, 0});
    if (block && end > i + 1) {
      ++indent_;
      request(Break::Line);
    }
  }

  void close_frame() {
    Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.delimiter == Delimiter::None) return;
    bool empty = prev_.kind == Piece::Kind::Open;
    if (frame.block && !empty) {
      --indent_;
      pending_ = Break::None;
      newline(false);
    }
    Piece piece;
    piece.kind = Piece::Kind::Close;
    piece.delimiter = frame.delimiter;
    char close[2] = {close_char(frame.delimiter), 0};
    write(piece, close, false);
    bool in_block = frames_.back().block;
    bool top_level = frames_.size() == 1;
    if (frame.delimiter == Delimiter::Brace && in_block && (frame.block || top_level)) {
      request(top_level ? Break::Blank : Break::Line);
    }
    if (frame.attribute && in_block) request(Break::Line);
  }

  // A short brace group inside an item, without statements, arms or nested
  // braces, after a name or a macro's `!` (a struct pattern or literal, a
  // macro call), stays on one line.
  bool fits_inline(uint32_t group, uint32_t end) const {
    bool top_level = frames_.size() == 1;
    bool path_sep = prev_.is_punct(':') && prev_.glued;
    if (!(prev_.macro_bang || path_sep || (prev_.is_name() && !top_level))) return false;
    if (end - group > kInlineBraceWidth) return false;  // every token takes a column at least
    for (uint32_t j = group + 1; j < end; ++j) {
      const Token& t = ts_[j];
      if (t.is_group(Delimiter::Brace) || t.is_punct(';')) return false;
      if (t.is_punct('=') && t.is_joint() && j + 1 < end && ts_[j + 1].is_punct('>')) return false;
    }
    return to_text(ts_, TokenRange{group + 1, end}).size() <= kInlineBraceWidth;
  }

  const TokenStream& ts_;
  String out_;
  Vector<Frame> frames_;
  Piece prev_;
  int indent_ = 0;
  Break pending_ = Break::None;
  bool at_line_start_ = true;
};

}  // namespace

String to_pretty_text(const TokenStream& ts) { return PrettyPrinter(ts).run(); }

}  // namespace quarvel
