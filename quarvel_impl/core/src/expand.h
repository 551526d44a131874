// Expansion: the driver stages, the fallback for rejected declarations, and
// the generators for structs and enums with their shared helpers.
#pragma once

#include "containers.h"

#include "ast.h"
#include "compile_error.h"
#include "generics.h"
#include "syntax/tree.h"

namespace quarvel {

// The output for one parsed declaration, successful or not.
TokenStream derive(const ParsedDecl& node);

// Compile errors followed by the placeholder `Error` impl, a placeholder
// `Display` impl where the full expansion would have written one, and, given
// the model of an enum that validation rejected, the `From` impls of its
// variants that stay sound (see variants_with_sound_from).
TokenStream fallback(const ParsedDecl& node, const CompileError& error, const Input* model = nullptr);

TokenStream impl_struct(const Struct& input);
// The `From` impl of a struct or of one enum variant.
struct FromImpl {
  const SplitGenerics& split;
  const Token& type_ident;
  const Token* variant_ident;  // null for a struct
  const Field& from;
  const Field* backtrace;  // a sibling of `from` that holds a backtrace
};
void from_impl(const FromImpl& impl, TokenStream& out);
TokenStream impl_enum(const Enum& input);
// The `From` impls of the variants of `input` at the given indices, as
// impl_enum writes them.
void enum_from_impls(const Enum& input, const Vector<uint32_t>& variants, TokenStream& out);

// Helpers shared by the generators. Each appends to `out`.
const Type* type_parameter_of_option(const TokenStream& ts, const Type& written);
void unoptional_type(const TokenStream& ts, const Type& ty, TokenStream& out);
void use_as_display(bool uses_as_display, TokenStream& out);
void fields_pat(const Vector<Field>& fields, TokenStream& out);
void from_initializer(const Field& from_field, const Field* backtrace_field, TokenStream& out);

// Small token conversions used by both generators.
TokenStream field_type_tokens(const Field& field);
TokenStream trait_tokens(Trait t);
bool field_is_option(const Field& field);
// Inserts `Self: Debug + Display`, which the `Error` impl of a generic type needs.
void insert_self_bounds(InferredBounds& error_bounds);
// Inserts the bound that the `source` method needs on a generic field type:
// the transparent field's `Error`, or the source field's `Error + 'static`.
void insert_source_bound(const Attrs& attrs, const Vector<Field>& fields, InferredBounds& error_bounds);
// Inserts `trait` for the field at `index` (if any) when its type is generic.
void insert_display_bound(const Vector<Field>& fields, uint32_t index, Trait trait, InferredBounds& display_bounds);

}  // namespace quarvel
