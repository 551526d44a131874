/*
 * Tests the parser by turning what it understood back into text and comparing that with tables.
 * For types, a family of mutually recursive describe functions walks the node tree; for
 * declarations, small selector functions each render one piece. Parsed results hold token indices
 * and ranges, so each rendering also needs the token stream the parse ran on, and that stream must
 * stay alive as long as the result is used. Error tables check both the message and the source
 * column. Further tests cover nesting limits, damaged input and the smaller parsing functions.
 */
#include "syntax/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "syntax/cursor.h"
#include "syntax/printer.h"
#include "test_util.h"

namespace quarvel {
namespace {

using testing::canon;

std::string text_of(const TokenStream& ts, TokenRange range) { return to_text(ts, range); }

// ---------------------------------------------------------------------------
// A compact rendering of a parsed type's structure, so a table can state what
// the parser understood (not only which tokens it consumed).

std::string describe(const TokenStream& ts, const Type& ty);

// The children of `node` described and joined by commas, leaving out a
// return type.
std::string join_children(const TokenStream& ts, const TypeNode& node) {
  std::string out;
  // The return type is stored as the last child, so it is taken off the count. `Fn(A, B) -> C` has
  // three children and `left` starts at 2, which stops the loop before C.
  size_t left = node.children - (node.has_output ? 1 : 0);
  for (const TypeNode& child : children(node)) {
    if (left-- == 0) break;
    out += (out.empty() ? "" : ", ") + describe(ts, child);
  }
  return out;
}

std::string describe_output(const TokenStream& ts, const TypeNode& node) {
  // Counterpart of join_children: the last child, which that function leaves out, is the one read
  // here.
  return node.has_output ? " -> " + describe(ts, children(node).back()) : "";
}

std::string describe_arg(const TokenStream& ts, const GenericArgument& arg) {
  switch (arg.kind) {
    case GenericArgument::Kind::Lifetime: return lifetime_text(ts, arg.lifetime.value());
    case GenericArgument::Kind::Const: return "const{" + text_of(ts, arg.range) + "}";
    // The first child is the bound type. Arguments on the name itself are not shown: `Tr<Assoc<'a>
    // = &'a u8>` gives `Assoc=&'a u8`.
    case GenericArgument::Kind::AssocType: return ts[arg.ident].text + "=" + describe(ts, children(arg).front());
    case GenericArgument::Kind::AssocConst: return "assoc-const{" + text_of(ts, arg.range) + "}";
    case GenericArgument::Kind::Constraint: return "constraint{" + text_of(ts, arg.range) + "}";
    // A type argument has no wrapper node, so the argument itself is described as a type. A kind
    // nobody expects becomes `?`, which fails the comparison with a readable result.
    default: return is_type(arg) ? describe(ts, arg) : "?";
  }
}

std::string describe_segment(const TokenStream& ts, const PathSegment& seg) {
  if (seg.kind != TypeNode::Kind::Segment) return "?";
  std::string out = ts[seg.ident].text;
  // The rendering drops the `::` of a turbofish, so `Vec::<T>` and `Vec<T>` look the same here.
  if (seg.args_kind == PathSegment::Args::AngleBracketed) {
    out += "<";
    size_t i = 0;
    for (const GenericArgument& arg : arguments(seg)) out += (i++ ? ", " : "") + describe_arg(ts, arg);
    out += ">";
  } else if (seg.args_kind == PathSegment::Args::Parenthesized) {
    // In the parenthesised form the inputs and the return type are all children of the segment, so
    // they are printed by the two helpers that split them.
    out += "(" + join_children(ts, seg) + ")" + describe_output(ts, seg);
  }
  return out;
}

std::string describe_path(const TokenStream& ts, const Type& ty) {
  std::string out;
  size_t trait_segments = 0;
  // The self type is the first child and is not among the segments. qself_position counts the
  // segments that belong to the trait, so 0 means `<X>::Y` with no `as` part.
  if (ty.has_qself) {
    out = "<" + describe(ts, children(ty).front());
    trait_segments = ty.qself_position;
    if (trait_segments > 0) out += " as ";
  }
  if (ty.leading_colon) out += "::";
  size_t i = 0;
  for (const PathSegment& segment : segments(ty)) {
    // Closes the bracket once the trait's segments are printed. For `<X as a::Tr<u8>>::Y<Z>` the
    // position is 2: `a` and `Tr<u8>` come first, then `>::` is written before `Y<Z>`. With
    // position 0 this happens at the first segment, which is why this test comes before the plain
    // separator.
    if (ty.has_qself && i == trait_segments) {
      out += ">::";
    } else if (i > 0) {
      out += "::";
    }
    out += describe_segment(ts, segment);
    ++i;
  }
  return out;
}

std::string describe(const TokenStream& ts, const Type& ty) {
  // The element type of the kinds that have one.
  auto elem = [&] { return ty.children == 1 ? describe(ts, children(ty).front()) : "?"; };
  // Parts of the syntax that have no place in this rendering disappear from it. `unsafe extern "C"
  // fn(x: u8, _: u16, ...)` becomes `fn(u8, u16)`, without qualifiers, parameter names or the
  // variadic mark.
  switch (ty.kind) {
    case Type::Kind::Path: return describe_path(ts, ty);
    case Type::Kind::Reference: {
      std::string out = "&";
      if (ty.lifetime) out += lifetime_text(ts, *ty.lifetime) + " ";
      if (ty.mutability) out += "mut ";
      return out + elem();
    }
    case Type::Kind::Ptr: return (ty.mutability ? "*mut " : "*const ") + elem();
    case Type::Kind::Slice: return "[" + elem() + "]";
    case Type::Kind::Array: return "[" + elem() + "; len{" + text_of(ts, ty.array_len) + "}]";
    case Type::Kind::Tuple: return "tuple(" + join_children(ts, ty) + ")";
    case Type::Kind::BareFn: return "fn(" + join_children(ts, ty) + ")" + describe_output(ts, ty);
    // Trait objects and `impl` types are shown as their tokens, not as structure, so a table row
    // for them pins where the bounds start and end.
    case Type::Kind::TraitObject: return "object{" + text_of(ts, ty.range) + "}";
    case Type::Kind::ImplTrait: return "impl{" + text_of(ts, ty.range) + "}";
    case Type::Kind::Never: return "never";
    case Type::Kind::Infer: return "infer";
    case Type::Kind::Macro: return "macro{" + text_of(ts, ty.range) + "}";
    // Written parentheses and invisible groups are separate kinds, so a test can tell `(T)` from a
    // macro fragment holding `T`.
    case Type::Kind::Paren: return "paren(" + elem() + ")";
    case Type::Kind::Group: return "group(" + elem() + ")";
    default: return "?";
  }
}

// Every node below a type must cover a non-empty part of its parent's tokens.
void expect_nested_ranges(const TokenStream& ts, const TypeNode& node) {
  for (const TypeNode& child : children(node)) {
    EXPECT_FALSE(child.range.empty()) << to_text(ts, child.range);
    EXPECT_LE(node.range.begin, child.range.begin) << to_text(ts, child.range);
    EXPECT_LE(child.range.end, node.range.end) << to_text(ts, child.range);
    // Checking each child against its direct parent is enough: by recursion every descendant then
    // lies inside the root's range. Overlap between siblings is not tested.
    expect_nested_ranges(ts, child);
  }
}

// The first node of `tree`: the type, path or argument list parsed. The
// test fails, rather than crashes, when there is none.
const TypeNode& first_node(const TypeTree& tree) {
  // Static because a reference to it is returned and must outlive the call.
  static const TypeNode kNone;
  if (tree.nodes.empty()) {
    // ADD_FAILURE does not leave the function, so a usable node still has to be returned.
    ADD_FAILURE() << "no node parsed";
    return kNone;
  }
  return tree.nodes[0];
}

// A type parsed alone, with the nodes of its tree.
struct ParsedType {
  // Parses at once and moves the cursor, so after construction the cursor stands behind the type.
  ParsedType(Cursor& cursor, bool allow_plus = true) : status(parse_type(cursor, allow_plus, tree)) {}
  bool ok() const { return status.ok(); }
  std::string message() { return status.ok() ? "" : status.error().message(); }
  // The reference points into `tree`, so it is valid for as long as this object lives. After a
  // failed parse there may be no node, so callers check ok() first.
  const Type& operator*() const { return first_node(tree); }
  const Type* operator->() const { return &first_node(tree); }

