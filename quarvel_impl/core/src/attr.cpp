#include "attr.h"
#include "containers.h"

#include "span.h"
#include "syntax/literal.h"
#include "syntax/parser.h"
#include "syntax/quote.h"

namespace quarvel {

Span Attrs::span_or(Span fallback) const {
  if (display) return display->format.span;
  if (transparent) return transparent->keyword_span;
  return fallback;
}

namespace {

// Keywords after which an expression may begin.
constexpr StringView kExprKeywords[] = {
    "break", "continue", "if", "in", "match", "mut", "return", "while",
};

// Punctuation after which an expression may begin (the first character of
// a compound operator counts).
constexpr StringView kExprPuncts = "+&!^,/=><|%;*-";

bool begins_expr_after(const Token& t) {
  if (t.is_punct()) return kExprPuncts.find(t.punct) != StringView::npos;
  if (!t.is_ident()) return false;
  for (StringView keyword : kExprKeywords) {
    if (t.text == keyword) return true;
  }
  return false;
}

// The value of an unsuffixed integer that fits 32 bits.
bool small_position(StringView text, uint32_t& position) {
  IntLiteral lit;
  if (!int_literal(text, lit) || !lit.suffix.empty() || !lit.value || *lit.value > UINT32_MAX) return false;
  position = static_cast<uint32_t>(*lit.value);
  return true;
}

// `.N`: checks the literal and appends the binding `_N`.
Status rewrite_integer_shorthand(const Token& lit, const IntLiteral& value, TokenStream& out) {
  if (!value.suffix.empty()) return CompileError::at(lit.span, "expected unsuffixed integer");
  if (!value.value || *value.value > UINT32_MAX) {
    return CompileError::at(lit.span, "number too large to fit in target type");
  }
  position_binding(static_cast<uint32_t>(*value.value), lit.span, out);
  return Status::success();
}

// `.0.1` reaches us as `.` and the float `0.1`: splits it into two positions.
bool rewrite_float_shorthand(const Token& lit, TokenStream& out) {
  const StringView text = lit.text;
  const size_t dot = text.find('.');
  if (dot == StringView::npos || text.find('.', dot + 1) != StringView::npos) return false;
  uint32_t first = 0;
  uint32_t second = 0;
  if (!small_position(text.substr(0, dot), first) || !small_position(text.substr(dot + 1), second)) return false;
  position_binding(first, lit.span, out);
  out.punct('.', Spacing::Alone, lit.span);
  out.literal(unsuffixed_int(second), lit.span);
  return true;
}

// At a `.` where an expression may begin, followed by the token `next` (or
// by nothing): rewrites a field shorthand and sets `rewritten` when it did,
// the `.` and `next` then standing replaced.
Status rewrite_shorthand(const Token* next, TokenStream& out, bool& rewritten) {
  if (next == nullptr) return Status::success();
  if (next->is_ident()) {
    // A field name: neither `_` nor a keyword.
    if (next->text == "_" || is_keyword(next->text)) return Status::success();
    // Marked location-only: shorthand expansion, which knows the fields, makes
    // it a use of the field's local that resolves as its binding does.
    out.push(*next);
    out[out.size() - 1].span = next->span.location_only();
    rewritten = true;
    return Status::success();
  }
  if (!next->is_literal()) return Status::success();
  if (IntLiteral value; int_literal(next->text, value)) {
    rewritten = true;
    return rewrite_integer_shorthand(*next, value, out);
  }
  if (is_float_literal(next->text)) rewritten = rewrite_float_shorthand(*next, out);
  return Status::success();
}

}  // namespace

// Walks the tokens in order, keeping the groups being copied on explicit
// stacks rather than recursing, so deeply nested arguments cannot exhaust
// the compiler's stack.
Status parse_token_expr(Cursor input, bool begin_expr, TokenStream& out) {
  const TokenStream& ts = input.stream();
  // For each group being copied, innermost last: where its contents end in
  // `ts`, and the handle of its copy in `out` (streams stay far below 2^32
  // tokens).
  Vector<uint32_t> ends;
  Vector<uint32_t> copies;
  uint32_t i = input.pos();
  for (;;) {
    const uint32_t end = ends.empty() ? input.end() : ends.back();
    if (i >= end) {
      if (ends.empty()) break;
      out.close_group(copies.back());
      ends.pop_back();
      copies.pop_back();
      begin_expr = false;
      continue;
    }
    const Token& t = ts[i];
    if (t.is_group(Delimiter::None)) {
      out.append_tree(ts, i);
      i = next_tree(ts, i);
      begin_expr = false;
      continue;
    }
    if (begin_expr && t.is_punct('.')) {
      // A `.` is one token: what follows it at this level starts at i + 1.
      bool rewritten = false;
      QUARVEL_TRY(rewrite_shorthand(i + 1 < end ? &ts[i + 1] : nullptr, out, rewritten));
      if (rewritten) {
        i += 2;  // the `.` and the identifier or literal after it
        begin_expr = false;
        continue;
      }
    }
    begin_expr = begins_expr_after(t);
    if (t.is_group()) {
      copies.push_back(static_cast<uint32_t>(out.open_group(t.delimiter, t.span, t.open_span, t.close_span)));
      ends.push_back(next_tree(ts, i));
      ++i;
      begin_expr = true;
      continue;
    }
    out.append_tree(ts, i);
    i = next_tree(ts, i);
  }
  return Status::success();
}

ErrorSlot spanning_attribute(const TokenStream& ts, const Attribute& attr, const char* message) {
  return ErrorSlot(CompileError::spanning(ts, attr.range, message));
}

namespace {

// The helper attributes, by the one identifier of their path.
enum class Helper : uint8_t { Error, Source, Backtrace, From, None };
constexpr StringView kHelperNames[] = {"error", "source", "backtrace", "from"};

Helper helper_of(const TokenStream& ts, const Attribute& attr) {
  if (attr.path.size() != 1) return Helper::None;
  const Token& ident = ts[attr.path.begin];
  for (size_t i = 0; i < array_size(kHelperNames); ++i) {
    if (ident.is_ident(kHelperNames[i])) return static_cast<Helper>(i);
  }
  return Helper::None;
}

// `#[source]`, `#[backtrace]` and `#[from]`, which take no arguments.
Status record_marker(const TokenStream& ts, const Attribute& attr, const Attribute*& slot,
                     const char* duplicate_message) {
  if (attr.style == Attribute::Style::List) {
    return CompileError::at(ts[attr.list].open_span, "unexpected token in attribute");
  }
  if (attr.style == Attribute::Style::NameValue) {
    return CompileError::at(ts[attr.eq].span, "unexpected token in attribute");
  }
  if (slot != nullptr) return spanning_attribute(ts, attr, duplicate_message);
  slot = &attr;
  return Status::success();
}

Status record_attribute(const TokenStream& ts, const Attribute& attr, Attrs& attrs) {
  switch (helper_of(ts, attr)) {
    case Helper::Error: return parse_error_attribute(attrs, ts, attr);
    case Helper::Source: return record_marker(ts, attr, attrs.source, "duplicate #[source] attribute");
    case Helper::Backtrace: return record_marker(ts, attr, attrs.backtrace, "duplicate #[backtrace] attribute");
    case Helper::From:
      // `#[from(...)]` and `#[from = ...]` belong to other derives.
      if (attr.style != Attribute::Style::Path) return Status::success();
      return record_marker(ts, attr, attrs.from, "duplicate #[from] attribute");
    case Helper::None: break;
  }
  return Status::success();
}

}  // namespace

Status get(const TokenStream& ts, const Items<Attribute>& attributes, Attrs& attrs) {
  for (const Attribute& attr : attributes) QUARVEL_TRY(record_attribute(ts, attr, attrs));
  return Status::success();
}

namespace {

// A macro fragment (`$msg:literal`, `$msg:expr`) arrives as an invisible
// group around its tokens. Returns the token that such groups, each holding
// exactly one tree, wrap (the token itself when there are none). When it is
// a string literal or `transparent`, that token is what the user wrote.
const Token& unwrap_invisible(const TokenStream& ts, uint32_t index) {
  uint32_t i = index;
  while (ts[i].is_group(Delimiter::None) && ts[i].group_len >= 1 && next_tree(ts, i + 1) == next_tree(ts, i)) {
    i = i + 1;
  }
  return ts[i];
}

// The tokens after the format string.
Status display_args(Cursor& c, TokenStream& args) {
  if (c.eof()) return Status::success();
  if (c.peek_punct(',') && c.peek(1) == nullptr) {
    c.advance();
    return Status::success();
  }
  Status parsed = parse_token_expr(c, false, args);
  c.skip_to_end();
  return parsed;
}

Status parse_transparent(Attrs& attrs, const TokenStream& ts, const Attribute& attribute, const Token& keyword,
                         Cursor& c) {
  if (attrs.transparent) return spanning_attribute(ts, attribute, "duplicate #[error(transparent)] attribute");
  attrs.transparent = TransparentAttr{&attribute, keyword.span};
  if (!c.eof()) return CompileError::at(c.error_span(), "unexpected token");
  return Status::success();
}

Status parse_display(Attrs& attrs, const TokenStream& ts, const Attribute& attribute, const Token& format, Cursor& c) {
  TokenStream args;
  QUARVEL_TRY(display_args(c, args));
  if (attrs.display) return spanning_attribute(ts, attribute, "only one #[error(...)] attribute is allowed");
  Display& display = attrs.display.emplace();
  display.attribute = &attribute;
  display.format = format;
  display.needs_format_args = !args.empty();
  display.args = move(args);
  return Status::success();
}

}  // namespace

Status parse_error_attribute(Attrs& attrs, const TokenStream& ts, const Attribute& attribute) {
  if (attribute.style == Attribute::Style::Path) {
    return CompileError::spanning(ts, attribute.path, "expected attribute arguments in parentheses: #[error(...)]");
  }
  if (attribute.style == Attribute::Style::NameValue) {
    return CompileError::at(ts[attribute.eq].span, "expected parentheses: #[error(...)]");
  }
  Cursor c = Cursor::contents(ts, attribute.list);
  if (c.eof()) {
    return CompileError::at(c.end_span(), "unexpected end of input, expected string literal or `transparent`");
  }
  const Token& first = unwrap_invisible(ts, c.pos());
  if (first.is_ident("transparent")) {
    c.advance();
    return parse_transparent(attrs, ts, attribute, first, c);
  }
  // Anything else that the groups wrap, and the groups themselves, is refused.
  String value;
  if (!first.is_literal() || !string_literal_value(first.text, value)) {
    return CompileError::at(c.error_span(), "expected string literal or `transparent`");
  }
  c.advance();
  return parse_display(attrs, ts, attribute, first, c);
}

void display_to_tokens(const Display& display, TokenStream& out) {
  if (display.needs_format_args) {
    static constexpr auto kWrite = QUARVEL_TEMPLATE("::core::write!(__formatter, #format #args)");
    quote(out, kWrite, Span::call_site(), {{"format", display.format}, {"args", display.args}});
  } else {
    static constexpr auto kWriteStr = QUARVEL_TEMPLATE("__formatter.write_str(#format)");
    quote(out, kWriteStr, Span::call_site(), {{"format", display.format}});
  }
}

namespace {

constexpr StringView kTraitNames[] = {
    "Debug", "Display", "Octal", "LowerHex", "UpperHex", "Pointer", "Binary", "LowerExp", "UpperExp",
};

}  // namespace

void trait_to_tokens(Trait t, TokenStream& out) {
  static constexpr auto kTraitPath = QUARVEL_TEMPLATE("::core::fmt:: #name");
  const auto name = [t](TokenStream& o) { o.ident(kTraitNames[static_cast<size_t>(t)], Span::call_site()); };
  quote(out, kTraitPath, Span::call_site(), {{"name", name}});
}

}  // namespace quarvel
