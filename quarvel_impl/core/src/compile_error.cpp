#include "compile_error.h"

#include "syntax/literal.h"

namespace quarvel {

CompileError CompileError::at(Span span, std::string message) {
  CompileError e;
  e.entries_.push_back(ErrorEntry{std::move(message), span, span});
  return e;
}

CompileError CompileError::spanning(const TokenStream& ts, TokenRange range, std::string message) {
  if (range.empty() || range.end > ts.size()) return at(Span::call_site(), std::move(message));
  CompileError e;
  Span start = ts[range.begin].span;
  Span end = ts[last_tree(ts, range)].span;
  e.entries_.push_back(ErrorEntry{std::move(message), start, end});
  return e;
}

CompileError CompileError::at(Span span, const char* message) { return at(span, std::string(message)); }

CompileError CompileError::spanning(const TokenStream& ts, TokenRange range, const char* message) {
  return spanning(ts, range, std::string(message));
}

ErrorSlot::ErrorSlot(CompileError error) : error_(new CompileError(std::move(error))) {}

ErrorSlot::ErrorSlot(const ErrorSlot& other) : error_(other.error_ ? new CompileError(*other.error_) : nullptr) {}

ErrorSlot& ErrorSlot::operator=(ErrorSlot&& other) noexcept {
  if (this != &other) {
    release();
    error_ = other.error_;
    other.error_ = nullptr;
  }
  return *this;
}

ErrorSlot& ErrorSlot::operator=(const ErrorSlot& other) {
  if (this != &other) {
    ErrorSlot copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CompileError& ErrorSlot::get() const {
  if (!error_) throw std::bad_optional_access();
  return *error_;
}

void ErrorSlot::release() {
  delete error_;
  error_ = nullptr;
}

void render_compile_error(const CompileError& error, TokenStream& out) {
  for (const ErrorEntry& entry : error.entries()) {
    const Span start = entry.start_span;
    out.puncts("::", start);
    out.ident("core", start);
    out.puncts("::", start);
    out.ident("compile_error", start);
    out.punct('!', Spacing::Alone, start);
    size_t group = out.open_group(Delimiter::Brace, entry.end_span);
    out.literal(string_literal(entry.message), entry.end_span);
    out.close_group(group);
  }
}

}  // namespace quarvel
