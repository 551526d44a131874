// Display format strings: field shorthands and explicit named arguments.
#pragma once

#include "containers.h"

#include "ast.h"
#include "string_set.h"
#include "syntax/cursor.h"

namespace quarvel {

// Rewrites `{name}` and `{0}` placeholders into named arguments bound to the
// field locals, and fills in the display's derived fields. Never fails.
void expand_shorthand(Display& display, const Vector<Field>& fields);

// Takes the run of ASCII digits at the front of `remaining`.
StringView take_int(StringView& remaining);
// Takes `r#` (if present) and the run of identifier characters (XID_Continue,
// as in Rust identifiers).
StringView take_ident(StringView& remaining);

// The names that display arguments bind explicitly (`name = value`).
struct FmtArguments {
  StringSet named;
};

// Finds them by walking the arguments one by one, and when that fails by a
// search of the top-level tokens; consumes every token and never fails.
FmtArguments explicit_named_args(Cursor& input);
// The walk: each argument skipped by the expression scanner. Adds the names
// to `found`; an error when the arguments are not `, expression` items.
Status try_explicit_named_args(Cursor& input, FmtArguments& found);
// The search: every `, name =` at the top level.
FmtArguments fallback_explicit_named_args(Cursor& input);
// Our syntax layer has no full expression parser.
constexpr bool expr_parser_is_full() { return false; }

}  // namespace quarvel
