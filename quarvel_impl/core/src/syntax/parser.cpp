#include "syntax/parser.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace quarvel {

namespace {

// Strict keywords of the 2018 and later editions and the reserved ones,
// grouped by length so that a lookup compares only words of the right size.
constexpr std::string_view kKeywords2[] = {"as", "do", "fn", "if", "in"};
constexpr std::string_view kKeywords3[] = {"box", "dyn", "for", "let", "mod", "mut", "pub", "ref", "try", "use"};
constexpr std::string_view kKeywords4[] = {"else", "enum", "impl", "loop", "move",
                                           "priv", "self", "Self", "true", "type"};
constexpr std::string_view kKeywords5[] = {"async", "await", "break", "const", "crate", "false", "final",
                                           "macro", "match", "super", "trait", "where", "while", "yield"};
constexpr std::string_view kKeywords6[] = {"become", "extern", "return", "static", "struct", "typeof", "unsafe"};
constexpr std::string_view kKeywords7[] = {"unsized", "virtual"};
constexpr std::string_view kKeywords8[] = {"abstract", "continue", "override"};

// `ident` has the length of the words.
bool is_one_of(std::string_view ident, const std::string_view* begin, const std::string_view* end) {
  const char* text = ident.data();
  const size_t size = ident.size();
  for (const std::string_view* word = begin; word != end; ++word) {
    const char* candidate = word->data();
    if (candidate[0] == text[0] && std::memcmp(candidate, text, size) == 0) return true;
  }
  return false;
}

// An identifier usable as a name: not `_` and not a keyword (raw identifiers are).
bool is_plain_ident(const Token* t) { return t && t->is_ident() && t->text != "_" && !is_keyword(t->text); }

// An identifier that may stand as a path segment.
bool is_segment_ident(const Token* t) {
  if (!t || !t->is_ident()) return false;
  const std::string_view s = t->text;
  return s == "self" || s == "Self" || s == "super" || s == "crate" || is_plain_ident(t);
}

// A single `:` (not the first half of `::`).
bool peek_lone_colon(const Cursor& c) { return c.peek_punct(':') && !c.peek_op("::"); }

bool peek_turbofish(const Cursor& c) {
  Cursor fork = c;
  return fork.eat_op("::") && fork.peek_punct('<');
}

bool peek_negative_literal(const Cursor& c) {
  const Token* next = c.peek(1);
  return c.peek_punct('-') && next && next->is_literal();
}

// The start of a const generic argument: a literal, `-literal`, a block, `true`, `false`.
bool peek_const_argument(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return false;
  return t->is_literal() || t->is_group(Delimiter::Brace) || t->is_ident("true") || t->is_ident("false") ||
         peek_negative_literal(c);
}

// Skips a `<...>` list without parsing it, counting angle depth; a `>`
// joined to a preceding `-` is an arrow and closes nothing. Returns false when
// the list does not close at this level.
bool skip_angle_list(Cursor& c) {
  unsigned depth = 0;
  bool after_minus = false;
  do {
    const Token* t = c.peek();
    if (!t) return false;
    if (t->is_punct('<')) {
      ++depth;
    } else if (t->is_punct('>') && !after_minus) {
      --depth;
    }
    after_minus = t->is_punct('-') && t->is_joint();
    c.advance();
  } while (depth > 0);
  return true;
}

// True when an associated-item binding starts here: `Name =`, `Name:` or
// `Name<...> =` / `Name<...>:`.
bool peek_assoc_binding(const Cursor& c) {
  if (!is_plain_ident(c.peek())) return false;
  Cursor fork = c;
  fork.advance();
  if (fork.peek_punct('<') && !skip_angle_list(fork)) return false;
  return fork.peek_punct('=') || peek_lone_colon(fork);
}

// The error at the next tree, as the slot a failed Status or Result holds:
// each of the many `return error_at(...)` then passes on one pointer.
ErrorSlot error_at(const Cursor& c, const char* message) {
  return ErrorSlot(CompileError::at(c.error_span(), message));
}

// Every group's contents must lie inside its parent and the stream.
bool groups_well_formed(const TokenStream& ts) {
  GroupEnds ends;
  const uint64_t size = ts.size();
  for (uint64_t i = 0; i < size; ++i) {
    while (!ends.empty() && ends.innermost() <= i) ends.pop();
    const Token& t = ts[i];
    if (!t.is_group()) continue;
    uint64_t end = i + 1 + t.group_len;
    uint64_t limit = ends.empty() ? size : ends.innermost();
    if (end > limit) return false;
    ends.push(end);
  }
  return true;
}

// Room to reserve for the comma-separated items of a group's contents (its
// top-level commas plus one), so that lists of fields and variants are
// allocated once. Capped: the commas need not be followed by items.
constexpr size_t kMaxReservedItems = 64;

size_t items_in_group(const TokenStream& ts, uint32_t group) {
  size_t items = 1;
  Cursor c = Cursor::contents(ts, group);
  while (!c.eof() && items < kMaxReservedItems) {
    if (c.peek_punct(',')) ++items;
    c.advance();
  }
  return items;
}

// Paths rarely have more segments than this (`std::io::Error` has three).
constexpr size_t kUsualPathSegments = 4;

enum class PathStyle : uint8_t {
  Type,  // `a::B<C>`, `Fn(A) -> B`, `Vec::<T>`
  Expr,  // generic arguments only after `::<`
};

// Counts the parser's recursion depth for as long as it lives.
class NestingGuard {
 public:
  explicit NestingGuard(unsigned& depth) : depth_(depth) { ++depth_; }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  unsigned& depth_;
};

class Parser {
 public:
  explicit Parser(const TokenStream& ts) : ts_(ts) {}

