#include "syntax/parser.h"

#include <cstddef>
#include <cstdint>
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

// The error at the next tree, as the slot a failed Status or Result holds.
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

// The parse functions answer whether they succeeded; a failure leaves its
// error in the parser (the one most recently raised, which is the one that
// made the whole parse fail), so no error travels through the return values.
class Parser {
 public:
  // `arena` holds the lists of a declaration; parsing just a type needs none.
  Parser(const TokenStream& ts, std::vector<TypeNode>& nodes, Arena* arena = nullptr)
      : ts_(ts), nodes_(nodes), arena_(arena) {}

  bool derive_input(Cursor& c, ParsedDecl& decl);
  bool type(Cursor& c, bool allow_plus);
  bool expr_path(Cursor& c);
  bool argument_list(Cursor& c);
  bool visibility(Cursor& c, TokenRange& out);

  // The error of the failed parse.
  ErrorSlot&& error() { return std::move(error_); }

 private:
  bool fail(const Cursor& c, const char* message);
  bool item_end(Cursor& c);
  bool angle_item_end(Cursor& c);
  bool enter(const Cursor& c) {
    if (depth_ >= kMaxNesting) return fail(c, "nesting too deep");
    return true;
  }

  // The type tree.
  uint32_t open(TypeNode::Kind kind);
  void close(uint32_t node);
  void truncate(size_t size);
  void remove(uint32_t node);
  bool child_type(Cursor& c, bool allow_plus, uint32_t parent);
  bool skipped_type(Cursor& c, bool allow_plus);
  bool skipped_path(Cursor& c, PathStyle style);
  bool skipped_angle_arguments(Cursor& c);

  // Declarations.
  bool attributes(Cursor& c, Items<Attribute>* out);
  bool attribute(Cursor& c, Attribute& attr);
  bool attribute_contents(Cursor& c, Attribute& attr);
  bool restricted_visibility(Cursor& c, TokenRange& out);
  bool is_visibility_group(uint32_t group);
  bool is_restriction_group(uint32_t group);
  bool struct_body(Cursor& c, ParsedDecl& decl);
  bool braced_body(Cursor& c, ParsedDecl& decl);
  bool fields(uint32_t group, Fields::Kind kind, Fields& out);
  bool variants(uint32_t group, Items<VariantDecl>& out);
  bool variant(Cursor& c, VariantDecl& out);
  bool discriminant(Cursor& c, VariantDecl& out);

  // Generics and bounds.
  bool generics(Cursor& c, Generics& out);
  bool generic_param(Cursor& c, GenericParam& out);
  bool const_value(Cursor& c);
  bool where_clause(Cursor& c, WhereClause& out);
  bool where_predicate(Cursor& c);
  void lifetime_bounds(Cursor& c);
  bool bound_lifetimes(Cursor& c);
  bool can_begin_bound(const Cursor& c) const;
  bool bounds(Cursor& c, bool allow_plus, unsigned& traits);
  bool bound(Cursor& c, bool& is_trait);

  // Types and paths; each fills the node at index `node`.
  bool type_at(Cursor& c, bool allow_plus, uint32_t node);
  bool ident_type(Cursor& c, bool allow_plus, uint32_t node);
  bool pointer_type(Cursor& c, uint32_t node);
  bool paren_type(Cursor& c, bool allow_plus, uint32_t node);
  bool bracket_type(Cursor& c, uint32_t node);
  bool group_type(Cursor& c, uint32_t node);
  bool path_type(Cursor& c, bool allow_plus, uint32_t node);
  bool trait_object(Cursor& c, bool allow_plus, uint32_t node);
  bool more_bounds(Cursor& c);
  bool for_type(Cursor& c, bool allow_plus, uint32_t node);
  bool bare_fn(Cursor& c, uint32_t node);
  bool bare_fn_inputs(uint32_t group, uint32_t node);
  bool qualified_path(Cursor& c, PathStyle style, uint32_t node);
  bool path(Cursor& c, PathStyle style, uint32_t node);
  bool path_segments(Cursor& c, PathStyle style, uint32_t node);
  bool path_segment(Cursor& c, PathStyle style, uint32_t segment);
  bool parenthesized_arguments(Cursor& c, uint32_t segment);
  bool angle_arguments(Cursor& c, uint32_t segment);
  bool generic_argument(Cursor& c, uint32_t segment);
  bool type_argument(Cursor& c);
  bool assoc_argument(Cursor& c, uint32_t node);

  const TokenStream& ts_;
  std::vector<TypeNode>& nodes_;
  Arena* arena_;
  unsigned depth_ = 0;
  ErrorSlot error_;
};

bool Parser::fail(const Cursor& c, const char* message) {
  error_ = error_at(c, message);
  return false;
}

// After an item of a comma-separated group: a comma or the group's end.
bool Parser::item_end(Cursor& c) {
  if (!c.eof() && !c.eat_punct(',')) return fail(c, "expected `,`");
  return true;
}

