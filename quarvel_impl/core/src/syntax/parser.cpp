#include "syntax/parser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "containers.h"

namespace quarvel {

namespace {

// What the next tree is, as far as the grammar tells trees apart: the
// decisions read it with one look and test it against the sets below.
enum class Tok : uint8_t {
  End,
  Literal,
  NegativeLiteral,  // `-` and a literal
  Paren,
  Bracket,
  Brace,
  Invisible,  // a group without delimiters
  Lifetime,   // a joint `'` and an identifier
  PathSep,    // `::`
  Colon,      // a single `:`
  Pound,
  Lt,
  Gt,
  Comma,
  Semi,
  Eq,
  Amp,
  Star,
  Bang,
  Question,
  Tilde,
  Plus,
  OtherPunct,
  Name,        // an identifier that is no keyword, raw identifiers included
  Underscore,  // `_`
  Union,       // `union`, a name everywhere but before a declaration
  // The keywords the grammar looks for, then all the others.
  As,
  Const,
  Crate,
  Dyn,
  Enum,
  Extern,
  False,
  Fn,
  For,
  Impl,
  In,
  Mut,
  Pub,
  SelfValue,  // `self`
  SelfType,   // `Self`
  Struct,
  Super,
  True,
  Unsafe,
  Use,
  Where,
  Keyword,
};

// A set of classes, one bit each.
using TokSet = uint64_t;
static_assert(static_cast<unsigned>(Tok::Keyword) < 64, "every class has a bit");

constexpr TokSet bit(Tok t) { return TokSet{1} << static_cast<unsigned>(t); }
bool in(Tok t, TokSet set) { return (set & bit(t)) != 0; }

// An identifier usable as a name.
constexpr TokSet kName = bit(Tok::Name) | bit(Tok::Union);
// An identifier that may stand as a path segment.
constexpr TokSet kSegment = kName | bit(Tok::SelfValue) | bit(Tok::SelfType) | bit(Tok::Super) | bit(Tok::Crate);
// The start of a const generic argument: a literal, `-literal`, a block, `true`, `false`.
constexpr TokSet kConstArgument =
    bit(Tok::Literal) | bit(Tok::NegativeLiteral) | bit(Tok::Brace) | bit(Tok::True) | bit(Tok::False);
// The start of a bound: a lifetime, `(Bound)`, `?Trait`, `~const Trait`, `for<'a> Trait`, `use<..>`, a path.
constexpr TokSet kBoundStart = kSegment | bit(Tok::Lifetime) | bit(Tok::Question) | bit(Tok::Tilde) |
                               bit(Tok::PathSep) | bit(Tok::Paren) | bit(Tok::For) | bit(Tok::Use);
// The start of a bare function type after its `for<...>`.
constexpr TokSet kBareFnStart = bit(Tok::Fn) | bit(Tok::Unsafe) | bit(Tok::Extern);
// The `pub(...)` scopes written without `in`.
constexpr TokSet kScope = bit(Tok::Crate) | bit(Tok::SelfValue) | bit(Tok::Super);
// Every class from Name on is an identifier's.
constexpr TokSet kAnyIdent = ~(bit(Tok::Name) - 1) & ((bit(Tok::Keyword) << 1) - 1);
// What may follow a where-clause.
constexpr TokSet kAfterWhere = bit(Tok::End) | bit(Tok::Brace) | bit(Tok::Semi);

struct Word {
  StringView text;
  Tok tok;
};

// Strict keywords of the 2018 and later editions, the reserved ones and
// `union`, in the order of their first letters: a lookup compares only the
// words that start with the identifier's letter.
constexpr Word kWords[] = {
    {"abstract", Tok::Keyword}, {"as", Tok::As},
    {"async", Tok::Keyword},    {"await", Tok::Keyword},
    {"become", Tok::Keyword},   {"box", Tok::Keyword},
    {"break", Tok::Keyword},    {"const", Tok::Const},
    {"continue", Tok::Keyword}, {"crate", Tok::Crate},
    {"do", Tok::Keyword},       {"dyn", Tok::Dyn},
    {"else", Tok::Keyword},     {"enum", Tok::Enum},
    {"extern", Tok::Extern},    {"false", Tok::False},
    {"final", Tok::Keyword},    {"fn", Tok::Fn},
    {"for", Tok::For},          {"if", Tok::Keyword},
    {"impl", Tok::Impl},        {"in", Tok::In},
    {"let", Tok::Keyword},      {"loop", Tok::Keyword},
    {"macro", Tok::Keyword},    {"match", Tok::Keyword},
    {"mod", Tok::Keyword},      {"move", Tok::Keyword},
    {"mut", Tok::Mut},          {"override", Tok::Keyword},
    {"priv", Tok::Keyword},     {"pub", Tok::Pub},
    {"ref", Tok::Keyword},      {"return", Tok::Keyword},
    {"Self", Tok::SelfType},    {"self", Tok::SelfValue},
    {"static", Tok::Keyword},   {"struct", Tok::Struct},
    {"super", Tok::Super},      {"trait", Tok::Keyword},
    {"true", Tok::True},        {"try", Tok::Keyword},
    {"type", Tok::Keyword},     {"typeof", Tok::Keyword},
    {"union", Tok::Union},      {"unsafe", Tok::Unsafe},
    {"unsized", Tok::Keyword},  {"use", Tok::Use},
    {"virtual", Tok::Keyword},  {"where", Tok::Where},
    {"while", Tok::Keyword},    {"yield", Tok::Keyword},
};
constexpr size_t longest_word() {
  size_t longest = 0;
  for (const Word& word : kWords) longest = word.text.size() > longest ? word.text.size() : longest;
  return longest;
}
constexpr size_t kLongestWord = longest_word();

// The words of kWords that start with each ASCII character: indices
// [begin, end).
struct WordRange {
  uint8_t begin;
  uint8_t end;
};
struct WordsByFirst {
  WordRange of[128];
};

constexpr WordsByFirst words_by_first() {
  WordsByFirst index{};
  for (size_t i = 0; i < array_size(kWords); ++i) {
    WordRange& range = index.of[static_cast<unsigned char>(kWords[i].text[0])];
    if (range.begin == range.end) range.begin = static_cast<uint8_t>(i);
    range.end = static_cast<uint8_t>(i + 1);
  }
  return index;
}

constexpr WordsByFirst kWordsByFirst = words_by_first();

// The class of an identifier's text; called for most identifiers the parser
// sees, it compares only the words of the same first letter and length.
Tok word_tok(StringView ident) {
  const size_t size = ident.size();
  if (size < 2 || size > kLongestWord) return size == 1 && ident[0] == '_' ? Tok::Underscore : Tok::Name;
  const char* text = ident.data();
  const auto first = static_cast<unsigned char>(text[0]);
  if (first >= 128) return Tok::Name;
  const WordRange range = kWordsByFirst.of[first];
  for (size_t i = range.begin; i < range.end; ++i) {
    // Most names that share a keyword's first letter and length differ from
    // it in the second letter, which is checked before the call.
    const StringView word = kWords[i].text;
    if (word.size() == size && word[1] == text[1] && std::memcmp(word.data(), text, size) == 0) return kWords[i].tok;
  }
  return Tok::Name;
}

// The class of each punct character. `'`, `:` and `-` are classed by what
// follows them too: a lifetime, `::`, a negative literal, or another punct.
struct PunctToks {
  Tok of[128];
};

struct PunctTok {
  char punct;
  Tok tok;
};

constexpr PunctTok kPunctTokList[] = {
    {'\'', Tok::Lifetime}, {':', Tok::Colon}, {'-', Tok::NegativeLiteral},
    {'#', Tok::Pound},     {'<', Tok::Lt},    {'>', Tok::Gt},
    {',', Tok::Comma},     {';', Tok::Semi},  {'=', Tok::Eq},
    {'&', Tok::Amp},       {'*', Tok::Star},  {'!', Tok::Bang},
    {'?', Tok::Question},  {'~', Tok::Tilde}, {'+', Tok::Plus},
};

constexpr PunctToks punct_toks() {
  PunctToks toks{};
  for (Tok& tok : toks.of) tok = Tok::OtherPunct;
  for (const PunctTok& entry : kPunctTokList) toks.of[static_cast<unsigned char>(entry.punct)] = entry.tok;
  return toks;
}

constexpr PunctToks kPunctToks = punct_toks();
constexpr Tok kGroupToks[] = {Tok::Paren, Tok::Brace, Tok::Bracket, Tok::Invisible};  // by Delimiter

// Moves past a two-token construct: a lifetime, `-literal`, `~const`.
void advance_two(Cursor& c) {
  c.advance();
  c.advance();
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

// What one of the entry points parses at its cursor.
enum class Goal : uint8_t {
  Type,
  TypeWithoutPlus,  // a type that stops before `+` (see parse_type)
  ExprPath,
  Turbofish,       // `::<...>`
  AngleArguments,  // `<...>`
  Visibility,
};

enum class PathStyle : uint8_t {
  Type,  // `a::B<C>`, `Fn(A) -> B`, `Vec::<T>`
  Expr,  // generic arguments only after `::<`
};

// The parse functions answer whether they succeeded; a failure leaves its
// error in the parser (the one most recently raised, which is the one that
// made the whole parse fail), so no error travels through the return values.
class Parser {
 public:
  // The type nodes go to `nodes`; they and the declaration's lists grow in `arena`.
  Parser(const TokenStream& ts, Items<TypeNode>& nodes, Arena& arena) : ts_(ts), nodes_(nodes), arena_(arena) {}

  bool derive_input(Cursor& c, ParsedDecl& decl);
  // Parses `goal` at the cursor; a visibility's range goes to `vis`.
  bool run(Cursor& c, Goal goal, TokenRange* vis);

  // The error of the failed parse.
  ErrorSlot&& error() { return move(error_); }

 private:
  // The class of the next tree, and the tests on it.
  Tok next_tok(const Cursor& c);
  bool peek_in(const Cursor& c, TokSet set) { return in(next_tok(c), set); }
  bool eat(Cursor& c, Tok tok);
  bool peek_assoc_binding(const Cursor& c);

  bool fail(const Cursor& c, const char* message);
  // Moves past the next tree when its class is in `set` (past both puncts of
  // `::`), giving its index to `index`; else fails with `message`.
  bool expect(Cursor& c, TokSet set, const char* message, uint32_t* index = nullptr);
  // Fails with `message` unless the cursor is at its end.
  bool expect_end(const Cursor& c, const char* message = "unexpected token");
  bool item_end(Cursor& c);
  bool angle_item_end(Cursor& c);
  // Counts one more level of recursion, or fails when there are too many;
  // each level that succeeds is left again with `--depth_`.
  bool enter(const Cursor& c);
  bool visibility(Cursor& c, TokenRange& out);

  // The type tree.
  uint32_t open(TypeNode::Kind kind);
  void close(uint32_t node);
  bool child_type(Cursor& c, bool allow_plus, uint32_t parent);
  bool skipped_type(Cursor& c, bool allow_plus);
  bool skipped_path(Cursor& c, PathStyle style);
  bool skipped_angle_arguments(Cursor& c);

  // Declarations.
  bool attributes(Cursor& c, Items<Attribute>* out);
  bool attribute(Cursor& c, Attribute& attr);
  bool restricted_visibility(Cursor& c, TokenRange& out);
  bool struct_body(Cursor& c, ParsedDecl& decl);
  bool fields(uint32_t group, Fields::Kind kind, Fields& out);
  bool variants(uint32_t group, Items<VariantDecl>& out);

  // Generics and bounds.
  bool generics(Cursor& c, Generics& out);
  bool generic_param(Cursor& c, GenericParam& out);
  bool const_value(Cursor& c);
  bool where_clause(Cursor& c, WhereClause& out);
  void lifetime_bounds(Cursor& c);
  bool bound_lifetimes(Cursor& c);
  bool bounds(Cursor& c, bool allow_plus, unsigned& traits);
  bool bound(Cursor& c, bool& is_trait);

  // Types and paths; each fills the node at index `node`.
  bool type(Cursor& c, bool allow_plus);
  bool type_at(Cursor& c, bool allow_plus, uint32_t node);
  bool pointer_type(Cursor& c, uint32_t node);
  bool paren_type(Cursor& c, bool allow_plus, uint32_t node);
  bool bracket_type(Cursor& c, uint32_t node);
  bool group_type(Cursor& c, uint32_t node);
  bool path_type(Cursor& c, bool allow_plus, uint32_t node);
  bool any_path(Cursor& c, PathStyle style, uint32_t node);
  bool trait_object(Cursor& c, bool allow_plus, uint32_t node);
  bool more_bounds(Cursor& c);
  bool bare_fn(Cursor& c, uint32_t node);
  bool qualified_path(Cursor& c, PathStyle style, uint32_t node);
  bool path(Cursor& c, PathStyle style, uint32_t node);
  bool path_segments(Cursor& c, PathStyle style, uint32_t node);
  bool angle_arguments(Cursor& c, uint32_t segment);
  bool generic_argument(Cursor& c, uint32_t segment);
  bool assoc_argument(Cursor& c, uint32_t node);

  const TokenStream& ts_;
  Items<TypeNode>& nodes_;
  Arena& arena_;
  unsigned depth_ = 0;
  ErrorSlot error_;
  // The identifier classed last, and its class: the parse asks for most
  // identifiers more than once in a row.
  const Token* classed_ = nullptr;
  Tok classed_tok_ = Tok::Name;
};

Tok Parser::next_tok(const Cursor& c) {
  if (c.eof()) return Tok::End;
  const Token* t = &c.stream()[c.pos()];
  switch (t->kind) {
    case TokenKind::Ident:
      if (t != classed_) {
        classed_ = t;
        classed_tok_ = word_tok(t->text);
      }
      return classed_tok_;
    case TokenKind::Literal: return Tok::Literal;
    case TokenKind::Group: return kGroupToks[static_cast<unsigned>(t->delimiter)];
    case TokenKind::Punct: break;
  }
  const auto punct = static_cast<unsigned char>(t->punct);
  const Tok tok = punct < 128 ? kPunctToks.of[punct] : Tok::OtherPunct;
  if (tok == Tok::Colon && c.peek_op("::")) return Tok::PathSep;
  if (tok != Tok::Lifetime && tok != Tok::NegativeLiteral) return tok;
  const Token* next = c.peek(1);
  if (tok == Tok::Lifetime) return t->spacing == Spacing::Joint && next && next->is_ident() ? tok : Tok::OtherPunct;
  return next && next->is_literal() ? tok : Tok::OtherPunct;
}

// Moves past the next tree when it is of class `tok`.
bool Parser::eat(Cursor& c, Tok tok) {
  if (next_tok(c) != tok) return false;
  c.advance();
  return true;
}

// True when an associated-item binding starts here: `Name =`, `Name:` or
// `Name<...> =` / `Name<...>:`. The `<...>` is passed over without parsing,
// counting angle depth; a `>` joined to a preceding `-` is an arrow and
// closes nothing. A list that does not close at this level is no binding.
bool Parser::peek_assoc_binding(const Cursor& c) {
  if (!peek_in(c, kName)) return false;
  Cursor fork = c;
  fork.advance();
  if (fork.peek_punct('<')) {
    unsigned depth = 0;
    bool after_minus = false;
    do {
      const Token* t = fork.peek();
      if (!t) return false;
      const char punct = t->kind == TokenKind::Punct ? t->punct : '\0';
      if (punct == '<') {
        ++depth;
      } else if (punct == '>' && !after_minus) {
        --depth;
      }
      after_minus = punct == '-' && t->spacing == Spacing::Joint;
      fork.advance();
    } while (depth > 0);
  }
  return peek_in(fork, bit(Tok::Eq) | bit(Tok::Colon));
}

bool Parser::fail(const Cursor& c, const char* message) {
  error_ = ErrorSlot(CompileError::at(c.error_span(), message));
  return false;
}

bool Parser::expect(Cursor& c, TokSet set, const char* message, uint32_t* index) {
  const Tok tok = next_tok(c);
  if (!in(tok, set)) return fail(c, message);
  const uint32_t at = c.advance();
  if (tok == Tok::PathSep) c.advance();
  if (index) *index = at;
  return true;
}

bool Parser::expect_end(const Cursor& c, const char* message) { return c.eof() || fail(c, message); }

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

bool Parser::enter(const Cursor& c) {
  if (depth_ >= kMaxNesting) return fail(c, "nesting too deep");
  ++depth_;
  return true;
}

// ---------------------------------------------------------------------------
// The type tree: a node is appended before its children, and closed (its
// subtree's size recorded) after them.

uint32_t Parser::open(TypeNode::Kind kind) {
  nodes_.push(arena_).kind = kind;
  return static_cast<uint32_t>(nodes_.size() - 1);
}

void Parser::close(uint32_t node) { nodes_[node].descendants = static_cast<uint32_t>(nodes_.size()) - node - 1; }

bool Parser::child_type(Cursor& c, bool allow_plus, uint32_t parent) {
  ++nodes_[parent].children;
  return type(c, allow_plus);
}

// A type, path or argument list that is checked and passed over: nothing
// keeps its nodes.
bool Parser::skipped_type(Cursor& c, bool allow_plus) {
  const size_t mark = nodes_.size();
  bool status = type(c, allow_plus);
  nodes_.truncate(mark);
  return status;
}

bool Parser::skipped_path(Cursor& c, PathStyle style) {
  const size_t mark = nodes_.size();
  bool status = path(c, style, open(TypeNode::Kind::Path));
  nodes_.truncate(mark);
  return status;
}

bool Parser::skipped_angle_arguments(Cursor& c) {
  const size_t mark = nodes_.size();
  bool status = angle_arguments(c, open(TypeNode::Kind::Segment));
  nodes_.truncate(mark);
  return status;
}

// ---------------------------------------------------------------------------
// Declarations

bool Parser::derive_input(Cursor& c, ParsedDecl& decl) {
  decl.tokens = &ts_;
  uint32_t begin = c.pos();
  if (!attributes(c, &decl.attrs)) return false;
  if (!visibility(c, decl.vis)) return false;
  switch (next_tok(c)) {
    case Tok::Struct: decl.body = ParsedDecl::Body::Struct; break;
    case Tok::Enum: decl.body = ParsedDecl::Body::Enum; break;
    case Tok::Union: decl.body = ParsedDecl::Body::Union; break;
    default: return fail(c, "expected one of: `struct`, `enum`, `union`");
  }
  decl.keyword = c.advance();
  if (!expect(c, kName, "expected identifier", &decl.ident)) return false;
  if (!generics(c, decl.generics)) return false;
  if (!struct_body(c, decl)) return false;
  if (!expect_end(c)) return false;
  decl.range = c.range_from(begin);
  return true;
}

// The attributes are kept in `out`, or only checked when it is null.
bool Parser::attributes(Cursor& c, Items<Attribute>* out) {
  while (c.peek_punct('#')) {
    // Each item is built in place: a failure drops the whole list anyway.
    Attribute checked;
    if (!attribute(c, out ? out->push(arena_) : checked)) return false;
  }
  return true;
}

// `#[path]`, `#[path(...)]` (any delimiter) or `#[path = value]`.
bool Parser::attribute(Cursor& c, Attribute& attr) {
  const uint32_t begin = c.pos();
  attr.pound = c.advance();
  if (!expect(c, bit(Tok::Bracket), "expected `[`", &attr.bracket)) return false;
  attr.range = c.range_from(begin);
  Cursor inner = Cursor::contents(ts_, attr.bracket);
  if (next_tok(inner) == Tok::Invisible && inner.peek(1) == nullptr) inner = Cursor::contents(ts_, inner.pos());
  const uint32_t path = inner.pos();
  inner.eat_op("::");
  do {
    if (!expect(inner, kAnyIdent, "expected identifier")) return false;
  } while (inner.eat_op("::"));
  attr.path = inner.range_from(path);
  attr.style = Attribute::Style::Path;
  if (is_delimited_group(inner.peek())) {
    attr.style = Attribute::Style::List;
    attr.list = inner.advance();
  } else if (inner.peek_punct('=')) {
    attr.style = Attribute::Style::NameValue;
    attr.eq = inner.advance();
    if (inner.eof()) return fail(inner, "expected expression");
    attr.value = inner.rest();
    inner.skip_to_end();
  }
  return expect_end(inner);
}

bool Parser::visibility(Cursor& c, TokenRange& out) {
  if (next_tok(c) != Tok::Invisible) return restricted_visibility(c, out);
  // An invisible group holding a visibility (possibly nothing), as a `$v:vis`
  // fragment arrives, is the visibility. Nested invisible groups are looked
  // through iteratively.
  const uint32_t begin = c.pos();
  Cursor inner = Cursor::contents(ts_, begin);
  while (next_tok(inner) == Tok::Invisible && inner.peek(1) == nullptr) inner = Cursor::contents(ts_, inner.pos());
  TokenRange range;
  if (inner.eof() || (restricted_visibility(inner, range) && !range.empty() && inner.eof())) c.advance();
  out = c.range_from(begin);
  return true;
}

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`, `crate`, or nothing.
bool Parser::restricted_visibility(Cursor& c, TokenRange& out) {
  uint32_t begin = c.pos();
  const Tok first = next_tok(c);
  if (first == Tok::Pub) {
    c.advance();
    if (next_tok(c) == Tok::Paren) {
      // `(crate)`, `(self)`, `(super)` or `(in path)`; any other group
      // belongs to what follows (a tuple field's type).
      Cursor inner = Cursor::contents(ts_, c.pos());
      const Tok scope = next_tok(inner);
      if (scope == Tok::In) {
        inner.advance();
        if (!skipped_path(inner, PathStyle::Expr) || !expect_end(inner)) return false;
        c.advance();
      } else if (in(scope, kScope) && inner.peek(1) == nullptr) {
        c.advance();
      }
    }
  } else if (first == Tok::Crate) {
    Cursor fork = c;
    fork.advance();
    if (!fork.peek_op("::")) c.advance();
  }
  out = c.range_from(begin);
  return true;
}

// After the generics: a struct's `;`, `(...)` with an optional where-clause
// and `;`, or where-clause and `{...}`; an enum's or union's where-clause
// and `{...}`.
bool Parser::struct_body(Cursor& c, ParsedDecl& decl) {
  WhereClause& where = decl.generics.where_clause;
  const bool is_struct = decl.body == ParsedDecl::Body::Struct;
  if (is_struct) {
    const Tok first = next_tok(c);
    if (first == Tok::Paren) {
      return fields(c.advance(), Fields::Kind::Unnamed, decl.fields) && where_clause(c, where) &&
             expect(c, bit(Tok::Semi), "expected `;`");
    }
    if (!in(first, bit(Tok::Where) | bit(Tok::Brace) | bit(Tok::Semi))) {
      return fail(c, "expected one of: `where`, `{`, `(`, `;`");
    }
  }
  if (!where_clause(c, where)) return false;
  if (is_struct && c.eat_punct(';')) return true;
  uint32_t group = 0;
  if (!expect(c, bit(Tok::Brace), is_struct ? "expected `{` or `;`" : "expected `{`", &group)) return false;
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
    FieldDecl& field = out.fields.push(arena_);
    uint32_t begin = c.pos();
    if (!attributes(c, &field.attrs)) return false;
    if (!visibility(c, field.vis)) return false;
    if (kind == Fields::Kind::Named) {
      uint32_t ident = 0;
      if (!expect(c, kName, "expected identifier", &ident)) return false;
      field.ident = ident;
      if (!expect(c, bit(Tok::Colon), "expected `:`")) return false;
    }
    field.type_node = static_cast<uint32_t>(nodes_.size());
    if (!type(c, true)) return false;
    field.range = c.range_from(begin);
    if (!item_end(c)) return false;
  }
  return true;
}

// Each variant: attributes, a visibility (accepted and ignored), the name,
// the fields and `= discriminant`, the tokens up to the next `,` at this level.
bool Parser::variants(uint32_t group, Items<VariantDecl>& out) {
  Cursor c = Cursor::contents(ts_, group);
  while (!c.eof()) {
    VariantDecl& variant = out.push(arena_);
    const uint32_t begin = c.pos();
    TokenRange ignored_vis;
    if (!attributes(c, &variant.attrs) || !visibility(c, ignored_vis)) return false;
    if (!expect(c, kName, "expected identifier", &variant.ident)) return false;
    const Tok fields_tok = next_tok(c);
    if (fields_tok == Tok::Brace || fields_tok == Tok::Paren) {
      const Fields::Kind kind = fields_tok == Tok::Brace ? Fields::Kind::Named : Fields::Kind::Unnamed;
      if (!fields(c.advance(), kind, variant.fields)) return false;
    }
    if (c.eat_punct('=')) {
      const uint32_t value = c.pos();
      while (!c.eof() && !c.peek_punct(',')) c.advance();
      variant.discriminant = c.range_from(value);
      if (variant.discriminant.empty()) return fail(c, "expected expression");
    }
    variant.range = c.range_from(begin);
    if (!item_end(c)) return false;
  }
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
    if (!generic_param(c, out.params.push(arena_))) return false;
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
  const Tok first = next_tok(c);
  const bool is_const = first == Tok::Const;
  if (first == Tok::Lifetime) {
    out.kind = GenericParam::Kind::Lifetime;
    out.name = c.advance();
    c.advance();
  } else {
    out.kind = is_const ? GenericParam::Kind::Const : GenericParam::Kind::Type;
    if (is_const) c.advance();
    if (!expect(c, kName, "expected identifier", &out.name)) return false;
  }
  const bool colon = next_tok(c) == Tok::Colon;
  if (is_const && !colon) return fail(c, "expected `:`");
  uint32_t bounds_begin = c.pos();
  if (colon) {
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
  const Tok first = next_tok(c);
  if (first == Tok::NegativeLiteral) {
    advance_two(c);
    return true;
  }
  if (in(first, kConstArgument | bit(Tok::Invisible))) {
    c.advance();
    return true;
  }
  if (in(first, kSegment | bit(Tok::PathSep))) return skipped_path(c, PathStyle::Expr);
  return fail(c, "expected const expression");
}

// `where` and predicates joined by commas, each `'a: 'b + 'c` or
// `for<'x> Type: Bounds` (bounds possibly empty).
bool Parser::where_clause(Cursor& c, WhereClause& out) {
  if (next_tok(c) != Tok::Where) return true;
  out.present = true;
  const uint32_t begin = c.pos();
  out.where_token = c.advance();
  while (!peek_in(c, kAfterWhere)) {
    const uint32_t predicate = c.pos();
    const Tok first = next_tok(c);
    if (first == Tok::Lifetime) {
      advance_two(c);
      if (!expect(c, bit(Tok::Colon), "expected `:`")) return false;
      lifetime_bounds(c);
    } else {
      if (first == Tok::For && !bound_lifetimes(c)) return false;
      unsigned traits = 0;
      if (!skipped_type(c, false) || !expect(c, bit(Tok::Colon), "expected `:`") || !bounds(c, true, traits)) {
        return false;
      }
    }
    out.predicates.push(arena_) = c.range_from(predicate);
    out.trailing_comma = c.eat_punct(',');
    if (!out.trailing_comma && !peek_in(c, kAfterWhere)) return fail(c, "expected `,`");
  }
  out.range = c.range_from(begin);
  return true;
}

// Lifetimes joined by `+`, a trailing `+` allowed.
void Parser::lifetime_bounds(Cursor& c) {
  while (c.peek_lifetime()) {
    advance_two(c);
    if (!c.eat_punct('+')) return;
  }
}

// `for<'a, 'b>`.
bool Parser::bound_lifetimes(Cursor& c) {
  c.advance();
  if (!expect(c, bit(Tok::Lt), "expected `<`")) return false;
  while (!c.peek_punct('>')) {
    if (!c.peek_lifetime()) return fail(c, "expected lifetime");
    advance_two(c);
    if (!angle_item_end(c)) return false;
  }
  c.advance();
  return true;
}

// Bounds joined by `+` (a trailing `+` allowed); with `allow_plus` false only
// one. Counts the trait bounds among them.
bool Parser::bounds(Cursor& c, bool allow_plus, unsigned& traits) {
  while (peek_in(c, kBoundStart)) {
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
  bool ok = true;
  switch (next_tok(c)) {
    case Tok::Lifetime: advance_two(c); break;
    case Tok::Paren: {
      Cursor inner = Cursor::contents(ts_, c.advance());
      ok = bound(inner, is_trait) && expect_end(inner);
      break;
    }
    case Tok::Use:
      c.advance();
      ok = c.peek_punct('<') ? skipped_angle_arguments(c) : fail(c, "expected `<`");
      break;
    default:
      is_trait = true;
      Cursor fork = c;
      if (eat(fork, Tok::Tilde) && next_tok(fork) == Tok::Const) advance_two(c);
      c.eat_punct('?');
      ok = (next_tok(c) != Tok::For || bound_lifetimes(c)) && skipped_path(c, PathStyle::Type);
      break;
  }
  --depth_;
  return ok;
}

// ---------------------------------------------------------------------------
// Types

bool Parser::type(Cursor& c, bool allow_plus) {
  if (!enter(c)) return false;
  uint32_t begin = c.pos();
  uint32_t node = open(TypeNode::Kind::Path);
  const bool ok = type_at(c, allow_plus, node);
  --depth_;
  if (!ok) return false;
  nodes_[node].range = c.range_from(begin);
  close(node);
  return true;
}

// Reads the type by its first tree.
bool Parser::type_at(Cursor& c, bool allow_plus, uint32_t node) {
  Type& out = nodes_[node];
  switch (next_tok(c)) {
    case Tok::Paren: return paren_type(c, allow_plus, node);
    case Tok::Bracket: return bracket_type(c, node);
    case Tok::Invisible: return group_type(c, node);
    case Tok::Amp:
    case Tok::Star: return pointer_type(c, node);
    case Tok::Bang:
    case Tok::Underscore:
      out.kind = c.peek_punct('!') ? Type::Kind::Never : Type::Kind::Infer;
      c.advance();
      return true;
    case Tok::Fn:
    case Tok::Unsafe:
    case Tok::Extern: return bare_fn(c, node);
    case Tok::For: {
      // `for<'a> fn(...)` or `for<'a> Trait<'a> + ...`.
      Cursor fork = c;
      if (!bound_lifetimes(fork)) return false;
      if (peek_in(fork, kBareFnStart)) return bare_fn(c, node);
      return trait_object(c, allow_plus, node);
    }
    case Tok::Impl: out.kind = Type::Kind::ImplTrait; [[fallthrough]];
    case Tok::Dyn: c.advance(); return trait_object(c, allow_plus, node);
    case Tok::Question: return trait_object(c, allow_plus, node);
    case Tok::Lt:
    case Tok::PathSep: return path_type(c, allow_plus, node);
    default: break;
  }
  if (peek_in(c, kSegment)) return path_type(c, allow_plus, node);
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
  out.mutability = eat(c, Tok::Mut);
  if (!reference && !out.mutability && !eat(c, Tok::Const)) return fail(c, "expected `mut` or `const`");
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
  return expect_end(inner, "expected `,`");
}

// `[T]` or `[T; N]`.
bool Parser::bracket_type(Cursor& c, uint32_t node) {
  Cursor inner = Cursor::contents(ts_, c.advance());
  nodes_[node].kind = Type::Kind::Slice;
  if (!child_type(inner, true, node)) return false;
  if (inner.eof()) return true;
  if (!expect(inner, bit(Tok::Semi), "expected `;`")) return false;
  if (inner.eof()) return fail(inner, "expected expression");
  nodes_[node].kind = Type::Kind::Array;
  nodes_[node].array_len = inner.rest();
  return true;
}

// An invisible group (a `$t:ty` fragment). When a path within it continues
// with `::` after the group, the whole is read as one path.
bool Parser::group_type(Cursor& c, uint32_t node) {
  Cursor inner = Cursor::contents(ts_, c.advance());
  if (!child_type(inner, true, node) || !expect_end(inner)) return false;
  if (nodes_[node + 1].kind == Type::Kind::Path && c.peek_op("::")) {
    // The path inside takes the group's place and the segments after it:
    // the nodes after the group's move up by one. Their links are relative,
    // so they stay right.
    for (size_t i = node; i + 1 < nodes_.size(); ++i) nodes_[i] = nodes_[i + 1];
    nodes_.truncate(nodes_.size() - 1);
    c.eat_op("::");
    return path_segments(c, PathStyle::Type, node);
  }
  nodes_[node].kind = Type::Kind::Group;
  return true;
}

// A path type, a macro invocation, or a trait object without `dyn`.
bool Parser::path_type(Cursor& c, bool allow_plus, uint32_t node) {
  nodes_[node].kind = Type::Kind::Path;
  if (!any_path(c, PathStyle::Type, node)) return false;
  // A macro's path has no arguments: all the nodes after the path's own are
  // its segments, none with arguments.
  bool plain = !nodes_[node].has_qself;
  for (size_t i = node + 1; plain && i < nodes_.size(); ++i) plain = nodes_[i].args_kind == PathSegment::Args::None;
  if (plain && c.peek_punct('!') && is_delimited_group(c.peek(1))) {
    nodes_[node].kind = Type::Kind::Macro;
    advance_two(c);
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
  if (!peek_in(c, kBoundStart)) return fail(c, "expected trait bound");
  unsigned traits = 0;
  if (!bounds(c, allow_plus, traits)) return false;
  if (traits == 0) return fail(c, "at least one trait is required for an object type");
  return true;
}

// `[for<'a>] [unsafe] [extern ["abi"]] fn(args) [-> R]`.
bool Parser::bare_fn(Cursor& c, uint32_t node) {
  nodes_[node].kind = Type::Kind::BareFn;
  if (next_tok(c) == Tok::For && !bound_lifetimes(c)) return false;
  eat(c, Tok::Unsafe);
  if (eat(c, Tok::Extern)) eat(c, Tok::Literal);
  uint32_t group = 0;
  if (!expect(c, bit(Tok::Fn), "expected `fn`") || !expect(c, bit(Tok::Paren), "expected `(`", &group)) return false;
  // Arguments `A`, `name: A`, `_: A`, with attributes; a last `...` (possibly named).
  Cursor inputs = Cursor::contents(ts_, group);
  while (!inputs.eof()) {
    if (!attributes(inputs, nullptr)) return false;
    if (peek_in(inputs, kName | bit(Tok::Underscore))) {
      Cursor fork = inputs;
      fork.advance();
      if (next_tok(fork) == Tok::Colon) {
        fork.advance();
        inputs.advance_to(fork);
      }
    }
    if (inputs.eat_op("...")) {
      inputs.eat_punct(',');
      if (!expect_end(inputs)) return false;
      break;
    }
    if (!child_type(inputs, true, node) || !item_end(inputs)) return false;
  }
  if (!c.eat_op("->")) return true;
  nodes_[node].has_output = true;
  return child_type(c, false, node);
}

// `<X as Tr>::rest` or `<X>::rest`: the qualified self type, then the
// trait's segments, then the rest.
bool Parser::qualified_path(Cursor& c, PathStyle style, uint32_t node) {
  uint32_t begin = c.pos();
  c.advance();
  nodes_[node].has_qself = true;
  if (!child_type(c, true, node)) return false;
  if (eat(c, Tok::As)) {
    nodes_[node].leading_colon = c.eat_op("::");
    if (!path_segments(c, PathStyle::Type, node)) return false;
    nodes_[node].qself_position = nodes_[node].children - 1;
  }
  if (!expect(c, bit(Tok::Gt), "expected `>`")) return false;
  nodes_[node].qself_range = c.range_from(begin);
  if (!expect(c, bit(Tok::PathSep), "expected `::`")) return false;
  if (!path_segments(c, style, node)) return false;
  nodes_[node].range = c.range_from(begin);
  return true;
}

// A qualified path or a plain one.
bool Parser::any_path(Cursor& c, PathStyle style, uint32_t node) {
  if (c.peek_punct('<')) return qualified_path(c, style, node);
  return path(c, style, node);
}

bool Parser::path(Cursor& c, PathStyle style, uint32_t node) {
  uint32_t begin = c.pos();
  nodes_[node].leading_colon = c.eat_op("::");
  if (!path_segments(c, style, node)) return false;
  nodes_[node].range = c.range_from(begin);
  return true;
}

// Identifiers joined by `::`, each with its arguments: `<...>` (in an
// expression only after `::`), or `(A, B) -> C` after a segment such as `Fn`.
bool Parser::path_segments(Cursor& c, PathStyle style, uint32_t node) {
  do {
    ++nodes_[node].children;
    const uint32_t segment = open(TypeNode::Kind::Segment);
    const uint32_t begin = c.pos();
    if (!expect(c, kSegment, "expected identifier", &nodes_[segment].ident)) return false;
    Cursor fork = c;
    const bool turbofish = fork.eat_op("::") && fork.peek_punct('<');
    const Tok next = next_tok(c);
    if (turbofish || (style == PathStyle::Type && next == Tok::Lt)) {
      c.eat_op("::");
      if (!angle_arguments(c, segment)) return false;
    } else if (style == PathStyle::Type && next == Tok::Paren) {
      nodes_[segment].args_kind = PathSegment::Args::Parenthesized;
      Cursor inner = Cursor::contents(ts_, c.advance());
      while (!inner.eof()) {
        if (!child_type(inner, true, segment) || !item_end(inner)) return false;
      }
      if (c.eat_op("->")) {
        nodes_[segment].has_output = true;
        if (!child_type(c, false, segment)) return false;
      }
    }
    nodes_[segment].range = c.range_from(begin);
    close(segment);
  } while (c.eat_op("::"));
  return true;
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
  const Tok first = next_tok(c);
  if (first == Tok::Lifetime) {
    node = open(GenericArgument::Kind::Lifetime);
    nodes_[node].lifetime = c.advance();
    c.advance();
  } else if (in(first, kConstArgument)) {
    node = open(GenericArgument::Kind::Const);
    if (!const_value(c)) return false;
  } else if (peek_assoc_binding(c)) {
    node = open(GenericArgument::Kind::AssocType);
    if (!assoc_argument(c, node)) return false;
  } else {
    // A type, or an invisible group that is not one (an `$e:expr` fragment),
    // which stands for a constant.
    const size_t mark = nodes_.size();
    Cursor fork = c;
    if (type(fork, true)) {
      c.advance_to(fork);
      return true;
    }
    if (first != Tok::Invisible) return false;
    nodes_.truncate(mark);
    node = open(GenericArgument::Kind::Const);
    c.advance();
  }
  nodes_[node].range = c.range_from(begin);
  close(node);
  return true;
}

// `Name = Type`, `Name = 3`, `Name: Bounds`, with `Name<...>` allowed.
bool Parser::assoc_argument(Cursor& c, uint32_t node) {
  nodes_[node].ident = c.advance();
  if (c.peek_punct('<')) {
    // The name's own arguments may hold further bindings (`A<A<B = u8> = u8>`),
    // a descent that passes through no type: it counts as a level here.
    if (!enter(c)) return false;
    const bool ok = skipped_angle_arguments(c);
    --depth_;
    if (!ok) return false;
  }
  if (next_tok(c) == Tok::Colon) {
    nodes_[node].kind = GenericArgument::Kind::Constraint;
    c.advance();
    unsigned traits = 0;
    return bounds(c, true, traits);
  }
  c.advance();
  if (peek_in(c, kConstArgument)) {
    nodes_[node].kind = GenericArgument::Kind::AssocConst;
    return const_value(c);
  }
  return child_type(c, true, node);
}

// An expression path is one Path node; generic arguments, one Segment node.
bool Parser::run(Cursor& c, Goal goal, TokenRange* vis) {
  switch (goal) {
    case Goal::Type: return type(c, true);
    case Goal::TypeWithoutPlus: return type(c, false);
    case Goal::Visibility: return visibility(c, *vis);
    case Goal::Turbofish:
      if (!expect(c, bit(Tok::PathSep), "expected `::`")) return false;
      [[fallthrough]];
    case Goal::AngleArguments:
      if (!c.peek_punct('<')) return fail(c, "expected `<`");
      break;
    case Goal::ExprPath: break;
  }
  const bool path = goal == Goal::ExprPath;
  uint32_t node = open(path ? TypeNode::Kind::Path : TypeNode::Kind::Segment);
  if (!(path ? any_path(c, PathStyle::Expr, node) : angle_arguments(c, node))) return false;
  close(node);
  return true;
}

// Runs the parser for `goal`; the type nodes go to `tree`, or are dropped
// when it is null.
Status parse(Cursor& c, Goal goal, TypeTree* tree, TokenRange* vis = nullptr) {
  TypeTree dropped;
  TypeTree& nodes = tree ? *tree : dropped;
  Parser parser(c.stream(), nodes.nodes, nodes.arena);
  if (parser.run(c, goal, vis)) return Status::success();
  return parser.error();
}

void point_at_types(Fields& fields, const Items<TypeNode>& nodes) {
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

void* Arena::append(ItemStorage& list, size_t size) {
  if (list.size == list.capacity) {
    // Lists hold fewer records than the stream has tokens, so the doubled
    // count stays in range; the bytes may not on a 32-bit target. The first
    // block takes eight records, which spares the lists that outgrow four
    // (type nodes, fields) a move; sixteen costs more in larger blocks.
    const uint32_t capacity = list.capacity == 0 ? 8 : list.capacity * 2;
    if (capacity > (SIZE_MAX - sizeof(BlockHeader)) / size) throw std::bad_alloc();
    auto* header = static_cast<BlockHeader*>(::operator new(sizeof(BlockHeader) + capacity * size));
    header->previous = blocks_;
    blocks_ = header;
    void* records = header + 1;
    if (list.size > 0) std::memcpy(records, list.data, size_t{list.size} * size);
    list.data = records;
    list.capacity = capacity;
  }
  return static_cast<char*>(list.data) + size_t{list.size++} * size;
}

void Arena::release() {
  while (blocks_) {
    auto* header = static_cast<BlockHeader*>(blocks_);
    blocks_ = header->previous;
    ::operator delete(header);
  }
}

Result<ParsedDecl> parse_derive_input(const TokenStream& ts) {
  if (!groups_well_formed(ts)) return ErrorSlot(CompileError::at(Span::call_site(), "malformed token stream"));
  Cursor c(ts);
  // A declaration handed over inside one invisible group is read inside it.
  if (!ts.empty() && ts[0].is_group(Delimiter::None) && next_tree(ts, 0) == ts.size()) {
    c = Cursor::contents(ts, 0);
  }
  ParsedDecl decl;
  Parser parser(ts, decl.type_nodes, decl.arena);
  if (!parser.derive_input(c, decl)) return parser.error();
  // The nodes are all in place now: the fields may point at them.
  point_at_types(decl.fields, decl.type_nodes);
  for (VariantDecl& variant : decl.variants) point_at_types(variant.fields, decl.type_nodes);
  return Result<ParsedDecl>(move(decl));
}

Status parse_type(Cursor& c, bool allow_plus, TypeTree& tree) {
  return parse(c, allow_plus ? Goal::Type : Goal::TypeWithoutPlus, &tree);
}

Status parse_type(Cursor& c, bool allow_plus) {
  return parse(c, allow_plus ? Goal::Type : Goal::TypeWithoutPlus, nullptr);
}

Status parse_expr_path(Cursor& c, TypeTree& tree) { return parse(c, Goal::ExprPath, &tree); }

Status parse_expr_path(Cursor& c) { return parse(c, Goal::ExprPath, nullptr); }

Status parse_angle_arguments(Cursor& c, bool turbofish, TypeTree& tree) {
  return parse(c, turbofish ? Goal::Turbofish : Goal::AngleArguments, &tree);
}

Status parse_angle_arguments(Cursor& c, bool turbofish) {
  return parse(c, turbofish ? Goal::Turbofish : Goal::AngleArguments, nullptr);
}

Status parse_visibility(Cursor& c, TokenRange& out) { return parse(c, Goal::Visibility, nullptr, &out); }

String lifetime_text(const TokenStream& ts, uint32_t tick) {
  String text = "'";
  if (uint64_t{tick} + 1 < ts.size() && ts[tick].is_punct('\'') && ts[tick + 1].is_ident()) {
    text.append(ts[tick + 1].text.data(), ts[tick + 1].text.size());
  }
  return text;
}

bool is_keyword(StringView ident) {
  const Tok tok = word_tok(ident);
  return tok != Tok::Name && tok != Tok::Underscore && tok != Tok::Union;
}

}  // namespace quarvel
