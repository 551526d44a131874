#include "syntax/quote.h"

namespace quarvel {

namespace {

QUARVEL_INLINE const Hole* find_hole(std::initializer_list<Hole> holes, std::string_view name) {
  for (const Hole& h : holes) {
    if (TokenText::same_bytes(h.name, name)) return &h;
  }
  return nullptr;
}

void fill(TokenStream& out, const Hole& hole) {
  if (hole.tokens) {
    out.append(*hole.tokens);
  } else if (hole.token) {
    out.push(*hole.token);
  } else {
    hole.emit(out);
  }
}

}  // namespace

namespace {

// Appends the token that an Ident, Punct or Open spells. Every such token is
// built the same way, field by field from the template, which keeps the
// emission free of branches that a template's mix of tokens makes hard to
// predict.
QUARVEL_INLINE void spell(TokenStream& out, const TemplateToken& t, Span span) {
  const Span group_span = t.token_kind == TokenKind::Group ? span : Span();
  out.emplace(t.token_kind, t.delimiter, t.spacing, t.punct, t.group_len, span, group_span, group_span,
              TokenText::Padded{t.padded.data(), t.text.size()});
}

}  // namespace

void quote_tokens(TokenStream& out, const TemplateToken* tokens, size_t count, Span span,
                  std::initializer_list<Hole> holes) {
  // Templates are balanced (checked when they are built), so a fixed stack
  // of open groups is enough. Fixed groups never enter it.
  size_t open[64];
  size_t depth = 0;
  size_t room = count;
  for (const Hole& h : holes) room += h.tokens ? h.tokens->size() : 1;
  out.reserve_more(room);
  for (size_t i = 0; i < count; ++i) {
    const TemplateToken& t = tokens[i];
    switch (t.kind) {
      case TemplateToken::Kind::Hole:
        if (const Hole* h = find_hole(holes, t.text)) fill(out, *h);
        break;
      case TemplateToken::Kind::Close:
        if (!t.fixed_group && depth > 0) out.close_group(open[--depth]);
        break;
      case TemplateToken::Kind::Open:
        if (!t.fixed_group && depth < 64) open[depth++] = out.size();
        spell(out, t, span);
        break;
      default: spell(out, t, span); break;
    }
  }
}

}  // namespace quarvel
