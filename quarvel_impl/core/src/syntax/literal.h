// Reading and writing the source text of Rust literals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "containers.h"

namespace quarvel {

// The source text of a plain string literal with the given value: quoted,
// with `"`, `\` and every control or non-printable character escaped, so
// that the compiler always accepts the text.
String string_literal(StringView value);

// True when `text` is `"..."` with only bytes that string_literal writes as
// themselves between the quotes (printable ASCII other than `"` and `\`):
// its value is then the text between the quotes, and string_literal of that
// value gives `text` back.
bool is_plain_string_literal(StringView text);

// Appends the value of a string literal (`"..."` or `r#"..."#`, with an
// optional suffix), escapes resolved, to `value`; false for any other literal
// (byte, C string, character, number) or malformed text. A plain result: an
// optional string would cost the core its code for these few uses.
bool string_literal_value(StringView text, String& value);

// An integer literal split into its value and suffix.
struct IntLiteral {
  // The value, when it fits 64 bits.
  Optional<uint64_t> value;
  String suffix;  // "" when unsuffixed
};

// Reads an integer literal (`12`, `1_000`, `0x1F`, `0o7`, `0b1`, with an
// optional suffix such as `u8`) into `result`, a fresh record; false when the
// text is not one.
bool int_literal(StringView text, IntLiteral& result);

// True when the text is a floating-point literal (`1.5`, `1e5`, `1.0f32`).
bool is_float_literal(StringView text);

// The text of an unsuffixed decimal integer literal.
String unsuffixed_int(uint64_t value);

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// One code point decoded from UTF-8 text.
struct Utf8Char {
  uint32_t code = 0;
  uint32_t length = 0;  // bytes used; 0 for no character
};

// Decodes the code point starting at byte `pos`; a length of 0 when the
// bytes there are not well-formed UTF-8 (overlong forms, surrogates,
// truncation) or `pos` is past the end.
Utf8Char decode_utf8(StringView text, size_t pos);

// Identifier characters as the core reads them: ASCII letters, digits and
// `_`, and every non-ASCII code point except Unicode white space.
bool is_ident_start(uint32_t code);
bool is_ident_continue(uint32_t code);
bool is_unicode_whitespace(uint32_t code);

}  // namespace quarvel
