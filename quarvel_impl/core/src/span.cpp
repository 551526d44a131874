/*
 * Emits a field either as a member name or as the local bound to it; binding_of is binding_use at
 * the member's own span, so binding and use cannot drift apart.
 */
#include "span.h"

#include "syntax/literal.h"

namespace quarvel {

void Member::to_tokens(TokenStream& out) const {
  if (is_named()) {
    out.push(ident);
  } else {
    out.literal(unsuffixed_int(index), span);
  }
}

bool operator==(const Member& a, const Member& b) {
  if (a.kind != b.kind) return false;
  return a.is_named() ? a.ident.text == b.ident.text : a.index == b.index;
}

Span member_span(const Member& member) { return member.is_named() ? member.ident.span : member.span; }

void binding_of(const Member& member, TokenStream& out) { binding_use(member, member_span(member), out); }

void position_binding(uint32_t index, Span location, TokenStream& out) {
  out.ident("_" + unsuffixed_int(index), location.location_only());
}

void binding_use(const Member& member, Span location, TokenStream& out) {
  if (!member.is_named()) return position_binding(member.index, location, out);
  out.push(member.ident);
  // Changes the copy just pushed, never `member`; equal spans need no change and leave the copy as
  // declared.
  if (location != member.ident.span) out[out.size() - 1].span = location.location_only();
}

}  // namespace quarvel
