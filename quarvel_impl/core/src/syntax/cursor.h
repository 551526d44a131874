// A cursor over the top-level trees of one range of a token stream.
#pragma once

#include "containers.h"

#include "syntax/token.h"

namespace quarvel {

// Copying a cursor forks it: the copy moves independently.
class Cursor {
 public:
  // The whole stream; the end position reports `end_span`.
  explicit Cursor(const TokenStream& ts, Span end_span = Span::call_site())
      : ts_(&ts), pos_(0), end_(static_cast<uint32_t>(ts.size())), end_span_(end_span) {}
  Cursor(const TokenStream& ts, TokenRange range, Span end_span)
      : ts_(&ts), pos_(range.begin), end_(range.end), end_span_(end_span) {}

  // A cursor over the contents of the group at index `group`; its end is the
  // group's closing delimiter.
  static Cursor contents(const TokenStream& ts, uint32_t group) {
    return Cursor(ts, group_contents(ts, group), ts[group].close_span);
  }

  const TokenStream& stream() const { return *ts_; }
  uint32_t pos() const { return pos_; }
  uint32_t end() const { return end_; }
  Span end_span() const { return end_span_; }
  bool eof() const { return pos_ >= end_; }

  // The n-th tree ahead at this level, or nullptr past the end.
  const Token* peek(unsigned n = 0) const {
    uint32_t i = pos_;
    for (; n > 0 && i < end_; --n) i = next_tree(*ts_, i);
    return i < end_ ? &(*ts_)[i] : nullptr;
  }
  // Index of the n-th tree ahead, or end() past the end.
  uint32_t peek_index(unsigned n = 0) const {
    uint32_t i = pos_;
    for (; n > 0 && i < end_; --n) i = next_tree(*ts_, i);
    return i < end_ ? i : end_;
  }
  // Span of the next tree, or the end span. For a group: its whole span.
  Span span() const { return eof() ? end_span_ : (*ts_)[pos_].span; }
  // Span to report an error at the next tree: a group's opening delimiter.
  Span error_span() const {
    if (eof()) return end_span_;
    const Token& t = (*ts_)[pos_];
    return t.is_group() ? t.open_span : t.span;
  }

  // Moves past one tree; returns its index.
  uint32_t advance() {
    uint32_t i = pos_;
    if (pos_ < end_) pos_ = next_tree(*ts_, pos_);
    return i;
  }
  void advance_to(const Cursor& fork) { pos_ = fork.pos_; }
  void skip_to_end() { pos_ = end_; }
  TokenRange range_from(uint32_t begin) const { return {begin, pos_}; }
  TokenRange rest() const { return {pos_, end_}; }

  bool peek_punct(char c, unsigned n = 0) const {
    const Token* t = peek(n);
    return t && t->is_punct(c);
  }
  // A lifetime: a joint `'` followed by an identifier.
  bool peek_lifetime() const {
    const Token* tick = peek(0);
    const Token* name = peek(1);
    return tick && tick->is_punct('\'') && tick->is_joint() && name && name->is_ident();
  }
  bool peek_ident(StringView text, unsigned n = 0) const {
    const Token* t = peek(n);
    return t && t->is_ident(text);
  }
  // True when the next puncts spell `op`, each but the last joint.
  bool peek_op(StringView op) const {
    uint32_t i = pos_;
    for (size_t k = 0; k < op.size(); ++k) {
      if (i >= end_) return false;
      const Token& t = (*ts_)[i];
      if (!t.is_punct(op[k])) return false;
      if (k + 1 < op.size() && !t.is_joint()) return false;
      ++i;
    }
    return true;
  }
  // Consumes `op` when it is next.
  bool eat_op(StringView op) {
    if (!peek_op(op)) return false;
    pos_ += static_cast<uint32_t>(op.size());
    return true;
  }
  bool eat_punct(char c) {
    if (!peek_punct(c)) return false;
    ++pos_;
    return true;
  }
  bool eat_ident(StringView text) {
    if (!peek_ident(text)) return false;
    ++pos_;
    return true;
  }

 private:
  const TokenStream* ts_;
  uint32_t pos_;
  uint32_t end_;
  Span end_span_;
};

}  // namespace quarvel
