// Helper attributes: `#[error(...)]`, `#[source]`, `#[from]`, `#[backtrace]`,
// and the tokens of display arguments.
#pragma once

#include <cstdint>

#include "compile_error.h"
#include "containers.h"
#include "syntax/cursor.h"
#include "syntax/tree.h"

namespace quarvel {

// A formatting trait asked for by a placeholder; declaration order is the sort order.
enum class Trait : uint8_t { Debug, Display, Octal, LowerHex, UpperHex, Pointer, Binary, LowerExp, UpperExp };

// One `#[error(transparent)]`.
struct TransparentAttr {
  const Attribute* attribute = nullptr;
  Span keyword_span;
};

// One `#[error("format", args...)]`.
struct Display {
  const Attribute* attribute = nullptr;
  Token format;      // the string literal token
  TokenStream args;  // everything after the literal, shorthands rewritten
  bool needs_format_args = false;
  bool uses_as_display = false;
  Vector<uint32_t> bound_uses;  // field uses (see field_use), sorted, no duplicates
};

// A field's use by a format string: the field's position and the trait it is
// formatted with, in one number (positions stay below 2^28, as input tokens
// do), so that uses sort by position, then trait. A list of plain numbers
// costs the core no container code of its own.
inline uint32_t field_use(uint32_t position, Trait trait) { return position << 4 | static_cast<uint32_t>(trait); }
inline uint32_t use_position(uint32_t use) { return use >> 4; }
inline Trait use_trait(uint32_t use) { return static_cast<Trait>(use & 0xF); }

// The recognised helper attributes of one attribute list.
struct Attrs {
  Optional<Display> display;
  const Attribute* source = nullptr;
  const Attribute* backtrace = nullptr;
  const Attribute* from = nullptr;
  Optional<TransparentAttr> transparent;

  // The display's format literal span, else the transparent keyword span,
  // else `fallback`.
  Span span_or(Span fallback) const;
};

// Reads one attribute list in order into `attrs`; the first malformed
// attribute fails.
Status get(const TokenStream& ts, const Items<Attribute>& attributes, Attrs& attrs);

// Parses the arguments of one `#[error(...)]` into `attrs`.
Status parse_error_attribute(Attrs& attrs, const TokenStream& ts, const Attribute& attribute);

// Appends a copy of display argument tokens to `out`, rewriting `.name` and
// `.0` shorthands into the local bindings `name` and `_0`.
Status parse_token_expr(Cursor input, bool begin_expr, TokenStream& out);

// An error spanning one whole attribute, from its `#` to its bracket group,
// as the slot a failed Status or Result holds.
ErrorSlot spanning_attribute(const TokenStream& ts, const Attribute& attr, const char* message);

// Appends `::core::write!(__formatter, #format #args)` or
// `__formatter.write_str(#format)`.
void display_to_tokens(const Display& display, TokenStream& out);

// Appends `::core::fmt::#name`.
void trait_to_tokens(Trait t, TokenStream& out);

}  // namespace quarvel
