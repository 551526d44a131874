#include "attr.h"

#include "syntax/parser.h"

#include <string>
#include <string_view>

#include "syntax/literal.h"
#include "syntax/quote.h"

namespace quarvel {

std::optional<Span> Attrs::span() const {
  if (display) return display->format.span;
  if (transparent) return transparent->keyword_span;
  return std::nullopt;
}

namespace {

// Keywords after which an expression may begin.
constexpr std::string_view kExprKeywords[] = {
    "break", "continue", "if", "in", "match", "mut", "return", "while",
};

// Punctuation after which an expression may begin (the first character of
// a compound operator counts).
constexpr std::string_view kExprPuncts = "+&!^,/=><|%;*-";

template <size_t N>
bool contains(const std::string_view (&table)[N], std::string_view text) {
  for (std::string_view entry : table) {
    if (entry == text) return true;
  }
  return false;
}

bool is_field_name(const Token& t) { return t.is_ident() && t.text != "_" && !is_keyword(t.text); }

bool begins_expr_after(const Token& t) {
  if (t.is_ident()) return contains(kExprKeywords, t.text);
  if (t.is_punct()) return kExprPuncts.find(t.punct) != std::string_view::npos;
  return false;
}

std::string binding_name(uint64_t position) { return "_" + unsuffixed_int(position); }

// The value of an unsuffixed integer that fits 32 bits.
std::optional<uint32_t> small_position(std::string_view text) {
  std::optional<IntLiteral> lit = int_literal(text);
  if (!lit || !lit->suffix.empty() || !lit->value || *lit->value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*lit->value);
}

// `.0.1` reaches us as `.` and the float `0.1`: splits it into two positions.
std::optional<std::pair<uint32_t, uint32_t>> position_pair(std::string_view text) {
  size_t dot = text.find('.');
  if (dot == std::string_view::npos || text.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
  std::optional<uint32_t> first = small_position(text.substr(0, dot));
  std::optional<uint32_t> second = small_position(text.substr(dot + 1));
  if (!first || !second) return std::nullopt;
  return std::pair{*first, *second};
}

// `.N`: checks the literal and appends the binding `_N`.
Result<bool> rewrite_integer_shorthand(Cursor& c, const Token& lit, const IntLiteral& value, TokenStream& out) {
  if (!value.suffix.empty()) return CompileError::at(lit.span, "expected unsuffixed integer");
  if (!value.value || *value.value > UINT32_MAX) {
    return CompileError::at(lit.span, "number too large to fit in target type");
  }
  c.advance();
  c.advance();
  out.ident(binding_name(*value.value), lit.span.location_only());
  return true;
}

bool rewrite_float_shorthand(Cursor& c, const Token& lit, TokenStream& out) {
  std::optional<std::pair<uint32_t, uint32_t>> positions = position_pair(lit.text);
  if (!positions) return false;
  c.advance();
  c.advance();
  out.ident(binding_name(positions->first), lit.span.location_only());
  out.punct('.', Spacing::Alone, lit.span);
  out.literal(unsuffixed_int(positions->second), lit.span);
  return true;
}

// At a `.` where an expression may begin: rewrites a field shorthand and
// reports whether it did (having consumed its tokens).
Result<bool> rewrite_shorthand(Cursor& c, TokenStream& out) {
  const Token* next = c.peek(1);
  if (next == nullptr) return false;
  if (next->is_ident()) {
    if (!is_field_name(*next)) return false;
    // Marked location-only: shorthand expansion, which knows the fields, makes
    // it a use of the field's local that resolves as its binding does.
    Token binding = *next;
    binding.span = binding.span.location_only();
    c.advance();
    c.advance();
    out.push(binding);
    return true;
  }
  if (!next->is_literal()) return false;
  if (std::optional<IntLiteral> value = int_literal(next->text)) {
    return rewrite_integer_shorthand(c, *next, *value, out);
  }
  if (is_float_literal(next->text)) return rewrite_float_shorthand(c, *next, out);
  return false;
}

// A group whose copy is being written: where to resume in its parent.
struct OpenGroup {
  Cursor parent;
  size_t handle;
};

}  // namespace

// Walks the groups with an explicit stack, so deeply nested arguments cannot
// exhaust the compiler's stack.
Result<TokenStream> parse_token_expr(Cursor input, bool begin_expr) {
  const TokenStream& ts = input.stream();
  TokenStream out;
  std::vector<OpenGroup> open;
  Cursor c = input;
  for (;;) {
    if (c.eof()) {
      if (open.empty()) break;
      out.close_group(open.back().handle);
      c = open.back().parent;
      open.pop_back();
      begin_expr = false;
      continue;
    }
    const Token& t = *c.peek();
    if (t.is_group(Delimiter::None)) {
      out.append_tree(ts, c.advance());
      begin_expr = false;
      continue;
    }
    if (begin_expr && t.is_punct('.')) {
      Result<bool> rewritten = rewrite_shorthand(c, out);
      if (!rewritten) return std::move(rewritten).error();
      if (*rewritten) {
        begin_expr = false;
        continue;
      }
    }
    begin_expr = begins_expr_after(t);
    if (t.is_group()) {
      const uint32_t group = c.advance();
      open.push_back(OpenGroup{c, out.open_group(t.delimiter, t.span, t.open_span, t.close_span)});
      c = Cursor::contents(ts, group);
      begin_expr = true;
      continue;
    }
    out.append_tree(ts, c.advance());
  }
  return out;
}

namespace {

bool is_helper(const TokenStream& ts, const Attribute& attr, std::string_view name) {
  return attr.path.size() == 1 && ts[attr.path.begin].is_ident(name);
}

// An error spanning one whole attribute, as the slot a failed Status or
// Result holds.
ErrorSlot spanning_attribute(const TokenStream& ts, const Attribute& attr, std::string message) {
  return ErrorSlot(CompileError::spanning(ts, attr.range, std::move(message)));
}

// `#[source]` and `#[backtrace]` take no arguments.
Status expect_bare(const TokenStream& ts, const Attribute& attr) {
  switch (attr.style) {
    case Attribute::Style::Path: return Status::success();
    case Attribute::Style::List: return CompileError::at(ts[attr.list].open_span, "unexpected token in attribute");
    case Attribute::Style::NameValue: return CompileError::at(ts[attr.eq].span, "unexpected token in attribute");
  }
  return Status::success();
}

Status record_marker(const TokenStream& ts, const Attribute& attr, const Attribute*& slot,
                     const char* duplicate_message) {
  QUARVEL_TRY(expect_bare(ts, attr));
  if (slot != nullptr) return spanning_attribute(ts, attr, duplicate_message);
  slot = &attr;
  return Status::success();
}

Status record_from(const TokenStream& ts, const Attribute& attr, Attrs& attrs) {
  // `#[from(...)]` and `#[from = ...]` belong to other derives.
  if (attr.style != Attribute::Style::Path) return Status::success();
  if (attrs.from != nullptr) return spanning_attribute(ts, attr, "duplicate #[from] attribute");
  attrs.from = &attr;
  return Status::success();
}

Status record_attribute(const TokenStream& ts, const Attribute& attr, Attrs& attrs) {
  if (is_helper(ts, attr, "error")) return parse_error_attribute(attrs, ts, attr);
  if (is_helper(ts, attr, "source")) return record_marker(ts, attr, attrs.source, "duplicate #[source] attribute");
  if (is_helper(ts, attr, "backtrace")) {
    return record_marker(ts, attr, attrs.backtrace, "duplicate #[backtrace] attribute");
  }
  if (is_helper(ts, attr, "from")) return record_from(ts, attr, attrs);
  return Status::success();
}

}  // namespace

Result<Attrs> get(const TokenStream& ts, const std::vector<Attribute>& attributes) {
  Attrs attrs;
  for (const Attribute& attr : attributes) QUARVEL_TRY(record_attribute(ts, attr, attrs));
  return attrs;
}

namespace {

bool is_string_literal(const Token& t) { return t.is_literal() && string_literal_value(t.text).has_value(); }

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
Result<TokenStream> display_args(Cursor& c) {
  if (c.eof()) return TokenStream();
  if (c.peek_punct(',') && c.peek(1) == nullptr) {
    c.advance();
    return TokenStream();
  }
  Result<TokenStream> args = parse_token_expr(c, false);
  c.skip_to_end();
  return args;
}

Status parse_transparent(Attrs& attrs, const TokenStream& ts, const Attribute& attribute, const Token& keyword,
                         Cursor& c) {
  if (attrs.transparent) return spanning_attribute(ts, attribute, "duplicate #[error(transparent)] attribute");
  attrs.transparent = TransparentAttr{&attribute, keyword.span};
  if (!c.eof()) return CompileError::at(c.error_span(), "unexpected token");
  return Status::success();
}

Status parse_display(Attrs& attrs, const TokenStream& ts, const Attribute& attribute, const Token& format, Cursor& c) {
  Result<TokenStream> args = display_args(c);
  if (!args) return std::move(args).error();
  Display display;
  display.attribute = &attribute;
  display.format = format;
  display.args = std::move(*args);
  display.needs_format_args = !display.args.empty();
  if (attrs.display) return spanning_attribute(ts, attribute, "only one #[error(...)] attribute is allowed");
  attrs.display = std::move(display);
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
  if (!is_string_literal(first)) return CompileError::at(c.error_span(), "expected string literal or `transparent`");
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

constexpr std::string_view kTraitNames[] = {
    "Debug", "Display", "Octal", "LowerHex", "UpperHex", "Pointer", "Binary", "LowerExp", "UpperExp",
};

}  // namespace

void trait_to_tokens(Trait t, TokenStream& out) {
  static constexpr auto kTraitPath = QUARVEL_TEMPLATE("::core::fmt:: #name");
  const auto name = [t](TokenStream& o) { o.ident(kTraitNames[static_cast<size_t>(t)], Span::call_site()); };
  quote(out, kTraitPath, Span::call_site(), {{"name", name}});
}

}  // namespace quarvel