// After an item of a `<...>` list: a comma or the closing `>`.
bool Parser::angle_item_end(Cursor& c) {
  if (!c.eat_punct(',') && !c.peek_punct('>')) return fail(c, "expected `,` or `>`");
  return true;
}

// ---------------------------------------------------------------------------
// The type tree: a node is appended before its children, and closed (its
// subtree's size recorded) after them.

uint32_t Parser::open(TypeNode::Kind kind) {
  nodes_.emplace_back();
  nodes_.back().kind = kind;
  return static_cast<uint32_t>(nodes_.size() - 1);
}

void Parser::close(uint32_t node) { nodes_[node].descendants = static_cast<uint32_t>(nodes_.size()) - node - 1; }

// Drops the nodes from index `size` on. (Element by element: the nodes are
// plain data, and this needs no more of std::vector's code.)
void Parser::truncate(size_t size) {
  while (nodes_.size() > size) nodes_.pop_back();
}

// Removes the node at index `node`; the ones after it move up by one. Their
// links are relative, so they stay right.
void Parser::remove(uint32_t node) {
  for (size_t i = node; i + 1 < nodes_.size(); ++i) nodes_[i] = nodes_[i + 1];
  nodes_.pop_back();
}

bool Parser::child_type(Cursor& c, bool allow_plus, uint32_t parent) {
  ++nodes_[parent].children;
  return type(c, allow_plus);
}

// A type, path or argument list that is checked and passed over: nothing
// keeps its nodes.
bool Parser::skipped_type(Cursor& c, bool allow_plus) {
  const size_t mark = nodes_.size();
  bool status = type(c, allow_plus);
  truncate(mark);
  return status;
}

bool Parser::skipped_path(Cursor& c, PathStyle style) {
  const size_t mark = nodes_.size();
  bool status = path(c, style, open(TypeNode::Kind::Path));
  truncate(mark);
  return status;
}

bool Parser::skipped_angle_arguments(Cursor& c) {
  const size_t mark = nodes_.size();
  bool status = angle_arguments(c, open(TypeNode::Kind::Segment));
  truncate(mark);
  return status;
}

// ---------------------------------------------------------------------------
// Declarations

bool Parser::derive_input(Cursor& c, ParsedDecl& decl) {
  decl.tokens = &ts_;
  uint32_t begin = c.pos();
  if (!attributes(c, &decl.attrs)) return false;
  if (!visibility(c, decl.vis)) return false;
  if (c.peek_ident("struct")) {
    decl.body = ParsedDecl::Body::Struct;
  } else if (c.peek_ident("enum")) {
    decl.body = ParsedDecl::Body::Enum;
  } else if (c.peek_ident("union")) {
    decl.body = ParsedDecl::Body::Union;
  } else {
    return fail(c, "expected one of: `struct`, `enum`, `union`");
  }
  decl.keyword = c.advance();
  if (!is_plain_ident(c.peek())) return fail(c, "expected identifier");
  decl.ident = c.advance();
  if (!generics(c, decl.generics)) return false;
  if (decl.body == ParsedDecl::Body::Struct) {
    if (!struct_body(c, decl)) return false;
  } else {
    if (!braced_body(c, decl)) return false;
  }
  if (!c.eof()) return fail(c, "unexpected token");
  decl.range = c.range_from(begin);
  return true;
}

// The attributes are kept in `out`, or only checked when it is null.
bool Parser::attributes(Cursor& c, Items<Attribute>* out) {
  while (c.peek_punct('#')) {
    // Each item is built in place: a failure drops the whole list anyway.
    Attribute checked;
    if (!attribute(c, out ? out->push(*arena_) : checked)) return false;
  }
  return true;
}

