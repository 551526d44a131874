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

}  // namespace quarvel
