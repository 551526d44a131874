#include "syntax/token.h"

#include <cstring>

#include "containers.h"

namespace quarvel {

TokenStream::TokenStream(const TokenStream& other) {
  try {
    append(other);
  } catch (...) {
    // A text that fails to allocate: the destructor will not run for this
    // half-built stream.
    release();
    throw;
  }
}

TokenStream& TokenStream::operator=(const TokenStream& other) {
  if (this != &other) {
    TokenStream copy(other);
    *this = move(copy);
  }
  return *this;
}

TokenStream& TokenStream::operator=(TokenStream&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

void TokenStream::release() {
  Token* const end = data_ + size_;
  for (Token* t = data_; t != end; ++t) t->~Token();
  buffer::release(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void TokenStream::grow(size_t more) {
  // Doubling from half the first capacity gives the first capacity; the
  // shared routine checks the sizes for overflow (a 32-bit size_t included).
  const size_t from = capacity_ < kFirstCapacity / 2 ? kFirstCapacity / 2 : capacity_;
  reallocate(buffer::grown_capacity(from, size_, more, sizeof(Token)));
}

void TokenStream::reallocate(size_t capacity) {
  auto* fresh = static_cast<Token*>(buffer::allocate(capacity, sizeof(Token)));
  for (size_t i = 0; i < size_; ++i) {
    new (fresh + i) Token(move(data_[i]));
    data_[i].~Token();
  }
  buffer::release(data_);
  data_ = fresh;
  capacity_ = capacity;
}

void TokenStream::push_after_growing(const Token& t) {
  // `t` may be one of this stream's own tokens, which growing moves.
  Token copy(t);
  grow(1);
  new (data_ + size_) Token(move(copy));
  ++size_;
}

void TokenStream::puncts(StringView op, Span span) {
  for (size_t i = 0; i < op.size(); ++i) {
    punct(op[i], i + 1 < op.size() ? Spacing::Joint : Spacing::Alone, span);
  }
}

void TokenStream::append(const TokenStream& from, TokenRange range) {
  if (range.empty() || range.end > from.size()) return;
  reserve_more(range.size());
  // Read `from` only after making room: it may be this stream.
  for (uint32_t i = range.begin; i < range.end; ++i) {
    new (data_ + size_) Token(from.data_[i]);
    ++size_;
  }
}

void TokenStream::append_tree(const TokenStream& from, uint32_t i) {
  if (i >= from.size()) return;
  append(from, TokenRange{i, next_tree(from, i)});
}

void GroupEnds::grow() {
  auto* fresh = new uint64_t[2 * capacity_];
  std::memcpy(fresh, ends_, depth_ * sizeof(uint64_t));
  if (ends_ != usual_) delete[] ends_;
  ends_ = fresh;
  capacity_ *= 2;
}

uint32_t last_tree(const TokenStream& ts, TokenRange range) {
  uint32_t last = range.begin;
  for (uint32_t i = range.begin; i < range.end; i = next_tree(ts, i)) last = i;
  return last;
}

}  // namespace quarvel