bool Parser::attribute(Cursor& c, Attribute& attr) {
  uint32_t begin = c.pos();
  attr.pound = c.advance();
  const Token* bracket = c.peek();
  if (!bracket || !bracket->is_group(Delimiter::Bracket)) return fail(c, "expected `[`");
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
bool Parser::attribute_contents(Cursor& c, Attribute& attr) {
  uint32_t begin = c.pos();
  c.eat_op("::");
  do {
    const Token* t = c.peek();
    if (!t || !t->is_ident()) return fail(c, "expected identifier");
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
    if (c.eof()) return fail(c, "expected expression");
    attr.value = c.rest();
    c.skip_to_end();
  }
  if (!c.eof()) return fail(c, "unexpected token");
  return true;
}

bool Parser::visibility(Cursor& c, TokenRange& out) {
  const Token* t = c.peek();
  if (t && t->is_group(Delimiter::None)) {
    uint32_t begin = c.pos();
    if (is_visibility_group(begin)) c.advance();
    out = c.range_from(begin);
    return true;
  }
  return restricted_visibility(c, out);
}

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`, `crate`, or nothing.
bool Parser::restricted_visibility(Cursor& c, TokenRange& out) {
  uint32_t begin = c.pos();
  if (c.eat_ident("pub")) {
    const Token* group = c.peek();
    if (group && group->is_group(Delimiter::Parenthesis) && is_restriction_group(c.pos())) {
      Cursor inner = Cursor::contents(ts_, c.pos());
      if (inner.eat_ident("in")) {
        if (!skipped_path(inner, PathStyle::Expr)) return false;
        if (!inner.eof()) return fail(inner, "unexpected token");
      }
      c.advance();
    }
  } else if (c.peek_ident("crate")) {
    Cursor fork = c;
    fork.advance();
    if (!fork.peek_op("::")) c.advance();
  }
  out = c.range_from(begin);
  return true;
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
  bool status = restricted_visibility(inner, range);
  return status && !range.empty() && inner.eof();
}

bool Parser::struct_body(Cursor& c, ParsedDecl& decl) {
  Fields& fields_out = decl.fields;
  const Token* t = c.peek();
  if (c.peek_ident("where")) {
    if (!where_clause(c, decl.generics.where_clause)) return false;
    if (c.peek() && c.peek()->is_group(Delimiter::Brace)) return fields(c.advance(), Fields::Kind::Named, fields_out);
    if (c.eat_punct(';')) return true;
    return fail(c, "expected `{` or `;`");
  }
  if (t && t->is_group(Delimiter::Parenthesis)) {
    if (!fields(c.advance(), Fields::Kind::Unnamed, fields_out)) return false;
    if (!where_clause(c, decl.generics.where_clause)) return false;
    if (!c.eat_punct(';')) return fail(c, "expected `;`");
    return true;
  }
  if (t && t->is_group(Delimiter::Brace)) return fields(c.advance(), Fields::Kind::Named, fields_out);
  if (c.eat_punct(';')) return true;
  return fail(c, "expected one of: `where`, `{`, `(`, `;`");
}

// The body of an enum (variants) or a union (named fields).
bool Parser::braced_body(Cursor& c, ParsedDecl& decl) {
  if (!where_clause(c, decl.generics.where_clause)) return false;
  const Token* t = c.peek();
  if (!t || !t->is_group(Delimiter::Brace)) return fail(c, "expected `{`");
  uint32_t group = c.advance();
  if (decl.body == ParsedDecl::Body::Enum) return variants(group, decl.variants);
  return fields(group, Fields::Kind::Named, decl.fields);
}

// Named fields `name: Type` or unnamed ones `Type`, each after its
// attributes and visibility.
bool Parser::fields(uint32_t group, Fields::Kind kind, Fields& out) {
  out.kind = kind;
  out.group = group;
  Cursor c = Cursor::contents(ts_, group);
  while (!c.eof()) {
    FieldDecl& field = out.fields.push(*arena_);
    uint32_t begin = c.pos();
    if (!attributes(c, &field.attrs)) return false;
    if (!visibility(c, field.vis)) return false;
    if (kind == Fields::Kind::Named) {
      if (!is_plain_ident(c.peek())) return fail(c, "expected identifier");
      field.ident = c.advance();
      if (!peek_lone_colon(c)) return fail(c, "expected `:`");
      c.advance();
    }
    field.type_node = static_cast<uint32_t>(nodes_.size());
    if (!type(c, true)) return false;
    field.range = c.range_from(begin);
    if (!item_end(c)) return false;
  }
  return true;
}

bool Parser::variants(uint32_t group, Items<VariantDecl>& out) {
  Cursor c = Cursor::contents(ts_, group);
  while (!c.eof()) {
    if (!variant(c, out.push(*arena_))) return false;
    if (!item_end(c)) return false;
  }
  return true;
}

bool Parser::variant(Cursor& c, VariantDecl& out) {
  uint32_t begin = c.pos();
  if (!attributes(c, &out.attrs)) return false;
  TokenRange ignored_vis;
  if (!visibility(c, ignored_vis)) return false;
  if (!is_plain_ident(c.peek())) return fail(c, "expected identifier");
  out.ident = c.advance();
  const Token* t = c.peek();
  if (t && t->is_group(Delimiter::Brace)) {
    if (!fields(c.advance(), Fields::Kind::Named, out.fields)) return false;
  } else if (t && t->is_group(Delimiter::Parenthesis)) {
    if (!fields(c.advance(), Fields::Kind::Unnamed, out.fields)) return false;
  }
  if (!discriminant(c, out)) return false;
  out.range = c.range_from(begin);
  return true;
}

// `= expression`: the tokens up to the next `,` at this level.
bool Parser::discriminant(Cursor& c, VariantDecl& out) {
  if (!c.eat_punct('=')) return true;
  uint32_t begin = c.pos();
  while (!c.eof() && !c.peek_punct(',')) c.advance();
  out.discriminant = c.range_from(begin);
  if (out.discriminant.empty()) return fail(c, "expected expression");
  return true;
}

// ---------------------------------------------------------------------------
// Generics, where-clauses and bounds

bool Parser::generics(Cursor& c, Generics& out) {
  if (!c.peek_punct('<')) return true;
  out.has_params_list = true;
  out.lt = c.advance();
  while (!c.peek_punct('>')) {
    if (c.eof()) return fail(c, "expected `>`");
    if (!generic_param(c, out.params.push(*arena_))) return false;
    if (!angle_item_end(c)) return false;
  }
  out.gt = c.advance();
  return true;
}

// `'a: 'b + 'c`, `T: Bounds = Default` or `const N: Type = value`, after
// the parameter's attributes. A const parameter's `bounds` hold its type.
bool Parser::generic_param(Cursor& c, GenericParam& out) {
  uint32_t begin = c.pos();
  if (!attributes(c, nullptr)) return false;
  out.attrs = c.range_from(begin);
  const bool is_const = c.peek_ident("const");
  if (c.peek_lifetime()) {
    out.kind = GenericParam::Kind::Lifetime;
    out.name = c.advance();
    c.advance();
  } else {
    out.kind = is_const ? GenericParam::Kind::Const : GenericParam::Kind::Type;
    if (is_const) c.advance();
    if (!is_plain_ident(c.peek())) return fail(c, "expected identifier");
    out.name = c.advance();
    if (is_const && !peek_lone_colon(c)) return fail(c, "expected `:`");
  }
  uint32_t bounds_begin = c.pos();
  if (peek_lone_colon(c)) {
    c.advance();
    bounds_begin = c.pos();
    unsigned traits = 0;
    if (out.kind == GenericParam::Kind::Lifetime) {
      lifetime_bounds(c);
    } else if (!(is_const ? skipped_type(c, true) : bounds(c, true, traits))) {
      return false;
    }
  }
  out.bounds = c.range_from(bounds_begin);
  out.declaration = c.range_from(begin);
  if (out.kind != GenericParam::Kind::Lifetime && c.eat_punct('=')) {
    out.has_default = true;
    uint32_t value = c.pos();
    if (!(is_const ? const_value(c) : skipped_type(c, true))) return false;
    out.default_value = c.range_from(value);
  }
  out.range = c.range_from(begin);
  return true;
}

// A const value: a literal, `-literal`, a block, `true`/`false`, a path, or
// an invisible group (an `$e:expr` fragment).
bool Parser::const_value(Cursor& c) {
  if (peek_negative_literal(c)) {
    c.advance();
    c.advance();
    return true;
  }
  const Token* t = c.peek();
  if (peek_const_argument(c) || (t && t->is_group(Delimiter::None))) {
    c.advance();
    return true;
  }
  if (is_segment_ident(t) || c.peek_op("::")) return skipped_path(c, PathStyle::Expr);
  return fail(c, "expected const expression");
}

bool Parser::where_clause(Cursor& c, WhereClause& out) {
  if (!c.peek_ident("where")) return true;
  out.present = true;
  uint32_t begin = c.pos();
  out.where_token = c.advance();
  for (;;) {
    const Token* t = c.peek();
    if (!t || t->is_group(Delimiter::Brace) || t->is_punct(';')) break;
    uint32_t predicate = c.pos();
    if (!where_predicate(c)) return false;
    out.predicates.push(*arena_) = c.range_from(predicate);
    out.trailing_comma = c.eat_punct(',');
    if (out.trailing_comma) continue;
    t = c.peek();
    if (t && !t->is_group(Delimiter::Brace) && !t->is_punct(';')) return fail(c, "expected `,`");
  }
  out.range = c.range_from(begin);
  return true;
}

// `'a: 'b + 'c` or `for<'x> Type: Bounds` (bounds possibly empty).
bool Parser::where_predicate(Cursor& c) {
  if (c.peek_lifetime()) {
    c.advance();
    c.advance();
    if (!peek_lone_colon(c)) return fail(c, "expected `:`");
    c.advance();
    lifetime_bounds(c);
    return true;
  }
  if (c.peek_ident("for") && !bound_lifetimes(c)) return false;
  if (!skipped_type(c, false)) return false;
  if (!peek_lone_colon(c)) return fail(c, "expected `:`");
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
bool Parser::bound_lifetimes(Cursor& c) {
  c.advance();
  if (!c.eat_punct('<')) return fail(c, "expected `<`");
  while (!c.peek_punct('>')) {
    if (!c.peek_lifetime()) return fail(c, "expected lifetime");
    c.advance();
    c.advance();
    if (!angle_item_end(c)) return false;
  }
  c.advance();
  return true;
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
bool Parser::bounds(Cursor& c, bool allow_plus, unsigned& traits) {
  while (can_begin_bound(c)) {
    bool is_trait = false;
    if (!bound(c, is_trait)) return false;
    if (is_trait) ++traits;
    if (!allow_plus || !c.eat_punct('+')) break;
  }
  return true;
}

// A lifetime, `(Bound)`, `?Trait`, `~const Trait`, `for<'a> Trait`, `use<..>`
// or a trait path.
bool Parser::bound(Cursor& c, bool& is_trait) {
  if (!enter(c)) return false;
  NestingGuard guard(depth_);
  if (c.peek_lifetime()) {
    c.advance();
    c.advance();
    return true;
  }
  const Token* t = c.peek();
  if (t && t->is_group(Delimiter::Parenthesis)) {
    Cursor inner = Cursor::contents(ts_, c.advance());
    if (!bound(inner, is_trait)) return false;
    if (!inner.eof()) return fail(inner, "unexpected token");
    return true;
  }
  if (c.peek_ident("use")) {
    c.advance();
    if (!c.peek_punct('<')) return fail(c, "expected `<`");
    return skipped_angle_arguments(c);
  }
  is_trait = true;
  if (c.peek_punct('~') && c.peek_ident("const", 1)) {
    c.advance();
    c.advance();
  }
  c.eat_punct('?');
  if (c.peek_ident("for") && !bound_lifetimes(c)) return false;
  return skipped_path(c, PathStyle::Type);
}

// ---------------------------------------------------------------------------
// Types

bool Parser::type(Cursor& c, bool allow_plus) {
  if (!enter(c)) return false;
  NestingGuard guard(depth_);
  uint32_t begin = c.pos();
  uint32_t node = open(TypeNode::Kind::Path);
  if (!type_at(c, allow_plus, node)) return false;
  nodes_[node].range = c.range_from(begin);
  close(node);
  return true;
}

bool Parser::type_at(Cursor& c, bool allow_plus, uint32_t node) {
  const Token* t = c.peek();
  if (!t) return fail(c, "expected type");
  switch (t->kind) {
    case TokenKind::Group:
      switch (t->delimiter) {
        case Delimiter::Parenthesis: return paren_type(c, allow_plus, node);
        case Delimiter::Bracket: return bracket_type(c, node);
        case Delimiter::None: return group_type(c, node);
        case Delimiter::Brace: break;
      }
      break;
    case TokenKind::Punct:
      if (t->is_punct('&') || t->is_punct('*')) return pointer_type(c, node);
      if (t->is_punct('!')) {
        nodes_[node].kind = Type::Kind::Never;
        c.advance();
        return true;
      }
      if (t->is_punct('<') || c.peek_op("::")) return path_type(c, allow_plus, node);
      if (t->is_punct('?')) return trait_object(c, allow_plus, node);
      break;
    case TokenKind::Ident: return ident_type(c, allow_plus, node);
    case TokenKind::Literal: break;
  }
  return fail(c, "expected type");
}

bool Parser::ident_type(Cursor& c, bool allow_plus, uint32_t node) {
  const Token& t = *c.peek();
  if (t.text == "_") {
    nodes_[node].kind = Type::Kind::Infer;
    c.advance();
    return true;
  }
  if (t.text == "fn" || t.text == "unsafe" || t.text == "extern") return bare_fn(c, node);
  if (t.text == "for") return for_type(c, allow_plus, node);
  if (t.text == "dyn" || t.text == "impl") {
    nodes_[node].kind = t.text == "dyn" ? Type::Kind::TraitObject : Type::Kind::ImplTrait;
    c.advance();
    return trait_object(c, allow_plus, node);
  }
  if (is_segment_ident(&t)) return path_type(c, allow_plus, node);
  return fail(c, "expected type");
}

// `&'a mut T` (`&&T` arrives as two `&` and nests), `*const T` or `*mut T`.
bool Parser::pointer_type(Cursor& c, uint32_t node) {
  Type& out = nodes_[node];
  const bool reference = c.peek_punct('&');
  out.kind = reference ? Type::Kind::Reference : Type::Kind::Ptr;
  c.advance();
  if (reference && c.peek_lifetime()) {
    out.lifetime = c.advance();
    c.advance();
  }
  out.mutability = c.eat_ident("mut");
  if (!reference && !out.mutability && !c.eat_ident("const")) return fail(c, "expected `mut` or `const`");
  return child_type(c, false, node);
}

// `()`, `(T)`, `(A,)`, `(A, B)`; `(Trait) + Bound` where a `+` may follow.
bool Parser::paren_type(Cursor& c, bool allow_plus, uint32_t node) {
  Cursor inner = Cursor::contents(ts_, c.advance());
  nodes_[node].kind = Type::Kind::Tuple;
  if (inner.eof()) return true;
  if (!child_type(inner, true, node)) return false;
  if (inner.eof()) {
    nodes_[node].kind = Type::Kind::Paren;
    if (allow_plus && c.peek_punct('+')) {
      nodes_[node].kind = Type::Kind::TraitObject;
      return more_bounds(c);
    }
    return true;
  }
  while (inner.eat_punct(',') && !inner.eof()) {
    if (!child_type(inner, true, node)) return false;
  }
  if (!inner.eof()) return fail(inner, "expected `,`");
  return true;
}

// `[T]` or `[T; N]`.
bool Parser::bracket_type(Cursor& c, uint32_t node) {
  Cursor inner = Cursor::contents(ts_, c.advance());
  nodes_[node].kind = Type::Kind::Slice;
  if (!child_type(inner, true, node)) return false;
  if (inner.eof()) return true;
  if (!inner.eat_punct(';')) return fail(inner, "expected `;`");
  if (inner.eof()) return fail(inner, "expected expression");
  nodes_[node].kind = Type::Kind::Array;
  nodes_[node].array_len = inner.rest();
  return true;
}

// An invisible group (a `$t:ty` fragment). When a path within it continues
// with `::` after the group, the whole is read as one path.
bool Parser::group_type(Cursor& c, uint32_t node) {
  Cursor inner = Cursor::contents(ts_, c.advance());
  if (!child_type(inner, true, node)) return false;
  if (!inner.eof()) return fail(inner, "unexpected token");
  if (nodes_[node + 1].kind == Type::Kind::Path && c.peek_op("::")) {
    // The path inside takes the group's place and the segments after it.
    remove(node);
    c.eat_op("::");
    return path_segments(c, PathStyle::Type, node);
  }
  nodes_[node].kind = Type::Kind::Group;
  return true;
}

// A path type, a macro invocation, or a trait object without `dyn`.
bool Parser::path_type(Cursor& c, bool allow_plus, uint32_t node) {
  nodes_[node].kind = Type::Kind::Path;
  if (c.peek_punct('<')) {
    if (!qualified_path(c, PathStyle::Type, node)) return false;
  } else {
    if (!path(c, PathStyle::Type, node)) return false;
  }
  bool plain = !nodes_[node].has_qself;
  for (const PathSegment& segment : segments(nodes_[node]))
    plain = plain && segment.args_kind == PathSegment::Args::None;
  if (plain && c.peek_punct('!') && is_delimited_group(c.peek(1))) {
    nodes_[node].kind = Type::Kind::Macro;
    c.advance();
    c.advance();
    return true;
  }
  if (allow_plus && c.peek_punct('+')) {
    nodes_[node].kind = Type::Kind::TraitObject;
    return more_bounds(c);
  }
  return true;
}

// The `+ Bound + ...` after the first bound of a trait object without `dyn`.
bool Parser::more_bounds(Cursor& c) {
  c.advance();
  unsigned traits = 0;
  return bounds(c, true, traits);
}

// The bounds of `dyn ...`, `impl ...` or a trait object starting with `?`.
bool Parser::trait_object(Cursor& c, bool allow_plus, uint32_t node) {
  if (nodes_[node].kind != Type::Kind::ImplTrait) nodes_[node].kind = Type::Kind::TraitObject;
  if (!can_begin_bound(c)) return fail(c, "expected trait bound");
  unsigned traits = 0;
  if (!bounds(c, allow_plus, traits)) return false;
  if (traits == 0) return fail(c, "at least one trait is required for an object type");
  return true;
}

// `for<'a> fn(...)` or `for<'a> Trait<'a> + ...`.
bool Parser::for_type(Cursor& c, bool allow_plus, uint32_t node) {
  Cursor fork = c;
  if (!bound_lifetimes(fork)) return false;
  if (fork.peek_ident("fn") || fork.peek_ident("unsafe") || fork.peek_ident("extern")) return bare_fn(c, node);
  return trait_object(c, allow_plus, node);
}

// `[for<'a>] [unsafe] [extern ["abi"]] fn(args) [-> R]`.
bool Parser::bare_fn(Cursor& c, uint32_t node) {
  nodes_[node].kind = Type::Kind::BareFn;
  if (c.peek_ident("for") && !bound_lifetimes(c)) return false;
  c.eat_ident("unsafe");
  if (c.eat_ident("extern") && c.peek() && c.peek()->is_literal()) c.advance();
  if (!c.eat_ident("fn")) return fail(c, "expected `fn`");
  const Token* args = c.peek();
  if (!args || !args->is_group(Delimiter::Parenthesis)) return fail(c, "expected `(`");
  if (!bare_fn_inputs(c.advance(), node)) return false;
  if (!c.eat_op("->")) return true;
  nodes_[node].has_output = true;
  return child_type(c, false, node);
}

// Arguments `A`, `name: A`, `_: A`, with attributes; a last `...` (possibly named).
bool Parser::bare_fn_inputs(uint32_t group, uint32_t node) {
  Cursor c = Cursor::contents(ts_, group);
  while (!c.eof()) {
    if (!attributes(c, nullptr)) return false;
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
      if (!c.eof()) return fail(c, "unexpected token");
      return true;
    }
    if (!child_type(c, true, node)) return false;
    if (!item_end(c)) return false;
  }
  return true;
}

// `<X as Tr>::rest` or `<X>::rest`: the qualified self type, then the
// trait's segments, then the rest.
bool Parser::qualified_path(Cursor& c, PathStyle style, uint32_t node) {
  uint32_t begin = c.pos();
  c.advance();
  nodes_[node].has_qself = true;
  if (!child_type(c, true, node)) return false;
  if (c.eat_ident("as")) {
    nodes_[node].leading_colon = c.eat_op("::");
    if (!path_segments(c, PathStyle::Type, node)) return false;
    nodes_[node].qself_position = nodes_[node].children - 1;
  }
  if (!c.eat_punct('>')) return fail(c, "expected `>`");
  nodes_[node].qself_range = c.range_from(begin);
  if (!c.eat_op("::")) return fail(c, "expected `::`");
  if (!path_segments(c, style, node)) return false;
  nodes_[node].range = c.range_from(begin);
  return true;
}

bool Parser::path(Cursor& c, PathStyle style, uint32_t node) {
  uint32_t begin = c.pos();
  nodes_[node].leading_colon = c.eat_op("::");
  if (!path_segments(c, style, node)) return false;
  nodes_[node].range = c.range_from(begin);
  return true;
}

bool Parser::path_segments(Cursor& c, PathStyle style, uint32_t node) {
  do {
    ++nodes_[node].children;
    uint32_t segment = open(TypeNode::Kind::Segment);
    if (!path_segment(c, style, segment)) return false;
    close(segment);
  } while (c.eat_op("::"));
  return true;
}

bool Parser::path_segment(Cursor& c, PathStyle style, uint32_t segment) {
  uint32_t begin = c.pos();
  if (!is_segment_ident(c.peek())) return fail(c, "expected identifier");
  nodes_[segment].ident = c.advance();
  if (peek_turbofish(c) || (style == PathStyle::Type && c.peek_punct('<'))) {
    c.eat_op("::");
    if (!angle_arguments(c, segment)) return false;
  } else if (style == PathStyle::Type && c.peek() && c.peek()->is_group(Delimiter::Parenthesis)) {
    if (!parenthesized_arguments(c, segment)) return false;
  }
  nodes_[segment].range = c.range_from(begin);
  return true;
}

// `(A, B) -> C` after a segment such as `Fn`.
bool Parser::parenthesized_arguments(Cursor& c, uint32_t segment) {
  nodes_[segment].args_kind = PathSegment::Args::Parenthesized;
  Cursor inner = Cursor::contents(ts_, c.advance());
  while (!inner.eof()) {
    if (!child_type(inner, true, segment)) return false;
    if (!item_end(inner)) return false;
  }
  if (!c.eat_op("->")) return true;
  nodes_[segment].has_output = true;
  return child_type(c, false, segment);
}

// `<...>`, the cursor at `<`.
bool Parser::angle_arguments(Cursor& c, uint32_t segment) {
  nodes_[segment].args_kind = PathSegment::Args::AngleBracketed;
  c.advance();
  while (!c.peek_punct('>')) {
    if (c.eof()) return fail(c, "expected `>`");
    if (!generic_argument(c, segment)) return false;
    if (!angle_item_end(c)) return false;
  }
  c.advance();
  return true;
}

bool Parser::generic_argument(Cursor& c, uint32_t segment) {
  ++nodes_[segment].children;
  uint32_t begin = c.pos();
  uint32_t node = 0;
  if (c.peek_lifetime()) {
    node = open(GenericArgument::Kind::Lifetime);
    nodes_[node].lifetime = c.advance();
    c.advance();
  } else if (peek_const_argument(c)) {
    node = open(GenericArgument::Kind::Const);
    if (!const_value(c)) return false;
  } else if (peek_assoc_binding(c)) {
    node = open(GenericArgument::Kind::AssocType);
    if (!assoc_argument(c, node)) return false;
  } else {
    return type_argument(c);
  }
  nodes_[node].range = c.range_from(begin);
  close(node);
  return true;
}

// A type, or an invisible group that is not one (an `$e:expr` fragment),
// which stands for a constant.
bool Parser::type_argument(Cursor& c) {
  const size_t mark = nodes_.size();
  Cursor fork = c;
  bool parsed = type(fork, true);
  if (parsed) {
    c.advance_to(fork);
    return true;
  }
  if (!c.peek()->is_group(Delimiter::None)) return parsed;
  truncate(mark);
  uint32_t node = open(GenericArgument::Kind::Const);
  uint32_t begin = c.pos();
  c.advance();
  nodes_[node].range = c.range_from(begin);
  return true;
}

// `Name = Type`, `Name = 3`, `Name: Bounds`, with `Name<...>` allowed.
bool Parser::assoc_argument(Cursor& c, uint32_t node) {
  nodes_[node].ident = c.advance();
  if (c.peek_punct('<')) {
    // The name's own arguments may hold further bindings (`A<A<B = u8> = u8>`),
    // a descent that passes through no type: it counts as a level here.
    if (!enter(c)) return false;
    NestingGuard guard(depth_);
    if (!skipped_angle_arguments(c)) return false;
  }
  if (peek_lone_colon(c)) {
    nodes_[node].kind = GenericArgument::Kind::Constraint;
    c.advance();
    unsigned traits = 0;
    return bounds(c, true, traits);
  }
  c.advance();
  if (peek_const_argument(c)) {
    nodes_[node].kind = GenericArgument::Kind::AssocConst;
    return const_value(c);
  }
  return child_type(c, true, node);
}

bool Parser::expr_path(Cursor& c) {
  uint32_t node = open(TypeNode::Kind::Path);
  if (c.peek_punct('<')) {
    if (!qualified_path(c, PathStyle::Expr, node)) return false;
  } else {
    if (!path(c, PathStyle::Expr, node)) return false;
  }
  close(node);
  return true;
}

// A Segment node holding the `<...>` at the cursor.
bool Parser::argument_list(Cursor& c) {
  uint32_t segment = open(TypeNode::Kind::Segment);
  if (!angle_arguments(c, segment)) return false;
  close(segment);
  return true;
}

void point_at_types(Fields& fields, const std::vector<TypeNode>& nodes) {
  for (FieldDecl& field : fields.fields) field.ty = &nodes[field.type_node];
}

}  // namespace

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    release();
    blocks_ = other.blocks_;
    other.blocks_ = nullptr;
  }
  return *this;
}

namespace {

// Each block begins with the link to the block before it, padded so that
// the records after it are aligned for any type.
struct alignas(std::max_align_t) BlockHeader {
  void* previous;
};

}  // namespace

void* Arena::grow(const void* old, size_t used, size_t capacity, size_t size) {
  if (capacity > (SIZE_MAX - sizeof(BlockHeader)) / size) throw std::bad_alloc();
  auto* header = static_cast<BlockHeader*>(::operator new(sizeof(BlockHeader) + capacity * size));
  header->previous = blocks_;
  blocks_ = header;
  void* records = header + 1;
  if (used > 0) std::memcpy(records, old, used * size);
  return records;
}

void Arena::release() {
  while (blocks_) {
    auto* header = static_cast<BlockHeader*>(blocks_);
    blocks_ = header->previous;
    ::operator delete(header);
  }
}

Result<ParsedDecl> parse_derive_input(const TokenStream& ts) {
  if (!groups_well_formed(ts)) return CompileError::at(Span::call_site(), "malformed token stream");
  Cursor c(ts);
  // A declaration handed over inside one invisible group is read inside it.
  if (!ts.empty() && ts[0].is_group(Delimiter::None) && next_tree(ts, 0) == ts.size()) {
    c = Cursor::contents(ts, 0);
  }
  ParsedDecl decl;
  Parser parser(ts, decl.type_nodes, &decl.arena);
  if (!parser.derive_input(c, decl)) return parser.error();
  // The nodes are all in place now: the fields may point at them.
  point_at_types(decl.fields, decl.type_nodes);
  for (VariantDecl& variant : decl.variants) point_at_types(variant.fields, decl.type_nodes);
  return Result<ParsedDecl>(std::move(decl));
}

Status parse_type(Cursor& c, bool allow_plus, std::vector<TypeNode>& nodes) {
  Parser parser(c.stream(), nodes);
  if (!parser.type(c, allow_plus)) return parser.error();
  return Status::success();
}

Status parse_type(Cursor& c, bool allow_plus) {
  std::vector<TypeNode> nodes;
  return parse_type(c, allow_plus, nodes);
}

Status parse_expr_path(Cursor& c, std::vector<TypeNode>& nodes) {
  Parser parser(c.stream(), nodes);
  if (!parser.expr_path(c)) return parser.error();
  return Status::success();
}

Status parse_expr_path(Cursor& c) {
  std::vector<TypeNode> nodes;
  return parse_expr_path(c, nodes);
}

Status parse_angle_arguments(Cursor& c, bool turbofish, std::vector<TypeNode>& nodes) {
  if (turbofish && !c.eat_op("::")) return error_at(c, "expected `::`");
  if (!c.peek_punct('<')) return error_at(c, "expected `<`");
  Parser parser(c.stream(), nodes);
  if (!parser.argument_list(c)) return parser.error();
  return Status::success();
}

Status parse_angle_arguments(Cursor& c, bool turbofish) {
  std::vector<TypeNode> nodes;
  return parse_angle_arguments(c, turbofish, nodes);
}

Status parse_visibility(Cursor& c, TokenRange& out) {
  std::vector<TypeNode> nodes;
  Parser parser(c.stream(), nodes);
  if (!parser.visibility(c, out)) return parser.error();
  return Status::success();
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
