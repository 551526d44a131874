// A table-driven scanner that skips exactly one expression at token level.
#pragma once

#include "compile_error.h"
#include "syntax/cursor.h"

namespace quarvel {

// Consumes one expression; stops in front of the `,` that ends it or at the end.
Status scan_expr(Cursor& input);

}  // namespace quarvel
