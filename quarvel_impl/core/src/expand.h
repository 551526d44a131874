// Expansion: the driver stages, the fallback for rejected declarations, and
// the generators for structs and enums with their shared helpers.
#pragma once

#include <optional>
#include <vector>

#include "ast.h"
#include "compile_error.h"
#include "generics.h"
#include "syntax/tree.h"

namespace quarvel {

// The output for one parsed declaration, successful or not.
TokenStream derive(const ParsedDecl& node);
Result<TokenStream> try_expand(const ParsedDecl& node);

// Compile errors followed by placeholder `Error` and `Display` impls.
TokenStream fallback(const ParsedDecl& node, const CompileError& error);

TokenStream impl_struct(const Struct& input);
TokenStream impl_enum(const Enum& input);

// Helpers shared by the generators.
const Type* type_parameter_of_option(const TokenStream& ts, const Type& ty);
bool type_is_option(const TokenStream& ts, const Type& ty);
TokenStream unoptional_type(const TokenStream& ts, const Type& ty);
TokenStream use_as_display(bool uses_as_display);
TokenStream fields_pat(const std::vector<Field>& fields);
TokenStream from_initializer(const Field& from_field, const Field* backtrace_field);

// Small token conversions used by both generators.
TokenStream member_tokens(const Member& member);
TokenStream field_type_tokens(const Field& field);
TokenStream trait_tokens(Trait t);
TokenStream ident_tokens(const Token& ident);
bool field_is_option(const Field& field);
// Inserts `Self: Debug + Display`, which the `Error` impl of a generic type needs.
void insert_self_bounds(InferredBounds& error_bounds);

}  // namespace quarvel