  // Must stay declared before `status`. Members are initialised in declaration order, and the
  // initialiser of `status` has the parser fill this tree.
  TypeTree tree;
  Status status;
};

struct TypeCase {
  const char* source;
  const char* structure;
  // Whether a `+` after the type may continue it. `A + Send` is one trait object when true; when
  // false the type is `A` and `+ Send` remains.
  bool allow_plus = true;
  // What must remain after the type; empty when it takes everything.
  const char* rest = "";
};

TEST(ParseType, ReadsEveryFormOfType) {
  // Some rows show that a type stops early even with allow_plus set: in `fn(u8) -> u8 + Send` the
  // return type does not take the `+`, and in `Vec<T>> x` the second `>` is left for an enclosing
  // list.
  const std::vector<TypeCase> cases = {
      // Paths.
      {"T", "T"},
      {"::std::vec::Vec<u8>", "::std::vec::Vec<u8>"},
      {"crate::a::B", "crate::a::B"},
      {"self::A", "self::A"},
      {"super::A", "super::A"},
      {"Self", "Self"},
      {"r#type", "r#type"},
      {"Vec::<T>", "Vec<T>"},
      {"a::B<'a, T, 3, -1, { N + 1 }, true>", "a::B<'a, T, const{3}, const{-1}, const{{ N + 1 }}, const{true}>"},
      {"Iterator<Item = Vec<T>>", "Iterator<Item=Vec<T>>"},
      {"Tr<N = 3>", "Tr<assoc-const{N = 3}>"},
      {"Tr<Item: Clone + 'a>", "Tr<constraint{Item : Clone + 'a}>"},
      {"Tr<Assoc<'a> = &'a u8>", "Tr<Assoc=&'a u8>"},
      {"HashMap<K, Vec<Option<V>>>", "HashMap<K, Vec<Option<V>>>"},
      {"Box<dyn Fn(u8) -> Vec<u8>>", "Box<object{dyn Fn ( u8 ) -> Vec < u8 >}>"},
      {"Fn(A, B) -> C", "Fn(A, B) -> C"},
      {"FnMut()", "FnMut()"},
      {"<X as Tr>::Y", "<X as Tr>::Y"},
      {"<X as a::Tr<u8>>::Y<Z>", "<X as a::Tr<u8>>::Y<Z>"},
      {"<X>::Y", "<X>::Y"},
      {"<Vec<T> as IntoIterator>::IntoIter", "<Vec<T> as IntoIterator>::IntoIter"},
      // References and pointers.
      {"&'a mut T", "&'a mut T"},
      {"&&T", "&&T"},
      {"&'static str", "&'static str"},
      {"*const T", "*const T"},
      {"*mut *const u8", "*mut *const u8"},
      // Slices, arrays, tuples, parentheses.
      {"[T]", "[T]"},
      {"[T; N + 1]", "[T; len{N + 1}]"},
      {"[[u8; 4]; 2]", "[[u8; len{4}]; len{2}]"},
      {"()", "tuple()"},
      {"(A,)", "tuple(A)"},
      {"(A, B, )", "tuple(A, B)"},
      {"(T)", "paren(T)"},
      {"(dyn A + Send)", "paren(object{dyn A + Send})"},
      // Function pointers.
      {"fn()", "fn()"},
      {"for<'a> fn(&'a u8) -> &'a u8", "fn(&'a u8) -> &'a u8"},
      {"unsafe extern \"C\" fn(x: u8, _: u16, ...)", "fn(u8, u16)"},
      {"extern fn(#[attr] a: A, B) -> !", "fn(A, B) -> never"},
      {"fn(u8) -> u8 + Send", "fn(u8) -> u8", true, "+ Send"},
      // Trait objects and impl Trait.
      {"dyn A + B + 'a", "object{dyn A + B + 'a}"},
      {"dyn for<'a> Tr<'a>", "object{dyn for < 'a > Tr < 'a >}"},
      {"dyn ?Sized + Tr", "object{dyn ? Sized + Tr}"},
      {"dyn A + B", "object{dyn A}", false, "+ B"},
      {"A + Send", "object{A + Send}"},
      {"A + Send", "A", false, "+ Send"},
      {"for<'a> Tr<'a> + Send", "object{for < 'a > Tr < 'a > + Send}"},
      {"impl Trait + 'a", "impl{impl Trait + 'a}"},
      {"impl Fn() -> u8 + Send", "impl{impl Fn ( ) -> u8 + Send}"},
      {"impl Sized + use<'a, T>", "impl{impl Sized + use < 'a , T >}"},
      {"dyn (Tr) + ~const Other", "object{dyn ( Tr ) + ~ const Other}"},
      // The rest.
      {"!", "never"},
      {"_", "infer"},
      {"m!(a b)", "macro{m ! ( a b )}"},
      {"a::m![x]", "macro{a :: m ! [ x ]}"},
      {"m! { x }", "macro{m ! { x }}"},
      // Where a type ends.
      {"Vec<T>> x", "Vec<T>", true, "> x"},
      {"u8, u16", "u8", true, ", u16"},
      {"T: Clone", "T", false, ": Clone"},
  };
  for (const TypeCase& c : cases) {
    // Names the row in a failure message. This matters because a failing ASSERT leaves the whole
    // test, so later rows are not run.
    SCOPED_TRACE(c.source);
    TokenStream ts = testing::tokens(c.source);
    Cursor cursor(ts);
    ParsedType ty(cursor, c.allow_plus);
    ASSERT_TRUE(ty.ok()) << ty.message();
    // Both sides go through canon, so rows can be written with natural spacing although the
    // rendering mixes in printed tokens.
    EXPECT_EQ(canon(describe(ts, *ty)), canon(c.structure));
    // The tree holds the type's nodes only, none left over from what was passed over.
    EXPECT_EQ(ty->descendants + 1, ty.tree.nodes.size());
    EXPECT_EQ(text_of(ts, cursor.rest()), canon(c.rest));
    EXPECT_EQ(ty->range.begin, 0u);
    // The range ends exactly where the cursor stopped, so what the type covers and what remains
    // for the caller meet without a gap.
    EXPECT_EQ(ty->range.end, cursor.pos());
    expect_nested_ranges(ts, *ty);
  }
}

TEST(ParseType, RecordsLifetimeMutabilityAndQualifiedSelfPosition) {
  TokenStream ts = testing::tokens("&'a mut <T as a::Tr>::Out");
  Cursor cursor(ts);
  ParsedType ty(cursor);
  ASSERT_TRUE(ty.ok()) << ty.message();
  ASSERT_TRUE(ty->lifetime.has_value());
  EXPECT_EQ(lifetime_text(ts, *ty->lifetime), "'a");
  EXPECT_TRUE(ty->mutability);
  ASSERT_EQ(ty->children, 1u);
  // Below the reference there is one child, the qualified path. It is a node in the same tree, so
  // it still uses indices into `ts`.
  const Type& inner = children(*ty).front();
  ASSERT_TRUE(inner.has_qself);
  // Two segments, `a` and `Tr`, stand inside the angle brackets. `Out` is therefore segment 2, the
  // first one after them.
  EXPECT_EQ(inner.qself_position, 2u);
  EXPECT_EQ(text_of(ts, inner.qself_range), canon("<T as a::Tr>"));
  EXPECT_EQ(text_of(ts, children(inner).front().range), "T");
  ASSERT_EQ(segments(inner).size(), 3u);
  EXPECT_EQ(ts[segments(inner)[2].ident].text, "Out");
  EXPECT_EQ(text_of(ts, segments(inner)[1].range), "Tr");
}

TEST(ParseType, JointSpacingOfClosingAnglesDoesNotMatter) {
  // `>>=` and `>=` arrive as separate puncts, joint or not; each `>` closes one list.
  for (auto [source, rest] :
       {std::pair{"A<B<C>>= x", "= x"}, std::pair{"A<B<C> >= x", "= x"}, std::pair{"A<B<C>>>= x", ">= x"}}) {
    SCOPED_TRACE(source);
    TokenStream ts = testing::tokens(source);
    Cursor cursor(ts);
    ParsedType ty(cursor);
    ASSERT_TRUE(ty.ok()) << ty.message();
    EXPECT_EQ(describe(ts, *ty), "A<B<C>>");
    // In the third source two of the three `>` close the two lists, and the last one is left over
    // together with the `=`.
    EXPECT_EQ(to_text(ts, cursor.rest()), canon(rest));
  }
}

// ---------------------------------------------------------------------------
// Declarations

using Select = std::string (*)(const ParsedDecl&);

// A row names just the pieces it is about, so a declaration can be listed for a single detail
// without spelling out the rest.
struct DeclCase {
  const char* source;
  // Pairs of a selected piece of the parsed declaration and its expected text.
  std::vector<std::pair<Select, const char*>> expect;
};

// The declaration points at the stream it was parsed from. The selectors can therefore take the
// declaration alone, provided that stream still exists.
const TokenStream& tokens_of(const ParsedDecl& d) { return *d.tokens; }
std::string range_text(const ParsedDecl& d, TokenRange r) { return to_text(tokens_of(d), r); }
std::string token_text(const ParsedDecl& d, uint32_t i) {
  // next_tree gives the index behind the whole tree at `i`, so for a group the contents are
  // printed too, as in `( Error )`, and not just the opening token.
  return to_text(tokens_of(d), {i, next_tree(tokens_of(d), i)});
}

std::string body_kind(const ParsedDecl& d) {
  // Both arrays are indexed by enumerator value, so their order must match the order of
  // ParsedDecl::Body and Fields::Kind.
  const char* bodies[] = {"struct", "enum", "union"};
  const char* fields[] = {"named", "unnamed", "unit"};
  std::string out = bodies[static_cast<int>(d.body)];
  // The fields of an enum belong to its variants, so the declaration's own field kind is left out
  // for it.
  if (d.body != ParsedDecl::Body::Enum) out += std::string(" ") + fields[static_cast<int>(d.fields.kind)];
  return out;
}

std::string attr_summary(const ParsedDecl& d, const Attribute& a) {
  std::string path = range_text(d, a.path);
  // A path-only attribute has neither a list nor a value to read, so the style decides which of
  // the other members are used.
  switch (a.style) {
    case Attribute::Style::Path: return path;
    case Attribute::Style::List: return path + " list " + token_text(d, a.list);
    case Attribute::Style::NameValue: return path + " = " + range_text(d, a.value);
  }
  return "?";
}

std::string params_summary(const ParsedDecl& d) {
  std::string out;
  for (const GenericParam& p : d.generics.params) {
    if (!out.empty()) out += " | ";
    // The declaration part stops before the default: `T: Default = u8` shows `T : Default` there
    // and `u8` separately. For a const parameter the bounds hold its type, so `const N: usize = 3`
    // has the bounds `usize`.
    out += "decl{" + range_text(d, p.declaration) + "} bounds{" + range_text(d, p.bounds) + "}";
    if (p.has_default) out += " default{" + range_text(d, p.default_value) + "}";
  }
  return out;
}

std::string where_summary(const ParsedDecl& d) {
  const WhereClause& w = d.generics.where_clause;
  // A clause that is absent and one without predicates are kept apart: `struct S where {}` gives `
  // range{where}`, with no predicate in front.
  if (!w.present) return "none";
  std::string out;
  for (const TokenRange& p : w.predicates) out += "{" + range_text(d, p) + "}";
  // The trailing comma is recorded as a flag and is also part of the clause's range, though it
  // belongs to no predicate.
  if (w.trailing_comma) out += " trailing";
  return out + " range{" + range_text(d, w.range) + "}";
}

std::string fields_summary(const ParsedDecl& d, const Fields& fields) {
  std::string out;
  for (const FieldDecl& f : fields.fields) {
    if (!out.empty()) out += " | ";
    // Empty visibility is left out, as is the name of a tuple field, so `struct S(u8);` would give
    // just `u8`.
    if (!f.vis.empty()) out += "vis{" + range_text(d, f.vis) + "} ";
    if (f.ident) out += tokens_of(d)[*f.ident].text + ": ";
    out += range_text(d, f.ty->range);
  }
  return out;
}

std::string variants_summary(const ParsedDecl& d) {
  std::string out;
  for (const VariantDecl& v : d.variants) {
    if (!out.empty()) out += " | ";
    out += tokens_of(d)[v.ident].text;
    for (const Attribute& a : v.attrs) out += " #" + attr_summary(d, a);
    // Tuple and braced variants both use parentheses here. They differ by the field names, as in
    // `C (x: u8)`, while a unit variant has no parentheses at all.
    if (v.fields.kind != Fields::Kind::Unit) out += " (" + fields_summary(d, v.fields) + ")";
    if (!v.discriminant.empty()) out += " = " + range_text(d, v.discriminant);
  }
  return out;
}

// The functions from here to `whole` take just the declaration, which is the signature Select asks
// for, so table rows can name them directly.
std::string attrs_of(const ParsedDecl& d) {
  std::string out;
  for (const Attribute& a : d.attrs) out += (out.empty() ? "" : " | ") + attr_summary(d, a);
  return out;
}
std::string vis_of(const ParsedDecl& d) { return range_text(d, d.vis); }
std::string ident_of(const ParsedDecl& d) { return tokens_of(d)[d.ident].text; }
std::string body_of(const ParsedDecl& d) { return body_kind(d); }
std::string params_of(const ParsedDecl& d) { return params_summary(d); }
std::string where_of(const ParsedDecl& d) { return where_summary(d); }
std::string fields_of(const ParsedDecl& d) { return fields_summary(d, d.fields); }
std::string variants_of(const ParsedDecl& d) { return variants_summary(d); }
std::string first_field_range(const ParsedDecl& d) {
  // With variants present the fields are those of the first one; otherwise they are the
  // declaration's own. The placeholder text avoids indexing an empty list and shows up as a
  // mismatch.
  const Fields& f = d.variants.empty() ? d.fields : d.variants[0].fields;
  return f.fields.empty() ? "<no field>" : range_text(d, f.fields[0].range);
}
std::string first_variant_range(const ParsedDecl& d) {
  return d.variants.empty() ? "<no variant>" : range_text(d, d.variants[0].range);
}
// The range begins at the first attribute and not at the keyword, as the `#[a] pub struct S` row
// shows.
std::string whole(const ParsedDecl& d) { return range_text(d, d.range); }

TEST(ParseDeriveInput, ReadsEveryDeclarationForm) {
  // Several rows come in pairs that differ by what follows a word. `crate i8` is a visibility and
  // a type, but `crate::A` is a path. `union` starts a declaration before a name, yet serves as a
  // plain identifier in `struct union;`.
  const std::vector<DeclCase> cases = {
      {"struct S;", {{body_of, "struct unit"}, {ident_of, "S"}, {vis_of, ""}, {where_of, "none"}}},
      {"pub struct S { pub a: u8, b: Vec<T>, }",
       {{body_of, "struct named"}, {vis_of, "pub"}, {fields_of, "vis{pub} a: u8 | b: Vec < T >"}}},
      {"struct S(pub(crate) u8, pub(self) u16, pub(super) u32, pub(in a::b) u64, crate i8);",
       {{body_of, "struct unnamed"},
        {fields_of,
         "vis{pub ( crate )} u8 | vis{pub ( self )} u16 | vis{pub ( super )} u32 | "
         "vis{pub ( in a :: b )} u64 | vis{crate} i8"}}},
      // `pub` before a parenthesised type is not a restriction.
      {"struct S(pub (u8, u16), crate::A);", {{fields_of, "vis{pub} ( u8 , u16 ) | crate :: A"}}},
      {"crate struct S;", {{vis_of, "crate"}}},
      {"pub(in crate::m) struct S;", {{vis_of, "pub ( in crate :: m )"}}},
      {"#[derive(Error)] #[error = \"x\"] #[doc] #[a::b{c}] #[::x[y]] struct S;",
       {{attrs_of, "derive list ( Error ) | error = \"x\" | doc | a :: b list { c } | :: x list [ y ]"}}},
      {"/// Docs.\nstruct S;", {{attrs_of, "doc = r\" Docs.\""}}},
      {"#[a] pub struct S { #[source] x: u8 }",
       {{whole, "# [ a ] pub struct S { # [ source ] x : u8 }"}, {first_field_range, "# [ source ] x : u8"}}},
      {"struct S<'a: 'b + 'c, 'b, T: Clone + ?Sized + 'a + for<'x> Fn(&'x u8), U = String>(T);",
       {{params_of,
         "decl{'a: 'b + 'c} bounds{'b + 'c} | decl{'b} bounds{} | "
         "decl{T: Clone + ?Sized + 'a + for<'x> Fn(&'x u8)} bounds{Clone + ?Sized + 'a + for<'x> Fn(&'x u8)} | "
         "decl{U} bounds{} default{String}"}}},
      {"struct S<const N: usize = 3, const M: u8 = { 1 + 2 }, const K: i8 = -1, #[cfg(x)] T: Default = u8>;",
       {{params_of,
         "decl{const N : usize} bounds{usize} default{3} | "
         "decl{const M : u8} bounds{u8} default{{ 1 + 2 }} | "
         "decl{const K : i8} bounds{i8} default{- 1} | "
         "decl{# [ cfg ( x ) ] T : Default} bounds{Default} default{u8}"}}},
      {"struct S<T: Tr<X>>(T);", {{params_of, "decl{T : Tr < X >} bounds{Tr < X >}"}}},
      {"struct S<>;", {{params_of, ""}}},
      {"struct S<T,>;", {{params_of, "decl{T} bounds{}"}}},
      // Where-clause positions and forms.
      {"struct S<T> where T: Clone, Vec<T>: Send { a: T }",
       {{where_of, "{T: Clone}{Vec<T>: Send} range{where T: Clone, Vec<T>: Send}"}, {body_of, "struct named"}}},
      {"struct S<T>(T) where T: Fn(u8) -> Vec<u8>, for<'a> &'a T: Tr<'a>,;",
       {{where_of,
         "{T: Fn(u8) -> Vec<u8>}{for<'a> &'a T: Tr<'a>} trailing "
         "range{where T: Fn(u8) -> Vec<u8>, for<'a> &'a T: Tr<'a>,}"},
        {body_of, "struct unnamed"}}},
      {"struct S<'a, 'b> where 'a: 'b, { x: &'a u8 }", {{where_of, "{'a: 'b} trailing range{where 'a: 'b,}"}}},
      {"struct S<T> where T:, ;", {{where_of, "{T:} trailing range{where T:,}"}, {body_of, "struct unit"}}},
      {"struct S where {}", {{where_of, " range{where}"}}},
      {"struct S<T> where <T as Tr>::A: Copy;", {{where_of, "{<T as Tr>::A: Copy} range{where <T as Tr>::A: Copy}"}}},
      // Enums and unions.
      {"enum E { A, #[error(\"b\")] B(u8, #[from] io::Error), C { x: u8 }, pub D = 1 << 2, F = f(a, b) }",
       {{body_of, "enum"},
        {variants_of, "A | B #error list ( \"b\" ) (u8 | io :: Error) | C (x: u8) | D = 1 << 2 | F = f ( a , b )"}}},
      {"enum E<T> where T: Debug { #[a] A(T) = 5, }",
       {{where_of, "{T : Debug} range{where T : Debug}"},
        {first_variant_range, "# [ a ] A ( T ) = 5"},
        {first_field_range, "T"}}},
      {"enum E {}", {{variants_of, ""}}},
      {"pub union U<T: Copy> where T: Eq { a: T, b: u8 }",
       {{body_of, "union named"}, {fields_of, "a: T | b: u8"}, {where_of, "{T : Eq} range{where T : Eq}"}}},
      // Identifiers that are not keywords.
      {"struct r#struct { r#type: u8, union: u8, default: u8 }",
       {{ident_of, "r#struct"}, {fields_of, "r#type: u8 | union: u8 | default: u8"}}},
      {"struct union;", {{ident_of, "union"}}},
  };
  for (const DeclCase& c : cases) {
    SCOPED_TRACE(c.source);
    // Declared before the result so that it is destroyed after it; the declaration keeps a pointer
    // to this stream.
    TokenStream ts = testing::tokens(c.source);
    Result<ParsedDecl> decl = parse_derive_input(ts);
    ASSERT_TRUE(decl.ok()) << decl.error().message();
    // Compares addresses: the parser borrows the caller's stream and does not keep a copy.
    EXPECT_EQ(decl->tokens, &ts);
    // A parse that stopped early and ignored the remaining tokens would fail here, even if the
    // selected pieces were right.
    EXPECT_EQ(decl->range.end, ts.size());
    for (const auto& [select, expected] : c.expect) EXPECT_EQ(canon(select(*decl)), canon(expected));
  }
}

TEST(ParseDeriveInput, RecordsIndicesOfKeyTokens) {
  TokenStream ts = testing::tokens("#[a = 1] pub enum E<T> where T: X { V }");
  Result<ParsedDecl> decl = parse_derive_input(ts);
  ASSERT_TRUE(decl.ok()) << decl.error().message();
  // These size checks are fatal because the lines below index element 0 of each list.
  ASSERT_EQ(decl->attrs.size(), 1u);
  ASSERT_EQ(decl->generics.params.size(), 1u);
  ASSERT_EQ(decl->variants.size(), 1u);
  const Attribute& attr = decl->attrs[0];
  EXPECT_TRUE(ts[attr.pound].is_punct('#'));
  EXPECT_TRUE(ts[attr.bracket].is_group(Delimiter::Bracket));
  // The attribute's range runs from the `#` through the end of its bracket group, while `pound`
  // and `bracket` name the two tokens themselves.
  EXPECT_EQ(to_text(ts, attr.range), canon("#[a = 1]"));
  EXPECT_TRUE(ts[attr.eq].is_punct('='));
  EXPECT_TRUE(ts[decl->keyword].is_ident("enum"));
  EXPECT_TRUE(ts[decl->ident].is_ident("E"));
  EXPECT_TRUE(decl->generics.has_params_list);
  EXPECT_TRUE(ts[decl->generics.lt].is_punct('<'));
  EXPECT_TRUE(ts[decl->generics.gt].is_punct('>'));
  EXPECT_TRUE(ts[decl->generics.params[0].name].is_ident("T"));
  EXPECT_TRUE(ts[decl->generics.where_clause.where_token].is_ident("where"));
  EXPECT_TRUE(ts[decl->variants[0].ident].is_ident("V"));
  EXPECT_EQ(decl->variants[0].fields.kind, Fields::Kind::Unit);

  // A tuple struct has its where-clause after the fields, unlike the enum above, so this checks
  // the same indices with the other order. They count into `tuple`, not into `ts`.
  TokenStream tuple = testing::tokens("struct S(u8) where u8: Copy;");
  Result<ParsedDecl> tuple_decl = parse_derive_input(tuple);
  ASSERT_TRUE(tuple_decl.ok()) << tuple_decl.error().message();
  EXPECT_TRUE(tuple[tuple_decl->fields.group].is_group(Delimiter::Parenthesis));
  EXPECT_FALSE(tuple_decl->generics.has_params_list);
  EXPECT_TRUE(tuple[tuple_decl->generics.where_clause.where_token].is_ident("where"));
}

// ---------------------------------------------------------------------------
// Errors

struct ErrorCase {
  const char* source;
  const char* message;
  // The text whose first character the error points at, and which copy of
  // it; empty: the end of the input (the call site).
  const char* at = "";
  // Counted from 1. In `struct S(u8 u8);` the second `u8` is the offending one, so that row asks
  // for copy 2.
  int occurrence = 1;
};

SourcePos position_of(std::string_view text, std::string_view needle, int occurrence) {
  size_t found = std::string_view::npos;
  // Each search starts one character after the previous hit. For the second `;` of `struct S;;`
  // the finds are at 8 and then 9.
  for (int n = 0; n < occurrence; ++n) found = text.find(needle, found == std::string_view::npos ? 0 : found + 1);
  SourcePos pos;
  // Columns count from 1, so offset 9 becomes column 10. The line keeps its default, so a source
  // in the table has to fit on one line.
  if (found != std::string_view::npos) pos.column = static_cast<uint32_t>(found + 1);
  return pos;
}

TEST(ParseDeriveInput, RejectsMalformedDeclarationsAtTheOffendingToken) {
  // Rows without a position end too early: there is no token to blame, so the error is expected at
  // the call site.
  const std::vector<ErrorCase> cases = {
      {"fn f() {}", "expected one of: `struct`, `enum`, `union`", "fn"},
      {"", "expected one of: `struct`, `enum`, `union`"},
      {"pub", "expected one of: `struct`, `enum`, `union`"},
      {"struct {}", "expected identifier", "{"},
      {"struct type;", "expected identifier", "type"},
      {"enum _ {}", "expected identifier", "_"},
      {"struct S", "expected one of: `where`, `{`, `(`, `;`"},
      {"struct S = 1;", "expected one of: `where`, `{`, `(`, `;`", "="},
      {"struct S { a: u8 } extra", "unexpected token", "extra"},
      {"struct S;;", "unexpected token", ";", 2},
      {"struct S(u8) {}", "expected `;`", "{"},
      {"struct S<T> where T: Clone U: Copy {}", "expected `,`", "U"},
      {"struct S<T> where T Clone {}", "expected `:`", "Clone"},
      {"struct S<T> where T: Clone", "expected `{` or `;`"},
      {"enum E;", "expected `{`", ";"},
      {"union U(u8);", "expected `{`", "("},
      {"struct S { a: u8 b: u8 }", "expected `,`", "b"},
      {"struct S { a u8 }", "expected `:`", "u8"},
      {"struct S { a:: u8 }", "expected `:`", "::"},
      {"struct S { a: }", "expected type", "}"},
      {"struct S { _: u8 }", "expected identifier", "_"},
      {"struct S(u8 u8);", "expected `,`", "u8", 2},
      {"struct S(,);", "expected type", ","},
      {"enum E { A B }", "expected `,`", "B"},
      {"enum E { A = , B }", "expected expression", ","},
      {"enum E { 1 }", "expected identifier", "1"},
      {"struct S<T U>;", "expected `,` or `>`", "U"},
      {"struct S<'a 'b>;", "expected `,` or `>`", "'b"},
      {"struct S<T;", "expected `,` or `>`", ";"},
      {"struct S<T: Tr<X>;", "expected `,` or `>`", ";"},
      {"struct S<const N = 3>;", "expected `:`", "="},
      {"struct S<const N: usize = +>;", "expected const expression", "+"},
      {"struct S<T = >;", "expected type", ">"},
      {"struct S<T: for<a> Fn()>;", "expected lifetime", "a>"},
      {"# struct S;", "expected `[`", "struct"},
      {"#![a] struct S;", "expected `[`", "!"},
      {"#[] struct S;", "expected identifier", "]"},
      {"#[a(b) c] struct S;", "unexpected token", "c]"},
      {"#[a =] struct S;", "expected expression", "]"},
      {"#[a::] struct S;", "expected identifier", "]"},
      {"struct S(pub(in) u8);", "expected identifier", ")"},
      {"struct S(*u8);", "expected `mut` or `const`", "u8"},
      {"struct S(dyn 'a);", "at least one trait is required for an object type", ")"},
      {"struct S(dyn);", "expected trait bound", ")"},
      {"struct S([u8; ]);", "expected expression", "]"},
      {"struct S([u8 4]);", "expected `;`", "4"},
      {"struct S((u8 u16));", "expected `,`", "u16"},
      {"struct S(Vec<u8);", "expected `,` or `>`", ")"},
      {"struct S(fn);", "expected `(`", ")"},
      {"struct S(extern \"C\" u8);", "expected `fn`", "u8"},
      {"struct S(fn(u8, ..., u16));", "unexpected token", "u16"},
      {"struct S(<T as Tr>);", "expected `::`", ")"},
      {"struct S(<T as Tr>::);", "expected identifier", ")"},
      {"struct S(<T Tr>::A);", "expected `>`", "Tr"},
      {"struct S(a::);", "expected identifier", ")"},
      {"struct S(a::<>::<u8>);", "expected identifier", "<u8"},
      {"struct S(Fn(u8 u16));", "expected `,`", "u16"},
      {"struct S(&'a mut);", "expected type", ")"},
      {"struct S(5);", "expected type", "5"},
      {"struct S({});", "expected type", "{"},
      {"struct S(for<'a>);", "expected identifier", ")"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.source);
    // Uses lex_ok and not tokens, since locate needs the lexed source to turn a span into a line
    // and column.
    LexedSource source = testing::lex_ok(c.source);
    Result<ParsedDecl> decl = parse_derive_input(source.tokens);
    ASSERT_FALSE(decl.ok());
    // Just the first entry is compared, so an error carrying further entries would still pass.
    const ErrorEntry& entry = decl.error().entries().front();
    EXPECT_EQ(entry.message, c.message);
    if (std::string_view(c.at).empty()) {
      EXPECT_TRUE(entry.start_span.is_call_site());
      continue;
    }
    SourcePos expected = position_of(c.source, c.at, c.occurrence);
    SourcePos got = locate(source, entry.start_span).begin;
    EXPECT_EQ(got.line, expected.line);
    EXPECT_EQ(got.column, expected.column) << "error at column " << got.column;
  }
}

// Wraps `inner` in an invisible group between `before` and `after`, as a
// macro fragment arrives.
TokenStream with_invisible(std::string_view before, std::string_view inner, std::string_view after) {
  TokenStream ts = testing::tokens(before);
  // Built by hand because a group with no delimiter has no spelling in source text. What is
  // appended before close_group becomes the group's content, so the order of these calls shapes
  // the tree.
  size_t group = ts.open_group(Delimiter::None, Span::call_site());
  ts.append(testing::tokens(inner));
  ts.close_group(group);
  ts.append(testing::tokens(after));
  return ts;
}

TEST(ParseDeriveInput, LooksIntoInvisibleGroups) {
  {
    // `#[$m]` with an `$m:meta` fragment.
    TokenStream attr;
    attr.punct('#', Spacing::Alone, Span::call_site());
    size_t bracket = attr.open_group(Delimiter::Bracket, Span::call_site());
    // The invisible group sits inside the bracket, so the parser has to step through it to find
    // the attribute's path and list.
    attr.append(with_invisible("", "error(\"x\")", ""));
    attr.close_group(bracket);
    attr.append(testing::tokens("struct S;"));
    Result<ParsedDecl> decl = parse_derive_input(attr);
    ASSERT_TRUE(decl.ok()) << decl.error().message();
    ASSERT_EQ(decl->attrs.size(), 1u);
    const Attribute& a = decl->attrs[0];
    // The path is the bare name: the group around the fragment is not part of it.
    EXPECT_EQ(to_text(attr, a.path), "error");
    EXPECT_EQ(a.style, Attribute::Style::List);
    EXPECT_EQ(to_text(attr, {a.list, next_tree(attr, a.list)}), canon("(\"x\")"));
  }
  // The empty string stands for a fragment that matched nothing. Its group is still in the stream
  // and has to be passed over before the keyword.
  for (const char* vis : {"pub(crate)", "", "pub"}) {
    SCOPED_TRACE(vis);
    TokenStream ts = with_invisible("", vis, "struct S;");
    Result<ParsedDecl> decl = parse_derive_input(ts);
    ASSERT_TRUE(decl.ok()) << decl.error().message();
    EXPECT_EQ(decl->vis.begin, 0u);
    // The visibility covers the group token together with its content, so its end is the size of
    // the first tree.
    EXPECT_EQ(decl->vis.end, ts[0].tree_size());
    EXPECT_TRUE(ts[decl->keyword].is_ident("struct"));
  }
  {
    // An empty `$v:vis` before a tuple field's type.
    TokenStream ts = testing::tokens("struct S");
    // The parenthesis is opened by hand so that two fragments can be placed inside it: an empty
    // visibility before `u8`, and then a whole type as the second field.
    size_t paren = ts.open_group(Delimiter::Parenthesis, Span::call_site());
    ts.append(with_invisible("", "", "u8, "));
    ts.append(with_invisible("", "Vec<u8>", ""));
    ts.close_group(paren);
    ts.append(testing::tokens(";"));
    Result<ParsedDecl> decl = parse_derive_input(ts);
    ASSERT_TRUE(decl.ok()) << decl.error().message();
    ASSERT_EQ(decl->fields.fields.size(), 2u);
    // The one token is the empty group itself. An empty fragment is thus recorded as a visibility
    // of size 1, unlike a field with none written.
    EXPECT_EQ(decl->fields.fields[0].vis.size(), 1u);
    EXPECT_EQ(decl->fields.fields[0].ty->kind, Type::Kind::Path);
    const Type& grouped = *decl->fields.fields[1].ty;
    // The fragment's type keeps its group node, and the path is found below it.
    ASSERT_EQ(grouped.kind, Type::Kind::Group);
    EXPECT_EQ(describe(ts, grouped), "group(Vec<u8>)");
  }
  {
    // The whole declaration inside one invisible group.
    TokenStream ts = with_invisible("", "struct S { a: u8 }", "");
    Result<ParsedDecl> decl = parse_derive_input(ts);
    ASSERT_TRUE(decl.ok()) << decl.error().message();
    EXPECT_EQ(decl->fields.fields.size(), 1u);
  }
}

TEST(ParseType, InvisibleGroups) {
  {
    // A path inside the group continues after it.
    TokenStream ts = with_invisible("", "a::Tr<u8>", "::Assoc");
    Cursor cursor(ts);
    ParsedType ty(cursor);
    ASSERT_TRUE(ty.ok()) << ty.message();
    // The segments in the group and the one behind it form a single path, with no group node left
    // around the first part.
    EXPECT_EQ(describe(ts, *ty), "a::Tr<u8>::Assoc");
    EXPECT_TRUE(cursor.eof());
    EXPECT_EQ(ty->range.end, ts.size());
  }
  {
    // A non-path group followed by `::` stays a group.
    TokenStream ts = with_invisible("", "&u8", ":: x");
    Cursor cursor(ts);
    ParsedType ty(cursor);
    ASSERT_TRUE(ty.ok()) << ty.message();
    EXPECT_EQ(describe(ts, *ty), "group(&u8)");
    // `&u8` cannot be extended by segments, so the type ends at the group and the cursor still
    // stands before `::`.
    EXPECT_TRUE(cursor.peek_op("::"));
  }
  {
    // An `$e:expr` fragment as a const generic argument.
    TokenStream ts = with_invisible("A<", "1 + 2", ">");
    Cursor cursor(ts);
    ParsedType ty(cursor);
    ASSERT_TRUE(ty.ok()) << ty.message();
    // The whole fragment is one argument. Its content is an expression, so it has to be recognised
    // as a const argument and not read as a type.
    ASSERT_EQ(arguments(segments(*ty).front()).size(), 1u);
    EXPECT_EQ(arguments(segments(*ty).front())[0].kind, GenericArgument::Kind::Const);
    // The root is not counted among its own descendants, hence the + 1. Equality means that no
    // stray nodes stay in the tree.
    EXPECT_EQ(ty->descendants + 1, ty.tree.nodes.size());
  }
  {
    // A fragment must be used up completely: the first `u8` is a type, and the second is the
    // unexpected token.
    TokenStream ts = with_invisible("", "u8 u8", "");
    Cursor cursor(ts);
    ParsedType ty(cursor);
    ASSERT_FALSE(ty.ok());
    EXPECT_EQ(ty.message(), "unexpected token");
  }
}

// ---------------------------------------------------------------------------
// Nesting and robustness

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Parser, NestingBeyondTheLimitIsAnErrorNotARecursion) {
  const int deep = static_cast<int>(kMaxNesting) + 10;
  // Each row nests through a different construct, so a path that forgot to count its depth would
  // show. The reference row is much longer than the limit, so taking a stack frame for each level
  // would be costly there.
  const std::vector<std::string> too_deep = {
      "struct S(" + repeat("(", deep) + "u8" + repeat(")", deep) + ");",
      "struct S(" + repeat("&", 100000) + "u8);",
      "struct S(" + repeat("Vec<", deep) + "u8" + repeat(">", deep) + ");",
      "struct S(" + repeat("[", deep) + "u8" + repeat("]", deep) + ");",
      "struct S<T: " + repeat("(", deep) + "Tr" + repeat(")", deep) + ">;",
      "struct S(" + repeat("<", deep) + "T" + repeat(" as Tr>::A", deep) + ");",
      "struct S(" + repeat("Tr<A: ", deep) + "X" + repeat(">", deep) + ");",
  };
  for (const std::string& source : too_deep) {
    // Cut to 40 characters because the sources are very long and differ at their start.
    SCOPED_TRACE(source.substr(0, 40));
    TokenStream ts = testing::tokens(source);
    Result<ParsedDecl> decl = parse_derive_input(ts);
    ASSERT_FALSE(decl.ok());
    EXPECT_EQ(decl.error().message(), "nesting too deep");
  }
  // The offending group is named: the parenthesis one past the limit.
  LexedSource source = testing::lex_ok(too_deep[0]);
  // Parses the first row again from a lexed source, which the loop did not keep, so that the span
  // can be located.
  Result<ParsedDecl> decl = parse_derive_input(source.tokens);
  ASSERT_FALSE(decl.ok());
  // `struct S(` takes nine columns, so the first nested parenthesis is in column 10 and the n-th
  // in column 9 + n. Column 10 + kMaxNesting is therefore parenthesis number kMaxNesting + 1.
  EXPECT_EQ(locate(source, decl.error().entries()[0].start_span).begin.column, 10u + kMaxNesting);

  // Exactly at the limit: the innermost `u8` is the last type allowed.
  const int fits = static_cast<int>(kMaxNesting) - 1;
  for (const std::string& source : {"struct S(" + repeat("(", fits) + "u8" + repeat(")", fits) + ");",
                                    "struct S(" + repeat("Vec<", fits) + "u8" + repeat(">", fits) + ");"}) {
    TokenStream ts = testing::tokens(source);
    Result<ParsedDecl> decl = parse_derive_input(ts);
    EXPECT_TRUE(decl.ok()) << decl.error().message();
  }
}

TEST(Parser, WideInputsAreIteratedNotNested) {
  std::string fields;
  // Each field has a list of bounds as well, so neither fields nor bounds may add to the depth as
  // they are read. The input has far more of them than the nesting limit allows levels.
  for (int i = 0; i < 20000; ++i) fields += "a" + std::to_string(i) + ": u8 + Send + Sync,";
  TokenStream ts = testing::tokens("struct S { " + fields + " }");
  Result<ParsedDecl> decl = parse_derive_input(ts);
  ASSERT_TRUE(decl.ok()) << decl.error().message();
  EXPECT_EQ(decl->fields.fields.size(), 20000u);
}

TEST(Parser, SurvivesEveryPrefixAndSingleTokenDeletion) {
  const char* sources[] = {
      "#[error(\"{x}\")] pub(crate) enum E<'a, T: Tr<'a> + ?Sized, const N: usize = { 3 }> where T: Fn(&'a u8) -> "
      "<T as Tr>::A, { A { #[source] x: &'a mut [u8; N] }, B(pub dyn for<'b> Fn(&'b u8) + Send, fn(u8, ...) -> !) = 3, }",
      "struct S<T = Vec<u8>>(impl Tr<Item = u8, N = 3, Assoc: Copy>, *const (), m!(x), _, (A,)) where T: 'static;",
  };
  for (const char* text : sources) {
    // The results of the parses below are thrown away. Damaged input may be accepted or refused;
    // what fails the test is a crash or a parse that does not end.
    TokenStream full = testing::tokens(text);
    // Every prefix that ends between top-level trees.
    for (uint32_t cut = 0; cut <= full.size(); cut = cut < full.size() ? next_tree(full, cut) : cut + 1) {
      // `cut` moves a whole tree at a time, so no group is sliced. The last round has cut equal to
      // full.size() and parses the entire input, after which cut + 1 ends the loop.
      TokenStream prefix;
      prefix.append(full, {0, cut});
      (void)parse_derive_input(prefix);
    }
    // Every copy with one leaf token dropped (enclosing group lengths adjusted).
    for (size_t skip = 0; skip < full.size(); ++skip) {
      // Dropping a group token alone would leave its content without an owner, so just leaves are
      // removed.
      if (full[skip].is_group()) continue;
      TokenStream copy;
      // Two stacks kept in step: `open` holds the groups being built in the copy, and `ends` holds
      // the index in `full` where each of them stops.
      std::vector<size_t> open;
      std::vector<uint32_t> ends;
      for (uint32_t i = 0; i < full.size(); ++i) {
        // A loop, because several groups can end at the same index, as in `((x))`. It runs before
        // token i is added, since that token already lies outside those groups.
        while (!ends.empty() && ends.back() <= i) {
          copy.close_group(open.back());
          open.pop_back();
          ends.pop_back();
        }
        if (i == skip) continue;
        if (full[i].is_group()) {
          // The group is opened anew instead of being copied, so that closing it gives it the
          // length of what the copy really holds, one less where a token inside was dropped.
          open.push_back(copy.open_group(full[i].delimiter, full[i].span, full[i].open_span, full[i].close_span));
          ends.push_back(next_tree(full, i));
        } else {
          copy.push(full[i]);
        }
      }
      // Closes the groups that reach the end of the input, which no index in the loop lies behind.
      // The body of the enum in the first source is one.
      while (!open.empty()) {
        copy.close_group(open.back());
        open.pop_back();
      }
      (void)parse_derive_input(copy);
    }
  }
}

TEST(Parser, RejectsMalformedGroupLengths) {
  TokenStream ts = testing::tokens("struct S(u8);");
  // Token 2 is the parenthesis, after `struct` and `S`. The stream has five tokens, so a length of
  // 50 reaches past its end and must be noticed before it is followed.
  ts[2].group_len = 50;
  Result<ParsedDecl> decl = parse_derive_input(ts);
  ASSERT_FALSE(decl.ok());
}

// ---------------------------------------------------------------------------
// The smaller entry points

TEST(ParseExprPath, ReadsExpressionPaths) {
  // Arguments need `::` before `<` in an expression, which is why the path in `a < b` ends after
  // `a`.
  const std::vector<std::pair<const char*, const char*>> cases = {
      // source, what remains after the path
      {"a::b", ""},
      {"::a::b(x)", "(x)"},
      {"a::<T, U>::b", ""},
      {"Vec::<Vec<u8>>::new()", "()"},
      {"<T as Tr<u8>>::f::<X>", ""},
      {"<T>::f", ""},
      {"self::x", ""},
      {"a < b", "< b"},  // no `::`: a comparison, not arguments
      {"a.b", ". b"},
  };
  for (const auto& [source, rest] : cases) {
    SCOPED_TRACE(source);
    TokenStream ts = testing::tokens(source);
    Cursor cursor(ts);
    TypeTree tree;
    Status path = parse_expr_path(cursor, tree);
    ASSERT_TRUE(path.ok()) << path.error().message();
    EXPECT_EQ(to_text(ts, cursor.rest()), canon(rest));
    ASSERT_FALSE(tree.nodes.empty());
    EXPECT_EQ(tree.nodes[0].kind, Type::Kind::Path);
    // The path's range ends at the cursor, so the remaining tokens begin directly behind it.
    EXPECT_EQ(tree.nodes[0].range.end, cursor.pos());
  }
  TokenStream ts = testing::tokens("<T as Tr>::f::<X>");
  Cursor cursor(ts);
  TypeTree tree;
  ASSERT_TRUE(parse_expr_path(cursor, tree).ok());
  // The segments are `Tr` and `f`. `T` is the self type and is not counted, so index 1 below is
  // `f` with its turbofish arguments.
  ASSERT_EQ(segments(first_node(tree)).size(), 2u);
  EXPECT_EQ(segments(tree.nodes[0])[1].args_kind, PathSegment::Args::AngleBracketed);

  for (const char* bad : {"", "1", "a::", "a::<T", "fn", "_", "<T as>::f"}) {
    SCOPED_TRACE(bad);
    TokenStream bad_ts = testing::tokens(bad);
    Cursor bad_cursor(bad_ts);
    // The overload without a tree is enough here, since just the failure matters.
    EXPECT_FALSE(parse_expr_path(bad_cursor).ok());
  }
}

TEST(ParseAngleArguments, TurbofishOrPlain) {
  TokenStream ts = testing::tokens("::<'a, T, 3, Item = u8> rest");
  Cursor cursor(ts);
  TypeTree tree;
  // With the flag set, the list must begin with `::`; with false, as further down, it begins at
  // `<`.
  Status parsed = parse_angle_arguments(cursor, true, tree);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message();
  // The list is stored as a segment node at the root, which lets arguments() read it like the
  // arguments in a path.
  ASSERT_EQ(first_node(tree).kind, TypeNode::Kind::Segment);
  TypeChildren args = arguments(tree.nodes[0]);
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0].kind, GenericArgument::Kind::Lifetime);
  // A type argument reports the kind of the type itself, so `T` appears as a path.
  EXPECT_EQ(args[1].kind, GenericArgument::Kind::Path);
  EXPECT_EQ(args[2].kind, GenericArgument::Kind::Const);
  EXPECT_EQ(args[3].kind, GenericArgument::Kind::AssocType);
  EXPECT_EQ(to_text(ts, args[3].range), canon("Item = u8"));
  EXPECT_TRUE(ts[args[3].ident].is_ident("Item"));
  EXPECT_EQ(tree.nodes[0].descendants + 1, tree.nodes.size());
  EXPECT_TRUE(cursor.peek_ident("rest"));

  TokenStream plain = testing::tokens("<T>");
  Cursor plain_cursor(plain);
  EXPECT_TRUE(parse_angle_arguments(plain_cursor, false).ok());
  EXPECT_TRUE(plain_cursor.eof());

  // The rows fail at successive points: the `::`, the opening `<`, the closing `>`, and the first
  // argument.
  for (auto [source, turbofish, message] :
       {std::tuple{"<T>", true, "expected `::`"}, std::tuple{":: T", true, "expected `<`"},
        std::tuple{"::<T", true, "expected `,` or `>`"}, std::tuple{"::<,>", true, "expected type"}}) {
    SCOPED_TRACE(source);
    TokenStream bad = testing::tokens(source);
    Cursor bad_cursor(bad);
    Status result = parse_angle_arguments(bad_cursor, turbofish);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), message);
  }
}

