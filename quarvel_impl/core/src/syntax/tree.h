// Syntax tree of a derive input. Every node records the range of its tokens
// in the stream it was parsed from, so errors and generated code can point at
// (and copy) exactly the user's tokens.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "syntax/token.h"

namespace quarvel {

// An outer attribute `#[path ...]`. When the bracket holds a single invisible
// group (a `$m:meta` fragment), path and arguments are read inside it.
struct Attribute {
  enum class Style : uint8_t { Path, List, NameValue };
  TokenRange range;      // `#` and the bracket group
  uint32_t pound = 0;    // index of `#`
  uint32_t bracket = 0;  // index of the `[...]` group
  TokenRange path;       // the path tokens
  Style style = Style::Path;
  uint32_t list = 0;  // List: index of the delimited group after the path
  uint32_t eq = 0;    // NameValue: index of `=`
  TokenRange value;   // NameValue: the tokens after `=`
};

struct Type;

// One generic argument of a path segment.
struct GenericArgument {
  enum class Kind : uint8_t { Lifetime, Type, Const, AssocType, AssocConst, Constraint };
  Kind kind = Kind::Type;
  TokenRange range;
  // Type: the argument. AssocType: the bound type after `=`.
  std::vector<Type> type;
  uint32_t lifetime = 0;  // Lifetime: index of the `'` punct
  uint32_t name = 0;      // AssocType / AssocConst / Constraint: the identifier
};

struct PathSegment {
  enum class Args : uint8_t { None, AngleBracketed, Parenthesized };
  TokenRange range;
  uint32_t ident = 0;  // index of the identifier (`self`, `Self`, `super`, `crate` included)
  Args args_kind = Args::None;
  std::vector<GenericArgument> args;  // AngleBracketed only
  std::vector<Type> inputs;           // Parenthesized: `(A, B)`
  std::vector<Type> output;           // Parenthesized: `-> C`, zero or one
};

struct Path {
  TokenRange range;
  bool leading_colon = false;
  std::vector<PathSegment> segments;
};

// The `<X as Tr>` part of a qualified path `<X as Tr>::Name`.
struct QSelf {
  TokenRange range;
  std::vector<Type> self_type;  // exactly one
  // Number of leading segments of the type's path that form the trait `Tr`
  // (0 for `<X>::Name`).
  uint32_t position = 0;
};

struct Type {
  enum class Kind : uint8_t {
    Path,         // `T`, `a::B<C>`, `<X as Tr>::Y`
    Reference,    // `&'a mut T`
    Ptr,          // `*const T`, `*mut T`
    Slice,        // `[T]`
    Array,        // `[T; N]`
    Tuple,        // `()`, `(A,)`, `(A, B)`
    BareFn,       // `unsafe extern "C" fn(A) -> B`, `for<'a> fn(&'a T)`
    TraitObject,  // `dyn A + B`, or `A + B` without `dyn`
    ImplTrait,    // `impl A + B`
    Never,        // `!`
    Infer,        // `_`
    Macro,        // `m!(...)`
    Paren,        // `(T)`
    Group,        // an invisible group around a type (`$t:ty`)
  };
  Kind kind = Kind::Path;
  TokenRange range;
  // Path: optional qualified self, and the path.
  std::vector<QSelf> qself;  // zero or one
  Path path;
  // Reference: index of the lifetime's `'` punct, when written.
  std::optional<uint32_t> lifetime;
  bool mutability = false;  // Reference `mut`, Ptr `mut`
  // Reference, Ptr, Slice, Array, Paren, Group: the element type (one).
  // Tuple: the element types.
  std::vector<Type> elems;
  TokenRange array_len;  // Array: the length expression
  // BareFn: the argument types (a variadic `...` has none) and the return
  // type after `->`, zero or one.
  std::vector<Type> inputs;
  std::vector<Type> output;
};

// The type inside the invisible groups around `ty` (a `$t:ty` fragment of a
// macro reaches the derive as one), or `ty` itself. Type queries look through
// them, so a type passed in by a macro behaves like the same type written out.
inline const Type& without_groups(const Type& ty) {
  const Type* inner = &ty;
  while (inner->kind == Type::Kind::Group && !inner->elems.empty()) inner = &inner->elems.front();
  return *inner;
}

// A generic parameter as written.
struct GenericParam {
  enum class Kind : uint8_t { Lifetime, Type, Const };
  Kind kind = Kind::Type;
  TokenRange range;        // the whole parameter, attributes and default included
  TokenRange attrs;        // its outer attributes
  uint32_t name = 0;       // Lifetime: index of `'`; Type/Const: the identifier
  TokenRange declaration;  // attributes through bounds (or const type), without the default
  TokenRange bounds;       // the tokens after `:`, possibly empty
  bool has_default = false;
  TokenRange default_value;  // the tokens after `=`
};

struct WhereClause {
  bool present = false;
  uint32_t where_token = 0;            // index of the `where` keyword
  TokenRange range;                    // `where` through the last predicate and comma
  std::vector<TokenRange> predicates;  // each without its separating comma
  bool trailing_comma = false;
};

struct Generics {
  bool has_params_list = false;  // `<...>` was written
  uint32_t lt = 0;               // index of `<`
  uint32_t gt = 0;               // index of `>`
  std::vector<GenericParam> params;
  WhereClause where_clause;
};

struct FieldDecl {
  TokenRange range;  // attributes through the type
  std::vector<Attribute> attrs;
  TokenRange vis;
  std::optional<uint32_t> ident;  // named fields: the identifier
  Type ty;
};

struct Fields {
  enum class Kind : uint8_t { Named, Unnamed, Unit };
  Kind kind = Kind::Unit;
  uint32_t group = 0;  // Named / Unnamed: the brace or parenthesis group
  std::vector<FieldDecl> fields;
};

struct VariantDecl {
  TokenRange range;  // attributes through the fields or discriminant
  std::vector<Attribute> attrs;
  uint32_t ident = 0;
  Fields fields;
  TokenRange discriminant;  // the expression after `=`, when written
};

// The annotated declaration handed to the derive.
struct ParsedDecl {
  enum class Body : uint8_t { Struct, Enum, Union };
  const TokenStream* tokens = nullptr;
  TokenRange range;  // the whole declaration
  std::vector<Attribute> attrs;
  TokenRange vis;
  uint32_t keyword = 0;  // `struct`, `enum` or `union`
  uint32_t ident = 0;
  Generics generics;
  Body body = Body::Struct;
  Fields fields;                      // struct and union bodies
  std::vector<VariantDecl> variants;  // enum bodies
};

}  // namespace quarvel
