// Validation: every unsupported combination of helper attributes is
// rejected before code is generated. Entry points are the `validate`
// methods of the model records (ast.h).
#pragma once

#include <cstdint>

#include "ast.h"
#include "containers.h"

namespace quarvel {

// `ts` is the stream the attributes index into (for their spans).
Status check_non_field_attrs(const TokenStream& ts, const Attrs& attrs);
Status check_field_attrs(const Vector<Field>& fields);
bool same_member(const Field& a, const Field& b);
// `depth` counts the type arguments passed through on the way to `written`.
bool contains_non_static_lifetime(const TokenStream& ts, const Type& written, unsigned depth = 0);

// The variants with a `From` field whose `From` impl stays sound when the
// enum is rejected for something else: each passes every rule of its own,
// and converts from a type that no earlier one of them converts from. The
// fallback emits their impls, so that `?` into the enum keeps compiling.
// Gives their indices in `input.variants`, in order.
Vector<uint32_t> variants_with_sound_from(const Enum& input);

}  // namespace quarvel
