// Validation: every unsupported combination of helper attributes is
// rejected before code is generated. Entry points are the `validate`
// methods of the model records (ast.h).
#pragma once

#include <vector>

#include "ast.h"

namespace quarvel {

// `ts` is the stream the attributes index into (for their spans).
Status check_non_field_attrs(const TokenStream& ts, const Attrs& attrs);
Status check_field_attrs(const std::vector<Field>& fields);
bool same_member(const Field& a, const Field& b);
bool contains_non_static_lifetime(const TokenStream& ts, const Type& ty);

}  // namespace quarvel