  Status derive_input(Cursor& c, ParsedDecl& decl);
  Status type(Cursor& c, bool allow_plus, Type& out);
  Status expr_path(Cursor& c, Path& out);
  Status angle_arguments(Cursor& c, std::vector<GenericArgument>& out);
  Status visibility(Cursor& c, TokenRange& out);

 private:
  Status enter(const Cursor& c) const {
    if (depth_ >= kMaxNesting) return error_at(c, "nesting too deep");
    return Status::success();
  }

  // Declarations.
  Status attributes(Cursor& c, std::vector<Attribute>& out);
  Status attribute(Cursor& c, Attribute& attr);
  Status attribute_contents(Cursor& c, Attribute& attr);
  Status restricted_visibility(Cursor& c, TokenRange& out);
  bool is_visibility_group(uint32_t group);
  bool is_restriction_group(uint32_t group);
  Status struct_body(Cursor& c, ParsedDecl& decl);
  Status braced_body(Cursor& c, ParsedDecl& decl);
  Status named_fields(uint32_t group, Fields& out);
  Status unnamed_fields(uint32_t group, Fields& out);
  Status variants(uint32_t group, std::vector<VariantDecl>& out);
  Status variant(Cursor& c, VariantDecl& out);
  Status discriminant(Cursor& c, VariantDecl& out);

  // Generics and bounds.
  Status generics(Cursor& c, Generics& out);
  Status generic_param(Cursor& c, GenericParam& out);
  Status lifetime_param(Cursor& c, GenericParam& out);
  Status const_param(Cursor& c, GenericParam& out);
  Status type_param(Cursor& c, GenericParam& out);
  Status const_value(Cursor& c);
  Status where_clause(Cursor& c, WhereClause& out);
  Status where_predicate(Cursor& c);
  void lifetime_bounds(Cursor& c);
  Status bound_lifetimes(Cursor& c);
  bool can_begin_bound(const Cursor& c) const;
  Status bounds(Cursor& c, bool allow_plus, unsigned& traits);
  Status bound(Cursor& c, bool& is_trait);

  // Types and paths.
  Status type_at(Cursor& c, bool allow_plus, Type& out);
  Status ident_type(Cursor& c, bool allow_plus, Type& out);
  Status reference_type(Cursor& c, Type& out);
  Status pointer_type(Cursor& c, Type& out);
  Status paren_type(Cursor& c, bool allow_plus, Type& out);
  Status bracket_type(Cursor& c, Type& out);
  Status group_type(Cursor& c, Type& out);
  Status path_type(Cursor& c, bool allow_plus, Type& out);
  Status trait_object(Cursor& c, bool allow_plus, Type& out);
  Status more_bounds(Cursor& c);
  Status for_type(Cursor& c, bool allow_plus, Type& out);
  Status bare_fn(Cursor& c, Type& out);
  Status bare_fn_inputs(uint32_t group, Type& out);
  Status qualified_path(Cursor& c, PathStyle style, QSelf& qself, Path& out);
  Status path(Cursor& c, PathStyle style, Path& out);
  Status path_segments(Cursor& c, PathStyle style, std::vector<PathSegment>& out);
  Status path_segment(Cursor& c, PathStyle style, PathSegment& out);
  Status parenthesized_arguments(Cursor& c, PathSegment& out);
  Status generic_argument(Cursor& c, GenericArgument& out);
  Status assoc_argument(Cursor& c, GenericArgument& out);

