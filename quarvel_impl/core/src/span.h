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

// The local under which generated code binds a field: the field's name as
// declared (so that the user's own expressions in a message see it as well),
// or `_N` for a position, at the member's span but resolved at the call site.
void binding_of(const Member& member, TokenStream& out);

// A use of that local, located at `location` and resolved as the binding is:
// a copy of the field's name that keeps the name's own resolution, or `_N`
// resolved at the call site. Binding and use then see each other whichever
// macro the field's name or the message came from.
void binding_use(const Member& member, Span location, TokenStream& out);

// The local `_N` for position N, located at `location` and resolved at the
// call site (also what a `.N` shorthand in a message becomes).
void position_binding(uint32_t index, Span location, TokenStream& out);

}  // namespace quarvel
