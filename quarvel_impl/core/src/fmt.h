// Display format strings: field shorthands and explicit named arguments.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "syntax/cursor.h"

namespace quarvel {

// Rewrites `{name}` and `{0}` placeholders into named arguments bound to the
// field locals, and fills in the display's derived fields. Never fails.
void expand_shorthand(Display& display, const std::vector<Field>& fields);

// Takes the run of ASCII digits at the front of `remaining`.
std::string_view take_int(std::string_view& remaining);
// Takes `r#` (if present) and the run of identifier characters (XID_Continue,
// as in Rust identifiers).
std::string_view take_ident(std::string_view& remaining);

// The names that display arguments bind explicitly (`name = value`).
struct FmtArguments {
  std::set<std::string> named;
};

Result<FmtArguments> explicit_named_args(Cursor& input);
Result<FmtArguments> try_explicit_named_args(Cursor& input);
Result<FmtArguments> fallback_explicit_named_args(Cursor& input);
// Our syntax layer has no full expression parser.
constexpr bool expr_parser_is_full() { return false; }

}  // namespace quarvel
