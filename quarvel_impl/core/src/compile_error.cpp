/*
 * Builds errors as single heap entries and renders them as tokens that make the compiler report
 * the message. The factories funnel into one `new ErrorEntry`, and the resulting CompileError owns
 * that pointer until a move takes it or release() deletes it. Rendering walks entries(), so a
 * moved-from error appends nothing.
 */
#include "compile_error.h"
#include "containers.h"

#include "syntax/literal.h"

namespace quarvel {

CompileError CompileError::at(Span span, String message) {
  return CompileError(new ErrorEntry{move(message), span, span});
}

CompileError CompileError::spanning(const TokenStream& ts, TokenRange range, String message) {
  // An empty or overlong range has no tokens to point at, and indexing `ts` with it could read
  // past the end.
  if (range.empty() || range.end > ts.size()) return at(Span::call_site(), move(message));
  Span start = ts[range.begin].span;
  Span end = ts[last_tree(ts, range)].span;
  return CompileError(new ErrorEntry{move(message), start, end});
}

CompileError CompileError::at(Span span, const char* message) { return at(span, String(message)); }

CompileError CompileError::spanning(const TokenStream& ts, TokenRange range, const char* message) {
  return spanning(ts, range, String(message));
}

CompileError::CompileError(const CompileError& other)
    : entry_(other.entry_ ? new ErrorEntry(*other.entry_) : nullptr) {}

CompileError& CompileError::operator=(const CompileError& other) {
  if (this != &other) {
    // Copying first means a failed allocation leaves the old entry in place; the move then frees
    // it.
    CompileError copy(other);
    *this = move(copy);
  }
  return *this;
}

CompileError& CompileError::operator=(CompileError&& other) noexcept {
  if (this != &other) {
    release();
    entry_ = other.entry_;
    other.entry_ = nullptr;
  }
  return *this;
}

void CompileError::release() {
  delete entry_;
  entry_ = nullptr;
}

void ErrorSlot::throw_missing() { buffer::throw_bad_access(); }

void render_compile_error(const CompileError& error, TokenStream& out) {
  for (const ErrorEntry& entry : error.entries()) {
    // The path takes the start span and the brace group the end span, so the invocation stretches
    // over the whole range.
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
