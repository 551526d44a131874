// Parser for derive inputs, generics, where-clauses, types and paths.
#pragma once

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

// Parses one type at the cursor. With `allow_plus` false a trait object
// without `dyn` stops before `+` (the type of a cast or return).
Result<Type> parse_type(Cursor& c, bool allow_plus = true);

// Parses a path in expression position: `a::b`, `::a`, `a::<T>::b`,
// `<T as Tr>::f`; generic arguments need `::<`.
Result<Path> parse_expr_path(Cursor& c);

// Parses `::<...>` (or `<...>` when `turbofish` is false) as generic arguments.
Result<std::vector<GenericArgument>> parse_angle_arguments(Cursor& c, bool turbofish);

// Parses a visibility (possibly empty); returns its range.
Result<TokenRange> parse_visibility(Cursor& c);

// The text of a lifetime whose `'` is at index `tick` (for example "'a").
std::string lifetime_text(const TokenStream& ts, uint32_t tick);

// True for identifiers that are strict or reserved keywords of the language.
bool is_keyword(std::string_view ident);

}  // namespace quarvel
