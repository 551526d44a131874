#include "syntax/token.h"

namespace quarvel {

// The tokens are built in place: a Token is large enough that building one
// aside and moving it in shows in the derive's time.

void TokenStream::ident(std::string_view text, Span span) {
  Token& t = tokens_.emplace_back();
  t.kind = TokenKind::Ident;
  t.span = span;
  t.text = text;
}

void TokenStream::punct(char c, Spacing spacing, Span span) {
  Token& t = tokens_.emplace_back();
  t.kind = TokenKind::Punct;
  t.punct = c;
  t.spacing = spacing;
  t.span = span;
}

void TokenStream::puncts(std::string_view op, Span span) {
  for (size_t i = 0; i < op.size(); ++i) {
    punct(op[i], i + 1 < op.size() ? Spacing::Joint : Spacing::Alone, span);
  }
}

void TokenStream::literal(std::string_view text, Span span) {
  Token& t = tokens_.emplace_back();
  t.kind = TokenKind::Literal;
  t.span = span;
  t.text = text;
}

size_t TokenStream::open_group(Delimiter d, Span span) { return open_group(d, span, span, span); }

size_t TokenStream::open_group(Delimiter d, Span span, Span open, Span close) {
  Token& t = tokens_.emplace_back();
  t.kind = TokenKind::Group;
  t.delimiter = d;
  t.span = span;
  t.open_span = open;
  t.close_span = close;
  return tokens_.size() - 1;
}

void TokenStream::close_group(size_t handle) {
  tokens_[handle].group_len = static_cast<uint32_t>(tokens_.size() - handle - 1);
}

void TokenStream::append(const TokenStream& other) {
  tokens_.insert(tokens_.end(), other.tokens_.begin(), other.tokens_.end());
}

void TokenStream::append(const TokenStream& from, TokenRange range) {
  if (range.empty() || range.end > from.size()) return;
  tokens_.insert(tokens_.end(), from.tokens_.begin() + range.begin, from.tokens_.begin() + range.end);
}

void TokenStream::append_tree(const TokenStream& from, uint32_t i) {
  if (i >= from.size()) return;
  append(from, TokenRange{i, next_tree(from, i)});
}

uint32_t last_tree(const TokenStream& ts, TokenRange range) {
  uint32_t last = range.begin;
  for (uint32_t i = range.begin; i < range.end; i = next_tree(ts, i)) last = i;
  return last;
}

}  // namespace quarvel
