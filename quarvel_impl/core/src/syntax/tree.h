// Syntax tree of a derive input. Every node records the range of its tokens
// in the stream it was parsed from, so errors and generated code can point at
// (and copy) exactly the user's tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>

#include "syntax/token.h"

namespace quarvel {

// Where a list of records lies: `size` of room for `capacity`.
struct ItemStorage {
  void* data = nullptr;
  uint32_t size = 0;
  uint32_t capacity = 0;
};

// The heap blocks that hold the record lists of one declaration, all freed
// with it. A list that outgrows its block moves to a larger one and leaves
// the old block to be freed at the end, so records never need to be moved
// one by one and one growth routine serves every kind of record.
class Arena {
 public:
  Arena() = default;
  Arena(Arena&& other) noexcept : blocks_(other.blocks_) { other.blocks_ = nullptr; }
  Arena& operator=(Arena&& other) noexcept;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { release(); }

  // Room for one more record of `size` bytes at the end of `list`, which
  // moves to a larger block when it is full.
  void* append(ItemStorage& list, size_t size);

 private:
  void release();

  void* blocks_ = nullptr;  // the most recent block; each begins with the link to the one before
};

// A list of plain records whose storage lies in an Arena. Reads like a const
// std::vector; only the parser appends.
template <class T>
class Items {
  static_assert(std::is_trivially_copyable_v<T>, "records are moved as bytes");

 public:
  const T* begin() const { return static_cast<const T*>(storage_.data); }
  const T* end() const { return begin() + storage_.size; }
  T* begin() { return static_cast<T*>(storage_.data); }
  T* end() { return begin() + storage_.size; }
  size_t size() const { return storage_.size; }
  bool empty() const { return storage_.size == 0; }
  const T& operator[](size_t i) const { return begin()[i]; }
  T& operator[](size_t i) { return begin()[i]; }
  const T& front() const { return begin()[0]; }
  const T& back() const { return begin()[storage_.size - 1]; }

  // Appends a default record, growing inside `arena`, and returns it.
  T& push(Arena& arena) { return *new (arena.append(storage_, sizeof(T))) T(); }
  // Drops the records from index `size` on.
  void truncate(size_t size) {
    if (size < storage_.size) storage_.size = static_cast<uint32_t>(size);
  }

 private:
  ItemStorage storage_;
};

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

// One node of a type tree: a type, a segment of a path, or a generic argument
// of a segment. The nodes of all the types of one declaration lie in one
// list, each node right before its children (and theirs), so a node reaches
// its children without any other handle: the first child follows it, and each
// next child follows the previous one's subtree. Plain data: the nodes are
// copied, grown and destroyed as bytes.
struct TypeNode {
  enum class Kind : uint8_t {
    // Types.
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
    // One segment of a path.
    Segment,
    // Generic arguments other than a type (a type argument is the type's node).
    Lifetime,    // `'a`
    Const,       // `3`, `-1`, `{ N + 1 }`, `true`, an `$e:expr` fragment
    AssocType,   // `Item = T`
    AssocConst,  // `N = 3`
    Constraint,  // `Item: Bounds`
  };
  enum class Args : uint8_t { None, AngleBracketed, Parenthesized };

  Kind kind = Kind::Path;
  Args args_kind = Args::None;  // Segment: which arguments follow the identifier
  bool leading_colon = false;   // Path: written with a leading `::`
  bool has_qself = false;       // Path: the first child is the `X` of `<X as Tr>::`
  bool has_output = false;      // BareFn, parenthesized Segment: the last child is the type after `->`
  bool mutability = false;      // Reference `mut`, Ptr `mut`
  TokenRange range;
  // Segment: the identifier (`self`, `Self`, `super`, `crate` included).
  // AssocType, AssocConst, Constraint: the name before `=` or `:`.
  uint32_t ident = 0;
  // Reference: index of the lifetime's `'` punct, when written.
  // Lifetime: index of its `'` punct.
  std::optional<uint32_t> lifetime;
  // Path with qself: the `<X as Tr>` tokens, and how many of the segments
  // after `X` form the trait `Tr` (0 for `<X>::Name`).
  TokenRange qself_range;
  uint32_t qself_position = 0;
  TokenRange array_len;  // Array: the length expression
  // The children, in order:
  //   Path: the qualified self type when there is one, then the segments.
  //   Reference, Ptr, Slice, Array, Paren, Group: the element type.
  //   Tuple: the element types. BareFn: the argument types (a variadic `...`
  //   has none), then the return type.
  //   Segment: the generic arguments, or the parenthesized argument types and
  //   the return type (`Fn(A, B) -> C`).
  //   AssocType: the bound type.
  uint32_t children = 0;
  uint32_t descendants = 0;  // nodes after this one that belong to its subtree
};

using Type = TypeNode;
using PathSegment = TypeNode;
using GenericArgument = TypeNode;

inline bool is_type(const TypeNode& node) { return node.kind < TypeNode::Kind::Segment; }

// The node after `node`'s subtree: its next sibling, when it has one.
inline const TypeNode* after_subtree(const TypeNode* node) { return node + 1 + node->descendants; }

// A run of sibling nodes, in order.
class TypeChildren {
 public:
  class Iterator {
   public:
    Iterator(const TypeNode* node, uint32_t left) : node_(node), left_(left) {}
    const TypeNode& operator*() const { return *node_; }
    Iterator& operator++() {
      node_ = after_subtree(node_);
      --left_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return left_ != other.left_; }