TEST(ParseVisibility, ReadsAllFormsAndStopsBeforeTheRest) {
  // A parenthesis after `pub` belongs to the visibility just for the restriction forms. `pub(x)`
  // and `pub (crate::A)` stop after `pub`, leaving the group to be read as a type.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"x", ""},
      {"pub x", "pub"},
      {"pub(crate) x", "pub(crate)"},
      {"pub(self) x", "pub(self)"},
      {"pub(super) x", "pub(super)"},
      {"pub(in ::a::b) x", "pub(in ::a::b)"},
      {"pub(x) y", "pub"},
      {"pub (crate::A)", "pub"},
      {"crate x", "crate"},
      {"crate::x", ""},
  };
  for (const auto& [source, vis] : cases) {
    SCOPED_TRACE(source);
    TokenStream ts = testing::tokens(source);
    Cursor cursor(ts);
    TokenRange range;
    Status parsed = parse_visibility(cursor, range);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
    EXPECT_EQ(to_text(ts, range), canon(vis));
    // Holds for an absent visibility too: before `x` the range is empty and the cursor has not
    // moved.
    EXPECT_EQ(range.end, cursor.pos());
  }
}

TEST(Keywords, StrictAndReservedKeywordsOnly) {
  // Letter case counts: `Self` is in this list, while `Fn` is among the words refused below.
  for (const char* word : {"as",     "async",    "await",   "dyn",   "fn",   "self",  "Self",  "crate",    "super",
                           "try",    "abstract", "become",  "box",   "do",   "final", "macro", "override", "priv",
                           "typeof", "unsized",  "virtual", "yield", "true", "false", "where", "static"}) {
    EXPECT_TRUE(is_keyword(word)) << word;
  }
  // Names that share a keyword's first letters or length.
  for (const char* word :
       {"union", "default", "macro_rules", "auto", "r#fn",  "Fn",    "_",      "raw", "",       "a",
        "selfs", "sel",     "self_",       "Selt", "usize", "count", "source", "asz", "yields", "abstracts"}) {
    EXPECT_FALSE(is_keyword(word)) << word;
  }
}

TEST(LifetimeText, NamesTheLifetimeAtItsTick) {
  // The tick and the name are separate tokens: `&` is 0, the first tick 1, `static` 2, the second
  // tick 3 and `a` 4. Index 4 is thus a name without its tick.
  TokenStream ts = testing::tokens("&'static 'a x");
  EXPECT_EQ(lifetime_text(ts, 1), "'static");
  EXPECT_EQ(lifetime_text(ts, 3), "'a");
  EXPECT_EQ(lifetime_text(ts, 4), "'");   // not a tick
  EXPECT_EQ(lifetime_text(ts, 99), "'");  // out of range
}

}  // namespace
}  // namespace quarvel
