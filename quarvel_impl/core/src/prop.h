// Field roles: which field is the source, the From field, the backtrace.
#pragma once

#include <vector>

#include "ast.h"

namespace quarvel {

const Field* from_field(const std::vector<Field>& fields);
const Field* source_field(const std::vector<Field>& fields);
const Field* backtrace_field(const std::vector<Field>& fields);
// The backtrace field unless it is the From field itself.
const Field* distinct_backtrace_field(const Field* backtrace, const Field* from);

// True for a path type whose last segment is a plain `Backtrace`.
bool type_is_backtrace(const TokenStream& ts, const Type& written);

}  // namespace quarvel
