#include "syntax/quote.h"

namespace quarvel {

void quote_tokens(TokenStream& out, const TemplateToken* tokens, size_t count, Span span,
                  std::initializer_list<Hole> holes) {
  // Templates are balanced (checked when they are built), so a fixed stack
  // of open groups is enough.
  size_t open[64];
  size_t depth = 0;
  size_t room = count;
  for (const Hole& h : holes) room += h.tokens.size();
  out.reserve_more(room);
  for (size_t i = 0; i < count; ++i) {
    const TemplateToken& t = tokens[i];
    switch (t.kind) {
      case TemplateToken::Kind::Ident: out.ident(t.text, span); break;
      case TemplateToken::Kind::Punct: out.punct(t.punct, t.spacing, span); break;
      case TemplateToken::Kind::Open:
        if (depth < 64) open[depth++] = out.open_group(t.delimiter, span);
        break;
      case TemplateToken::Kind::Close:
        if (depth > 0) out.close_group(open[--depth]);
        break;
      case TemplateToken::Kind::Hole:
        for (const Hole& h : holes) {
          if (h.name == t.text) {
            out.append(h.tokens);
            break;
          }
        }
        break;
    }
  }
}

}  // namespace quarvel
