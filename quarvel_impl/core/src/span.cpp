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

void binding_use(const Member& member, Span location, TokenStream& out) {
  if (!member.is_named()) return out.ident("_" + unsuffixed_int(member.index), location.location_only());
  Token use = member.ident;
  if (location != member.ident.span) use.span = location.location_only();
  out.push(use);
}

}  // namespace quarvel
