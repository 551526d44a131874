// Parser for derive inputs, generics, where-clauses, types and paths.
#pragma once

#include <string>
#include <string_view>

#include "compile_error.h"
#include "syntax/cursor.h"
#include "syntax/tree.h"

namespace quarvel {

// How deep types, paths and groups may nest before the parser answers with
// an error instead of recursing further.
inline constexpr unsigned kMaxNesting = 256;

// Parses the whole stream as one struct, enum or union declaration.
Result<ParsedDecl> parse_derive_input(const TokenStream& ts);

// Parses one type at the cursor, appending its nodes to `tree`: the type is
// the first node appended. With `allow_plus` false a trait object without
// `dyn` stops before `+` (the type of a cast or return).
Status parse_type(Cursor& c, bool allow_plus, TypeTree& tree);
// The same where only the type's tokens matter.
Status parse_type(Cursor& c, bool allow_plus = true);

// Parses a path in expression position: `a::b`, `::a`, `a::<T>::b`,
// `<T as Tr>::f`; generic arguments need `::<`. Its nodes are appended to
// `tree`: the path is the first node appended, a Path node.
Status parse_expr_path(Cursor& c, TypeTree& tree);
Status parse_expr_path(Cursor& c);

// Parses `::<...>` (or `<...>` when `turbofish` is false) as generic
// arguments: appends a Segment node to `tree` whose children they are.
Status parse_angle_arguments(Cursor& c, bool turbofish, TypeTree& tree);
Status parse_angle_arguments(Cursor& c, bool turbofish);

// Parses a visibility (possibly empty) into its range.
Status parse_visibility(Cursor& c, TokenRange& out);

// The text of a lifetime whose `'` is at index `tick` (for example "'a").
std::string lifetime_text(const TokenStream& ts, uint32_t tick);

// True for identifiers that are strict or reserved keywords of the language.
bool is_keyword(std::string_view ident);

}  // namespace quarvel
