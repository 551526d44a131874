// Compile errors as values, and their rendering as `compile_error!` tokens.
#pragma once

#include <cstddef>

#include "containers.h"
#include "syntax/token.h"

namespace quarvel {

struct ErrorEntry {
  String message;
  Span start_span;
  Span end_span;
};

// The entries of a CompileError, read like a const Vector of them.
class ErrorEntries {
 public:
  ErrorEntries(const ErrorEntry* begin, const ErrorEntry* end) : begin_(begin), end_(end) {}

  const ErrorEntry* begin() const { return begin_; }
  const ErrorEntry* end() const { return end_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  const ErrorEntry& operator[](size_t i) const { return begin_[i]; }
  const ErrorEntry& front() const { return *begin_; }

 private:
  const ErrorEntry* begin_;
  const ErrorEntry* end_;
};

// An error the derive raises: one message at a span or from one span to
// another. Its entry is kept on the heap, so that the error itself is one
// pointer: the many places that build one and pass it on, into a Status or a
// Result, move a pointer rather than a string.
class CompileError {
 public:
  // An entry at one span.
  static CompileError at(Span span, String message);
  // An entry from the first to the last top-level tree of `range` in `ts`
  // (the call site for an empty range).
  static CompileError spanning(const TokenStream& ts, TokenRange range, String message);
  // The same for a message that is a literal: the string is then built
  // here rather than at each of the many places that raise an error.
  static CompileError at(Span span, const char* message);
  static CompileError spanning(const TokenStream& ts, TokenRange range, const char* message);

  CompileError(const CompileError& other);
  CompileError(CompileError&& other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
  CompileError& operator=(const CompileError& other);
  CompileError& operator=(CompileError&& other) noexcept;
  ~CompileError() {
    if (entry_) release();
  }

  // Empty for an error whose entry was moved away.
  ErrorEntries entries() const { return {entry_, entry_ ? entry_ + 1 : entry_}; }
  const String& message() const { return entry_->message; }

 private:
  friend class ErrorSlot;

  // No entry: the state of an ErrorSlot without an error, or of a moved-from error.
  CompileError() = default;
  explicit CompileError(ErrorEntry* entry) : entry_(entry) {}
  void release();

  ErrorEntry* entry_ = nullptr;  // owned
};

// Appends `::core::compile_error! { "message" }` for every entry.
void render_compile_error(const CompileError& error, TokenStream& out);

// Where a Status or Result keeps its error. A success, by far the common
// case, holds a null pointer, which costs nothing to move, test or destroy.
// Every fallible step of the derive passes one of these on.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  explicit ErrorSlot(CompileError error) : error_(quarvel::move(error)) {}

  bool empty() const { return error_.entry_ == nullptr; }
  // The error; throws when there is none (the C entry catches).
  CompileError& get() {
    if (empty()) throw_missing();
    return error_;
  }
  // Throws when there is an error (a Result's value read after a failure).
  void require_empty() const {
    if (!empty()) throw_missing();
  }

 private:
  // Kept out of line: each Result type's accessors then hold only a call.
  [[noreturn]] static void throw_missing();

  CompileError error_;
};

// The result of a fallible operation: a value or a CompileError. Holds a
// plain value (default-built when there is an error) beside the error slot
// rather than a std::optional or std::variant: the same behaviour for much
// less code per instantiation, which the core's compile time feels. Reading
// the side that is not there throws (the C entry catches).
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T&& value) : value_(quarvel::move(value)) {}            // NOLINT: implicit by design
  Result(const T& value) : value_(value) {}                      // NOLINT: implicit by design
  Result(CompileError error) : error_(quarvel::move(error)) {}   // NOLINT: implicit by design
  Result(ErrorSlot&& failed) : error_(quarvel::move(failed)) {}  // NOLINT: the error of another result

  bool ok() const { return error_.empty(); }
  explicit operator bool() const { return ok(); }
  T& value() & {
    error_.require_empty();
    return value_;
  }
  const T& value() const& {
    error_.require_empty();
    return value_;
  }
  T&& value() && {
    error_.require_empty();
    return quarvel::move(value_);
  }
  CompileError& error() & { return error_.get(); }
  CompileError&& error() && { return quarvel::move(error_.get()); }
  // Hands the error on to another Status or Result (see QUARVEL_TRY).
  ErrorSlot&& take_error() && { return quarvel::move(error_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  T value_{};
  ErrorSlot error_;
};

// The result of a fallible operation without a value: success, or an error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(CompileError error) : error_(quarvel::move(error)) {}   // NOLINT: implicit by design
  Status(ErrorSlot&& failed) : error_(quarvel::move(failed)) {}  // NOLINT: the error of another result
  static Status success() { return Status(); }

  bool ok() const { return error_.empty(); }
  explicit operator bool() const { return ok(); }
  CompileError& error() & { return error_.get(); }
  CompileError&& error() && { return quarvel::move(error_.get()); }
  // Hands the error on to another Status or Result (see QUARVEL_TRY).
  ErrorSlot&& take_error() && { return quarvel::move(error_); }

 private:
  ErrorSlot error_;
};

}  // namespace quarvel

// Returns the error of a failed Status or Result from the enclosing function.
#define QUARVEL_TRY(expr)                                                                  \
  do {                                                                                     \
    auto quarvel_try_result_ = (expr);                                                     \
    if (!quarvel_try_result_.ok()) return quarvel::move(quarvel_try_result_).take_error(); \
  } while (0)
