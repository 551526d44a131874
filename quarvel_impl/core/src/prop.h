// Field roles: which field is the source, the From field, the backtrace.
#pragma once

#include "containers.h"

#include "ast.h"

namespace quarvel {

// The field marked `#[from]` or `#[source]`, else one named exactly `source`.
const Field* source_field(const Vector<Field>& fields);

// True for a path type whose last segment is a plain `Backtrace`.
bool type_is_backtrace(const TokenStream& ts, const Type& written);

}  // namespace quarvel
