// How generated code names a field, and the span it carries.
#pragma once

#include <cstdint>

#include "syntax/token.h"

namespace quarvel {

// A field's name, or its zero-based position for a tuple field.
struct Member {
  enum class Kind : uint8_t { Named, Unnamed };
  Kind kind = Kind::Named;
  Token ident;         // Named: a copy of the identifier, with its span
  uint32_t index = 0;  // Unnamed: the position
  Span span;           // Unnamed: the span chosen for the position

  bool is_named() const { return kind == Kind::Named; }
  // A name as an identifier, a position as an unsuffixed integer literal.
  void to_tokens(TokenStream& out) const;
};

// Names compare by text, positions by number; spans play no part.
bool operator==(const Member& a, const Member& b);

// The identifier's span for a name, the stored span for a position.
Span member_span(const Member& member);

// The local under which generated code binds a field: its name, or `_N` for
// a position, at the member's span. It resolves at the call site, as do its
// uses, so binding and uses see each other whichever macro the field's name
// or the message came from.
void binding_of(const Member& member, TokenStream& out);

}  // namespace quarvel