  const TokenStream& ts_;
  unsigned depth_ = 0;
};

// ---------------------------------------------------------------------------
// Declarations

Status Parser::derive_input(Cursor& c, ParsedDecl& decl) {
  decl.tokens = &ts_;
  uint32_t begin = c.pos();
  QUARVEL_TRY(attributes(c, decl.attrs));
  QUARVEL_TRY(visibility(c, decl.vis));
  if (c.peek_ident("struct")) {
    decl.body = ParsedDecl::Body::Struct;
  } else if (c.peek_ident("enum")) {
    decl.body = ParsedDecl::Body::Enum;
  } else if (c.peek_ident("union")) {
    decl.body = ParsedDecl::Body::Union;
  } else {
    return error_at(c, "expected one of: `struct`, `enum`, `union`");
  }
  decl.keyword = c.advance();
  if (!is_plain_ident(c.peek())) return error_at(c, "expected identifier");
  decl.ident = c.advance();
  QUARVEL_TRY(generics(c, decl.generics));
  if (decl.body == ParsedDecl::Body::Struct) {
    QUARVEL_TRY(struct_body(c, decl));
  } else {
    QUARVEL_TRY(braced_body(c, decl));
  }
  if (!c.eof()) return error_at(c, "unexpected token");
  decl.range = c.range_from(begin);
  return Status::success();
}

Status Parser::attributes(Cursor& c, std::vector<Attribute>& out) {
  while (c.peek_punct('#')) {
    Attribute attr;
    QUARVEL_TRY(attribute(c, attr));
    out.push_back(std::move(attr));
  }
  return Status::success();
}

Status Parser::attribute(Cursor& c, Attribute& attr) {
  uint32_t begin = c.pos();
  attr.pound = c.advance();
  const Token* bracket = c.peek();
  if (!bracket || !bracket->is_group(Delimiter::Bracket)) return error_at(c, "expected `[`");
  attr.bracket = c.advance();
  attr.range = c.range_from(begin);
  Cursor inner = Cursor::contents(ts_, attr.bracket);
  const Token* only = inner.peek();
  if (only && only->is_group(Delimiter::None) && inner.peek(1) == nullptr) {
    inner = Cursor::contents(ts_, inner.pos());
  }
  return attribute_contents(inner, attr);
}

// `path`, `path(...)` (any delimiter) or `path = value`.
Status Parser::attribute_contents(Cursor& c, Attribute& attr) {
  uint32_t begin = c.pos();
  c.eat_op("::");
  do {
    const Token* t = c.peek();
    if (!t || !t->is_ident()) return error_at(c, "expected identifier");
    c.advance();
  } while (c.eat_op("::"));
  attr.path = c.range_from(begin);
  attr.style = Attribute::Style::Path;
  if (is_delimited_group(c.peek())) {
    attr.style = Attribute::Style::List;
    attr.list = c.advance();
  } else if (c.peek_punct('=')) {
    attr.style = Attribute::Style::NameValue;
    attr.eq = c.advance();
    if (c.eof()) return error_at(c, "expected expression");
    attr.value = c.rest();
    c.skip_to_end();
  }
  if (!c.eof()) return error_at(c, "unexpected token");
  return Status::success();
}

Status Parser::visibility(Cursor& c, TokenRange& out) {
  const Token* t = c.peek();
  if (t && t->is_group(Delimiter::None)) {
    uint32_t begin = c.pos();
    if (is_visibility_group(begin)) c.advance();
    out = c.range_from(begin);
    return Status::success();
  }
  return restricted_visibility(c, out);
}

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`, `crate`, or nothing.
Status Parser::restricted_visibility(Cursor& c, TokenRange& out) {
  uint32_t begin = c.pos();
  if (c.eat_ident("pub")) {
    const Token* group = c.peek();
    if (group && group->is_group(Delimiter::Parenthesis) && is_restriction_group(c.pos())) {
      Cursor inner = Cursor::contents(ts_, c.pos());
      if (inner.eat_ident("in")) {
        Path in_path;
        QUARVEL_TRY(path(inner, PathStyle::Expr, in_path));
        if (!inner.eof()) return error_at(inner, "unexpected token");
      }
      c.advance();
    }
  } else if (c.peek_ident("crate")) {
    Cursor fork = c;
    fork.advance();
    if (!fork.peek_op("::")) c.advance();
  }
  out = c.range_from(begin);
  return Status::success();
}

// `(crate)`, `(self)`, `(super)` or `(in ...)` after `pub`; any other group
// belongs to what follows (a tuple field's type).
bool Parser::is_restriction_group(uint32_t group) {
  Cursor inner = Cursor::contents(ts_, group);
  if (inner.peek_ident("in")) return true;
  const Token* t = inner.peek();
  bool scope = t && (t->is_ident("crate") || t->is_ident("self") || t->is_ident("super"));
  return scope && inner.peek(1) == nullptr;
}

// An invisible group holding a visibility (possibly nothing), as a `$v:vis`
// fragment arrives. Nested invisible groups are looked through iteratively.
bool Parser::is_visibility_group(uint32_t group) {
  Cursor inner = Cursor::contents(ts_, group);
  for (const Token* t = inner.peek(); t && t->is_group(Delimiter::None) && inner.peek(1) == nullptr; t = inner.peek()) {
    inner = Cursor::contents(ts_, inner.pos());
  }
  if (inner.eof()) return true;
  TokenRange range;
  Status status = restricted_visibility(inner, range);
  return status.ok() && !range.empty() && inner.eof();
}

Status Parser::struct_body(Cursor& c, ParsedDecl& decl) {
  Fields& fields = decl.fields;
  const Token* t = c.peek();
  if (c.peek_ident("where")) {
    QUARVEL_TRY(where_clause(c, decl.generics.where_clause));
    if (c.peek() && c.peek()->is_group(Delimiter::Brace)) return named_fields(c.advance(), fields);
    if (c.eat_punct(';')) return Status::success();
    return error_at(c, "expected `{` or `;`");
  }
  if (t && t->is_group(Delimiter::Parenthesis)) {
    QUARVEL_TRY(unnamed_fields(c.advance(), fields));
    QUARVEL_TRY(where_clause(c, decl.generics.where_clause));
    if (!c.eat_punct(';')) return error_at(c, "expected `;`");
    return Status::success();
  }
  if (t && t->is_group(Delimiter::Brace)) return named_fields(c.advance(), fields);
  if (c.eat_punct(';')) return Status::success();
  return error_at(c, "expected one of: `where`, `{`, `(`, `;`");
}

// The body of an enum (variants) or a union (named fields).
Status Parser::braced_body(Cursor& c, ParsedDecl& decl) {
  QUARVEL_TRY(where_clause(c, decl.generics.where_clause));
  const Token* t = c.peek();
  if (!t || !t->is_group(Delimiter::Brace)) return error_at(c, "expected `{`");
  uint32_t group = c.advance();
  if (decl.body == ParsedDecl::Body::Enum) return variants(group, decl.variants);
  return named_fields(group, decl.fields);
}

Status Parser::named_fields(uint32_t group, Fields& out) {
  out.kind = Fields::Kind::Named;
  out.group = group;
  out.fields.reserve(items_in_group(ts_, group));
  Cursor c = Cursor::contents(ts_, group);
  while (!c.eof()) {
    FieldDecl field;
    uint32_t begin = c.pos();
    QUARVEL_TRY(attributes(c, field.attrs));
    QUARVEL_TRY(visibility(c, field.vis));
    if (!is_plain_ident(c.peek())) return error_at(c, "expected identifier");
    field.ident = c.advance();
    if (!peek_lone_colon(c)) return error_at(c, "expected `:`");
    c.advance();
    QUARVEL_TRY(type(c, true, field.ty));
    field.range = c.range_from(begin);
    out.fields.push_back(std::move(field));
    if (!c.eof() && !c.eat_punct(',')) return error_at(c, "expected `,`");
  }
  return Status::success();
}

Status Parser::unnamed_fields(uint32_t group, Fields& out) {
  out.kind = Fields::Kind::Unnamed;
  out.group = group;
  out.fields.reserve(items_in_group(ts_, group));
  Cursor c = Cursor::contents(ts_, group);
  while (!c.eof()) {
    FieldDecl field;
    uint32_t begin = c.pos();
    QUARVEL_TRY(attributes(c, field.attrs));
    QUARVEL_TRY(visibility(c, field.vis));
    QUARVEL_TRY(type(c, true, field.ty));
    field.range = c.range_from(begin);
    out.fields.push_back(std::move(field));
    if (!c.eof() && !c.eat_punct(',')) return error_at(c, "expected `,`");
  }
  return Status::success();
}

Status Parser::variants(uint32_t group, std::vector<VariantDecl>& out) {
  out.reserve(items_in_group(ts_, group));
  Cursor c = Cursor::contents(ts_, group);
  while (!c.eof()) {
    VariantDecl v;
    QUARVEL_TRY(variant(c, v));
    out.push_back(std::move(v));
    if (!c.eof() && !c.eat_punct(',')) return error_at(c, "expected `,`");
  }
  return Status::success();
}

Status Parser::variant(Cursor& c, VariantDecl& out) {
  uint32_t begin = c.pos();
  QUARVEL_TRY(attributes(c, out.attrs));
  TokenRange ignored_vis;
  QUARVEL_TRY(visibility(c, ignored_vis));
  if (!is_plain_ident(c.peek())) return error_at(c, "expected identifier");
  out.ident = c.advance();
  const Token* t = c.peek();
  if (t && t->is_group(Delimiter::Brace)) {
    QUARVEL_TRY(named_fields(c.advance(), out.fields));
  } else if (t && t->is_group(Delimiter::Parenthesis)) {
    QUARVEL_TRY(unnamed_fields(c.advance(), out.fields));
  }
  QUARVEL_TRY(discriminant(c, out));
  out.range = c.range_from(begin);
  return Status::success();
}

// `= expression`: the tokens up to the next `,` at this level.
Status Parser::discriminant(Cursor& c, VariantDecl& out) {
  if (!c.eat_punct('=')) return Status::success();
  uint32_t begin = c.pos();
  while (!c.eof() && !c.peek_punct(',')) c.advance();
  out.discriminant = c.range_from(begin);
  if (out.discriminant.empty()) return error_at(c, "expected expression");
  return Status::success();
}

// ---------------------------------------------------------------------------
// Generics, where-clauses and bounds

Status Parser::generics(Cursor& c, Generics& out) {
  if (!c.peek_punct('<')) return Status::success();
  out.has_params_list = true;
  out.lt = c.advance();
  while (!c.peek_punct('>')) {
    if (c.eof()) return error_at(c, "expected `>`");
    GenericParam param;
    QUARVEL_TRY(generic_param(c, param));
    out.params.push_back(std::move(param));
    if (!c.eat_punct(',') && !c.peek_punct('>')) return error_at(c, "expected `,` or `>`");
  }
  out.gt = c.advance();
  return Status::success();
}

Status Parser::generic_param(Cursor& c, GenericParam& out) {
  uint32_t begin = c.pos();
  std::vector<Attribute> attrs;
  QUARVEL_TRY(attributes(c, attrs));
  out.attrs = c.range_from(begin);
  if (c.peek_lifetime()) {
    QUARVEL_TRY(lifetime_param(c, out));
  } else if (c.peek_ident("const")) {
    QUARVEL_TRY(const_param(c, out));
  } else {
    QUARVEL_TRY(type_param(c, out));
  }
  out.range = c.range_from(begin);
  return Status::success();
}

Status Parser::lifetime_param(Cursor& c, GenericParam& out) {
  out.kind = GenericParam::Kind::Lifetime;
  out.name = c.advance();
  c.advance();
  uint32_t bounds = c.pos();
  if (peek_lone_colon(c)) {
    c.advance();
    bounds = c.pos();
    lifetime_bounds(c);
  }
  out.bounds = c.range_from(bounds);
  out.declaration = c.range_from(out.attrs.begin);
  return Status::success();
}

// `const N: Type` with an optional `= value`; `bounds` holds the type.
Status Parser::const_param(Cursor& c, GenericParam& out) {
  out.kind = GenericParam::Kind::Const;
  c.advance();
  if (!is_plain_ident(c.peek())) return error_at(c, "expected identifier");
  out.name = c.advance();
  if (!peek_lone_colon(c)) return error_at(c, "expected `:`");
  c.advance();
  uint32_t ty_begin = c.pos();
  Type ty;
  QUARVEL_TRY(type(c, true, ty));
  out.bounds = c.range_from(ty_begin);
  out.declaration = c.range_from(out.attrs.begin);
  if (!c.eat_punct('=')) return Status::success();
  out.has_default = true;
  uint32_t value = c.pos();
  QUARVEL_TRY(const_value(c));
  out.default_value = c.range_from(value);
  return Status::success();
}

Status Parser::type_param(Cursor& c, GenericParam& out) {
  out.kind = GenericParam::Kind::Type;
  if (!is_plain_ident(c.peek())) return error_at(c, "expected identifier");
  out.name = c.advance();
  uint32_t bounds_begin = c.pos();
  if (peek_lone_colon(c)) {
    c.advance();
    bounds_begin = c.pos();
    unsigned traits = 0;
    QUARVEL_TRY(bounds(c, true, traits));
  }
  out.bounds = c.range_from(bounds_begin);
  out.declaration = c.range_from(out.attrs.begin);
  if (!c.eat_punct('=')) return Status::success();
  out.has_default = true;
  uint32_t value = c.pos();
  Type ty;
  QUARVEL_TRY(type(c, true, ty));
  out.default_value = c.range_from(value);
  return Status::success();
}

// A const value: a literal, `-literal`, a block, `true`/`false`, a path, or
// an invisible group (an `$e:expr` fragment).
Status Parser::const_value(Cursor& c) {
  if (peek_negative_literal(c)) {
    c.advance();
    c.advance();
    return Status::success();
  }
  const Token* t = c.peek();
  if (peek_const_argument(c) || (t && t->is_group(Delimiter::None))) {
    c.advance();
    return Status::success();
  }
  if (is_segment_ident(t) || c.peek_op("::")) {
    Path ignored;
    return path(c, PathStyle::Expr, ignored);
  }
  return error_at(c, "expected const expression");
}

Status Parser::where_clause(Cursor& c, WhereClause& out) {
  if (!c.peek_ident("where")) return Status::success();
  out.present = true;
  uint32_t begin = c.pos();
  out.where_token = c.advance();
  for (;;) {
    const Token* t = c.peek();
    if (!t || t->is_group(Delimiter::Brace) || t->is_punct(';')) break;
    uint32_t predicate = c.pos();
    QUARVEL_TRY(where_predicate(c));
    out.predicates.push_back(c.range_from(predicate));
    out.trailing_comma = c.eat_punct(',');
    if (out.trailing_comma) continue;
    t = c.peek();
    if (t && !t->is_group(Delimiter::Brace) && !t->is_punct(';')) return error_at(c, "expected `,`");
  }
  out.range = c.range_from(begin);
  return Status::success();
}

// `'a: 'b + 'c` or `for<'x> Type: Bounds` (bounds possibly empty).
Status Parser::where_predicate(Cursor& c) {
  if (c.peek_lifetime()) {
    c.advance();
    c.advance();
    if (!peek_lone_colon(c)) return error_at(c, "expected `:`");
    c.advance();
    lifetime_bounds(c);
    return Status::success();
  }
  if (c.peek_ident("for")) QUARVEL_TRY(bound_lifetimes(c));
  Type bounded;
  QUARVEL_TRY(type(c, false, bounded));
  if (!peek_lone_colon(c)) return error_at(c, "expected `:`");
  c.advance();
  unsigned traits = 0;
  return bounds(c, true, traits);
}

// Lifetimes joined by `+`, a trailing `+` allowed.
void Parser::lifetime_bounds(Cursor& c) {
  while (c.peek_lifetime()) {
    c.advance();
    c.advance();
    if (!c.eat_punct('+')) return;
  }
}

// `for<'a, 'b>`.
Status Parser::bound_lifetimes(Cursor& c) {
  c.advance();
  if (!c.eat_punct('<')) return error_at(c, "expected `<`");
  while (!c.peek_punct('>')) {
    if (!c.peek_lifetime()) return error_at(c, "expected lifetime");
    c.advance();
    c.advance();
    if (!c.eat_punct(',') && !c.peek_punct('>')) return error_at(c, "expected `,` or `>`");
  }
  c.advance();
  return Status::success();
}

bool Parser::can_begin_bound(const Cursor& c) const {
  const Token* t = c.peek();
  if (!t) return false;
  if (t->is_punct()) {
    return c.peek_lifetime() || t->is_punct('?') || t->is_punct('~') || c.peek_op("::");
  }
  return t->is_group(Delimiter::Parenthesis) || t->is_ident("for") || t->is_ident("use") || is_segment_ident(t);
}

// Bounds joined by `+` (a trailing `+` allowed); with `allow_plus` false only
// one. Counts the trait bounds among them.
Status Parser::bounds(Cursor& c, bool allow_plus, unsigned& traits) {
  while (can_begin_bound(c)) {
    bool is_trait = false;
    QUARVEL_TRY(bound(c, is_trait));
    if (is_trait) ++traits;
    if (!allow_plus || !c.eat_punct('+')) break;
  }
  return Status::success();
}

// A lifetime, `(Bound)`, `?Trait`, `~const Trait`, `for<'a> Trait`, `use<..>`
// or a trait path.
Status Parser::bound(Cursor& c, bool& is_trait) {
  QUARVEL_TRY(enter(c));
  NestingGuard guard(depth_);
  if (c.peek_lifetime()) {
    c.advance();
    c.advance();
    return Status::success();
  }
  const Token* t = c.peek();
  if (t && t->is_group(Delimiter::Parenthesis)) {
    Cursor inner = Cursor::contents(ts_, c.advance());
    QUARVEL_TRY(bound(inner, is_trait));
    if (!inner.eof()) return error_at(inner, "unexpected token");
    return Status::success();
  }
  if (c.peek_ident("use")) {
    c.advance();
    if (!c.peek_punct('<')) return error_at(c, "expected `<`");
    std::vector<GenericArgument> captured;
    return angle_arguments(c, captured);
  }
  is_trait = true;
  if (c.peek_punct('~') && c.peek_ident("const", 1)) {
    c.advance();
    c.advance();
  }
  c.eat_punct('?');
  if (c.peek_ident("for")) QUARVEL_TRY(bound_lifetimes(c));
  Path trait_path;
  return path(c, PathStyle::Type, trait_path);
}

// ---------------------------------------------------------------------------
// Types

Status Parser::type(Cursor& c, bool allow_plus, Type& out) {
  QUARVEL_TRY(enter(c));
  NestingGuard guard(depth_);
  uint32_t begin = c.pos();
  QUARVEL_TRY(type_at(c, allow_plus, out));
  out.range = c.range_from(begin);
  return Status::success();
}

Status Parser::type_at(Cursor& c, bool allow_plus, Type& out) {
  const Token* t = c.peek();
  if (!t) return error_at(c, "expected type");
  switch (t->kind) {
    case TokenKind::Group:
      switch (t->delimiter) {
        case Delimiter::Parenthesis: return paren_type(c, allow_plus, out);
        case Delimiter::Bracket: return bracket_type(c, out);
        case Delimiter::None: return group_type(c, out);
        case Delimiter::Brace: break;
      }
      break;
    case TokenKind::Punct:
      if (t->is_punct('&')) return reference_type(c, out);
      if (t->is_punct('*')) return pointer_type(c, out);
      if (t->is_punct('!')) {
        out.kind = Type::Kind::Never;
        c.advance();
        return Status::success();
      }
      if (t->is_punct('<') || c.peek_op("::")) return path_type(c, allow_plus, out);
      if (t->is_punct('?')) return trait_object(c, allow_plus, out);
      break;
    case TokenKind::Ident: return ident_type(c, allow_plus, out);
    case TokenKind::Literal: break;
  }
  return error_at(c, "expected type");
}

Status Parser::ident_type(Cursor& c, bool allow_plus, Type& out) {
  const Token& t = *c.peek();
  if (t.text == "_") {
    out.kind = Type::Kind::Infer;
    c.advance();
    return Status::success();
  }
  if (t.text == "fn" || t.text == "unsafe" || t.text == "extern") return bare_fn(c, out);
  if (t.text == "for") return for_type(c, allow_plus, out);
  if (t.text == "dyn" || t.text == "impl") {
    out.kind = t.text == "dyn" ? Type::Kind::TraitObject : Type::Kind::ImplTrait;
    c.advance();
    return trait_object(c, allow_plus, out);
  }
  if (is_segment_ident(&t)) return path_type(c, allow_plus, out);
  return error_at(c, "expected type");
}

// `&'a mut T`; `&&T` arrives as two `&` and nests.
Status Parser::reference_type(Cursor& c, Type& out) {
  out.kind = Type::Kind::Reference;
  c.advance();
  if (c.peek_lifetime()) {
    out.lifetime = c.advance();
    c.advance();
  }
  out.mutability = c.eat_ident("mut");
  out.elems.emplace_back();
  return type(c, false, out.elems.back());
}

Status Parser::pointer_type(Cursor& c, Type& out) {
  out.kind = Type::Kind::Ptr;
  c.advance();
  if (c.eat_ident("mut")) {
    out.mutability = true;
  } else if (!c.eat_ident("const")) {
    return error_at(c, "expected `mut` or `const`");
  }
  out.elems.emplace_back();
  return type(c, false, out.elems.back());
}

// `()`, `(T)`, `(A,)`, `(A, B)`; `(Trait) + Bound` where a `+` may follow.
Status Parser::paren_type(Cursor& c, bool allow_plus, Type& out) {
  Cursor inner = Cursor::contents(ts_, c.advance());
  out.kind = Type::Kind::Tuple;
  if (inner.eof()) return Status::success();
  out.elems.emplace_back();
  QUARVEL_TRY(type(inner, true, out.elems.back()));
  if (inner.eof()) {
    out.kind = Type::Kind::Paren;
    if (allow_plus && c.peek_punct('+')) {
      out.kind = Type::Kind::TraitObject;
      return more_bounds(c);
    }
    return Status::success();
  }
  while (inner.eat_punct(',') && !inner.eof()) {
    out.elems.emplace_back();
    QUARVEL_TRY(type(inner, true, out.elems.back()));
  }
  if (!inner.eof()) return error_at(inner, "expected `,`");
  return Status::success();
}

// `[T]` or `[T; N]`.
Status Parser::bracket_type(Cursor& c, Type& out) {
  Cursor inner = Cursor::contents(ts_, c.advance());
  out.kind = Type::Kind::Slice;
  out.elems.emplace_back();
  QUARVEL_TRY(type(inner, true, out.elems.back()));
  if (inner.eof()) return Status::success();
  if (!inner.eat_punct(';')) return error_at(inner, "expected `;`");
  if (inner.eof()) return error_at(inner, "expected expression");
  out.kind = Type::Kind::Array;
  out.array_len = inner.rest();
  return Status::success();
}

// An invisible group (a `$t:ty` fragment). When a path within it continues
// with `::` after the group, the whole is read as one path.
Status Parser::group_type(Cursor& c, Type& out) {
  uint32_t begin = c.pos();
  Cursor inner = Cursor::contents(ts_, c.advance());
  Type contents;
  QUARVEL_TRY(type(inner, true, contents));
  if (!inner.eof()) return error_at(inner, "unexpected token");
  if (contents.kind == Type::Kind::Path && c.peek_op("::")) {
    out = std::move(contents);
    c.eat_op("::");
    QUARVEL_TRY(path_segments(c, PathStyle::Type, out.path.segments));
    out.path.range = c.range_from(begin);
    return Status::success();
  }
  out.kind = Type::Kind::Group;
  out.elems.push_back(std::move(contents));
  return Status::success();
}

// A path type, a macro invocation, or a trait object without `dyn`.
Status Parser::path_type(Cursor& c, bool allow_plus, Type& out) {
  out.kind = Type::Kind::Path;
  if (c.peek_punct('<')) {
    out.qself.emplace_back();
    QUARVEL_TRY(qualified_path(c, PathStyle::Type, out.qself.back(), out.path));
  } else {
    QUARVEL_TRY(path(c, PathStyle::Type, out.path));
  }
  bool plain = out.qself.empty();
  for (const PathSegment& segment : out.path.segments) plain = plain && segment.args_kind == PathSegment::Args::None;
  if (plain && c.peek_punct('!') && is_delimited_group(c.peek(1))) {
    out.kind = Type::Kind::Macro;
    c.advance();
    c.advance();
    return Status::success();
  }
  if (allow_plus && c.peek_punct('+')) {
    out.kind = Type::Kind::TraitObject;
    return more_bounds(c);
  }
  return Status::success();
}

// The `+ Bound + ...` after the first bound of a trait object without `dyn`.
Status Parser::more_bounds(Cursor& c) {
  c.advance();
  unsigned traits = 0;
  return bounds(c, true, traits);
}

// The bounds of `dyn ...`, `impl ...` or a trait object starting with `?`.
Status Parser::trait_object(Cursor& c, bool allow_plus, Type& out) {
  if (out.kind != Type::Kind::ImplTrait) out.kind = Type::Kind::TraitObject;
  if (!can_begin_bound(c)) return error_at(c, "expected trait bound");
  unsigned traits = 0;
  QUARVEL_TRY(bounds(c, allow_plus, traits));
  if (traits == 0) return error_at(c, "at least one trait is required for an object type");
  return Status::success();
}

// `for<'a> fn(...)` or `for<'a> Trait<'a> + ...`.
Status Parser::for_type(Cursor& c, bool allow_plus, Type& out) {
  Cursor fork = c;
  QUARVEL_TRY(bound_lifetimes(fork));
  if (fork.peek_ident("fn") || fork.peek_ident("unsafe") || fork.peek_ident("extern")) return bare_fn(c, out);
  return trait_object(c, allow_plus, out);
}

// `[for<'a>] [unsafe] [extern ["abi"]] fn(args) [-> R]`.
Status Parser::bare_fn(Cursor& c, Type& out) {
  out.kind = Type::Kind::BareFn;
  if (c.peek_ident("for")) QUARVEL_TRY(bound_lifetimes(c));
  c.eat_ident("unsafe");
  if (c.eat_ident("extern") && c.peek() && c.peek()->is_literal()) c.advance();
  if (!c.eat_ident("fn")) return error_at(c, "expected `fn`");
  const Token* args = c.peek();
  if (!args || !args->is_group(Delimiter::Parenthesis)) return error_at(c, "expected `(`");
  QUARVEL_TRY(bare_fn_inputs(c.advance(), out));
  if (!c.eat_op("->")) return Status::success();
  out.output.emplace_back();
  return type(c, false, out.output.back());
}

// Arguments `A`, `name: A`, `_: A`, with attributes; a last `...` (possibly named).
Status Parser::bare_fn_inputs(uint32_t group, Type& out) {
  Cursor c = Cursor::contents(ts_, group);
  while (!c.eof()) {
    std::vector<Attribute> attrs;
    QUARVEL_TRY(attributes(c, attrs));
    const Token* name = c.peek();
    if (name && name->is_ident() && (name->text == "_" || is_plain_ident(name))) {
      Cursor fork = c;
      fork.advance();
      if (peek_lone_colon(fork)) {
        fork.advance();
        c.advance_to(fork);
      }
    }
    if (c.eat_op("...")) {
      c.eat_punct(',');
      if (!c.eof()) return error_at(c, "unexpected token");
      return Status::success();
    }
    out.inputs.emplace_back();
    QUARVEL_TRY(type(c, true, out.inputs.back()));
    if (!c.eof() && !c.eat_punct(',')) return error_at(c, "expected `,`");
  }
  return Status::success();
}

// `<X as Tr>::rest` or `<X>::rest`. The path holds the trait's segments
// followed by the rest.
Status Parser::qualified_path(Cursor& c, PathStyle style, QSelf& qself, Path& out) {
  uint32_t begin = c.pos();
  c.advance();
  qself.self_type.emplace_back();
  QUARVEL_TRY(type(c, true, qself.self_type.back()));
  if (c.eat_ident("as")) {
    Path trait_path;
    QUARVEL_TRY(path(c, PathStyle::Type, trait_path));
    qself.position = static_cast<uint32_t>(trait_path.segments.size());
    out.leading_colon = trait_path.leading_colon;
    out.segments = std::move(trait_path.segments);
  }
  if (!c.eat_punct('>')) return error_at(c, "expected `>`");
  qself.range = c.range_from(begin);
  if (!c.eat_op("::")) return error_at(c, "expected `::`");
  QUARVEL_TRY(path_segments(c, style, out.segments));
  out.range = c.range_from(begin);
  return Status::success();
}

Status Parser::path(Cursor& c, PathStyle style, Path& out) {
  uint32_t begin = c.pos();
  out.leading_colon = c.eat_op("::");
  QUARVEL_TRY(path_segments(c, style, out.segments));
  out.range = c.range_from(begin);
  return Status::success();
}

Status Parser::path_segments(Cursor& c, PathStyle style, std::vector<PathSegment>& out) {
  out.reserve(out.size() + kUsualPathSegments);
  do {
    out.emplace_back();
    QUARVEL_TRY(path_segment(c, style, out.back()));
  } while (c.eat_op("::"));
  return Status::success();
}

Status Parser::path_segment(Cursor& c, PathStyle style, PathSegment& out) {
  uint32_t begin = c.pos();
  if (!is_segment_ident(c.peek())) return error_at(c, "expected identifier");
  out.ident = c.advance();
  if (peek_turbofish(c)) {
    c.eat_op("::");
    out.args_kind = PathSegment::Args::AngleBracketed;
    QUARVEL_TRY(angle_arguments(c, out.args));
  } else if (style == PathStyle::Type && c.peek_punct('<')) {
    out.args_kind = PathSegment::Args::AngleBracketed;
    QUARVEL_TRY(angle_arguments(c, out.args));
  } else if (style == PathStyle::Type && c.peek() && c.peek()->is_group(Delimiter::Parenthesis)) {
    QUARVEL_TRY(parenthesized_arguments(c, out));
  }
  out.range = c.range_from(begin);
  return Status::success();
}

// `(A, B) -> C` after a segment such as `Fn`.
Status Parser::parenthesized_arguments(Cursor& c, PathSegment& out) {
  out.args_kind = PathSegment::Args::Parenthesized;
  Cursor inner = Cursor::contents(ts_, c.advance());
  while (!inner.eof()) {
    out.inputs.emplace_back();
    QUARVEL_TRY(type(inner, true, out.inputs.back()));
    if (!inner.eof() && !inner.eat_punct(',')) return error_at(inner, "expected `,`");
  }
  if (!c.eat_op("->")) return Status::success();
  out.output.emplace_back();
  return type(c, false, out.output.back());
}

// `<...>`, the cursor at `<`.
Status Parser::angle_arguments(Cursor& c, std::vector<GenericArgument>& out) {
  c.advance();
  while (!c.peek_punct('>')) {
    if (c.eof()) return error_at(c, "expected `>`");
    out.emplace_back();
    QUARVEL_TRY(generic_argument(c, out.back()));
    if (!c.eat_punct(',') && !c.peek_punct('>')) return error_at(c, "expected `,` or `>`");
  }
  c.advance();
  return Status::success();
}

Status Parser::generic_argument(Cursor& c, GenericArgument& out) {
  uint32_t begin = c.pos();
  const Token* t = c.peek();
  if (c.peek_lifetime()) {
    out.kind = GenericArgument::Kind::Lifetime;
    out.lifetime = c.advance();
    c.advance();
  } else if (peek_const_argument(c)) {
    out.kind = GenericArgument::Kind::Const;
    QUARVEL_TRY(const_value(c));
  } else if (peek_assoc_binding(c)) {
    QUARVEL_TRY(assoc_argument(c, out));
  } else {
    out.kind = GenericArgument::Kind::Type;
    Type ty;
    Cursor fork = c;
    Status parsed = type(fork, true, ty);
    if (parsed.ok()) {
      c.advance_to(fork);
      out.type.push_back(std::move(ty));
    } else if (t->is_group(Delimiter::None)) {
      // An invisible group that is not a type: an `$e:expr` fragment.
      out.kind = GenericArgument::Kind::Const;
      c.advance();
    } else {
      return parsed;
    }
  }
  out.range = c.range_from(begin);
  return Status::success();
}

// `Name = Type`, `Name = 3`, `Name: Bounds`, with `Name<...>` allowed.
Status Parser::assoc_argument(Cursor& c, GenericArgument& out) {
  out.name = c.advance();
  if (c.peek_punct('<')) {
    std::vector<GenericArgument> own_args;
    QUARVEL_TRY(angle_arguments(c, own_args));
  }
  if (peek_lone_colon(c)) {
    out.kind = GenericArgument::Kind::Constraint;
    c.advance();
    unsigned traits = 0;
    return bounds(c, true, traits);
  }
  c.advance();
  if (peek_const_argument(c)) {
    out.kind = GenericArgument::Kind::AssocConst;
    return const_value(c);
  }
  out.kind = GenericArgument::Kind::AssocType;
  out.type.emplace_back();
  return type(c, true, out.type.back());
}

Status Parser::expr_path(Cursor& c, Path& out) {
  if (!c.peek_punct('<')) return path(c, PathStyle::Expr, out);
  QSelf qself;
  return qualified_path(c, PathStyle::Expr, qself, out);
}

template <class T, class Fill>
Result<T> run(Fill fill) {
  T value{};
  Status status = fill(value);
  if (!status.ok()) return std::move(status).error();
  return value;
}

}  // namespace

Result<ParsedDecl> parse_derive_input(const TokenStream& ts) {
  if (!groups_well_formed(ts)) return CompileError::at(Span::call_site(), "malformed token stream");
  Cursor c(ts);
  // A declaration handed over inside one invisible group is read inside it.
  if (!ts.empty() && ts[0].is_group(Delimiter::None) && next_tree(ts, 0) == ts.size()) {
    c = Cursor::contents(ts, 0);
  }
  Parser parser(ts);
  return run<ParsedDecl>([&](ParsedDecl& decl) { return parser.derive_input(c, decl); });
}

Result<Type> parse_type(Cursor& c, bool allow_plus) {
  Parser parser(c.stream());
  return run<Type>([&](Type& ty) { return parser.type(c, allow_plus, ty); });
}

Result<Path> parse_expr_path(Cursor& c) {
  Parser parser(c.stream());
  return run<Path>([&](Path& path) { return parser.expr_path(c, path); });
}

Result<std::vector<GenericArgument>> parse_angle_arguments(Cursor& c, bool turbofish) {
  if (turbofish && !c.eat_op("::")) return error_at(c, "expected `::`");
  if (!c.peek_punct('<')) return error_at(c, "expected `<`");
  Parser parser(c.stream());
  return run<std::vector<GenericArgument>>(
      [&](std::vector<GenericArgument>& args) { return parser.angle_arguments(c, args); });
}

Result<TokenRange> parse_visibility(Cursor& c) {
  Parser parser(c.stream());
  return run<TokenRange>([&](TokenRange& range) { return parser.visibility(c, range); });
}

std::string lifetime_text(const TokenStream& ts, uint32_t tick) {
  if (uint64_t{tick} + 1 >= ts.size() || !ts[tick].is_punct('\'') || !ts[tick + 1].is_ident()) return "'";
  return "'" + ts[tick + 1].text;
}

bool is_keyword(std::string_view ident) {
  // Called for most identifiers the parser sees.
  switch (ident.size()) {
    case 2: return is_one_of(ident, std::begin(kKeywords2), std::end(kKeywords2));
    case 3: return is_one_of(ident, std::begin(kKeywords3), std::end(kKeywords3));
    case 4: return is_one_of(ident, std::begin(kKeywords4), std::end(kKeywords4));
    case 5: return is_one_of(ident, std::begin(kKeywords5), std::end(kKeywords5));
    case 6: return is_one_of(ident, std::begin(kKeywords6), std::end(kKeywords6));
    case 7: return is_one_of(ident, std::begin(kKeywords7), std::end(kKeywords7));
    case 8: return is_one_of(ident, std::begin(kKeywords8), std::end(kKeywords8));
    default: return false;
  }
}

}  // namespace quarvel