   private:
    const TypeNode* node_;
    uint32_t left_;
  };

  TypeChildren(const TypeNode* first, uint32_t count) : first_(first), count_(count) {}
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  Iterator begin() const { return {first_, count_}; }
  Iterator end() const { return {first_, 0}; }
  // Sibling `i` (walks the siblings before it).
  const TypeNode& operator[](size_t i) const {
    const TypeNode* node = first_;
    for (; i > 0; --i) node = after_subtree(node);
    return *node;
  }
  const TypeNode& front() const { return *first_; }
  const TypeNode& back() const { return (*this)[count_ - 1]; }

 private:
  const TypeNode* first_;
  uint32_t count_;
};

// The nodes of types parsed on their own, and the storage they lie in.
struct TypeTree {
  Items<TypeNode> nodes;
  Arena arena;
};

inline TypeChildren children(const TypeNode& node) { return {&node + 1, node.children}; }

// The segments of a path type (after its qualified self type, if any).
inline TypeChildren segments(const Type& path) {
  if (!path.has_qself || path.children == 0) return children(path);
  return {after_subtree(&path + 1), path.children - 1};
}

// The generic arguments of an angle-bracketed segment.
inline TypeChildren arguments(const PathSegment& segment) { return children(segment); }

// The type inside the invisible groups around `ty` (a `$t:ty` fragment of a
// macro reaches the derive as one), or `ty` itself. Type queries look through
// them, so a type passed in by a macro behaves like the same type written out.
inline const Type& without_groups(const Type& ty) {
  const Type* inner = &ty;
  while (inner->kind == Type::Kind::Group && inner->children > 0) ++inner;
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
  uint32_t where_token = 0;      // index of the `where` keyword
  TokenRange range;              // `where` through the last predicate and comma
  Items<TokenRange> predicates;  // each without its separating comma
  bool trailing_comma = false;
};

struct Generics {
  bool has_params_list = false;  // `<...>` was written
  uint32_t lt = 0;               // index of `<`
  uint32_t gt = 0;               // index of `>`
  Items<GenericParam> params;
  WhereClause where_clause;
};

struct FieldDecl {
  TokenRange range;  // attributes through the type
  Items<Attribute> attrs;
  TokenRange vis;
  std::optional<uint32_t> ident;  // named fields: the identifier
  // The type: the node at `type_node` of the declaration's type nodes, which
  // `ty` points at once the whole declaration is parsed.
  uint32_t type_node = 0;
  const Type* ty = nullptr;
};

struct Fields {
  enum class Kind : uint8_t { Named, Unnamed, Unit };
  Kind kind = Kind::Unit;
  uint32_t group = 0;  // Named / Unnamed: the brace or parenthesis group
  Items<FieldDecl> fields;
};

struct VariantDecl {
  TokenRange range;  // attributes through the fields or discriminant
  Items<Attribute> attrs;
  uint32_t ident = 0;
  Fields fields;
  TokenRange discriminant;  // the expression after `=`, when written
};

// The annotated declaration handed to the derive. Its lists lie in its own
// arena and its fields point into its own type nodes, so it can be moved (the
// records stay where they are) but not copied.
struct ParsedDecl {
  enum class Body : uint8_t { Struct, Enum, Union };
  ParsedDecl() = default;
  ParsedDecl(ParsedDecl&&) = default;
  ParsedDecl& operator=(ParsedDecl&&) = default;
  ParsedDecl(const ParsedDecl&) = delete;
  ParsedDecl& operator=(const ParsedDecl&) = delete;

  const TokenStream* tokens = nullptr;
  TokenRange range;  // the whole declaration
  Items<Attribute> attrs;
  TokenRange vis;
  uint32_t keyword = 0;  // `struct`, `enum` or `union`
  uint32_t ident = 0;
  Generics generics;
  Body body = Body::Struct;
  Fields fields;                // struct and union bodies
  Items<VariantDecl> variants;  // enum bodies
  Items<TypeNode> type_nodes;   // the nodes of the fields' types
  Arena arena;                  // the storage of the lists above
};

}  // namespace quarvel
