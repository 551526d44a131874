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

void binding_of(const Member& member, TokenStream& out) {
  const Span span = member_span(member).resolved_at_call_site();
  if (member.is_named()) {
    out.ident(member.ident.text, span);
  } else {
    out.ident("_" + unsuffixed_int(member.index), span);
  }
}

}  // namespace quarvel
