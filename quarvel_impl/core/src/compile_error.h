// Compile errors as values, and their rendering as `compile_error!` tokens.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "syntax/token.h"

namespace quarvel {

struct ErrorEntry {
  std::string message;
  Span start_span;
  Span end_span;
};

// An ordered, non-empty list of error entries. Every error the derive raises
// holds one entry; the list form serves rendering of any number.
class CompileError {
 public:
  // An entry at one span.
  static CompileError at(Span span, std::string message);
  // An entry from the first to the last top-level tree of `range` in `ts`
  // (the call site for an empty range).
  static CompileError spanning(const TokenStream& ts, TokenRange range, std::string message);
  // The same for a message that is a literal: the string is then built
  // here rather than at each of the many places that raise an error.
  static CompileError at(Span span, const char* message);
  static CompileError spanning(const TokenStream& ts, TokenRange range, const char* message);

  const std::vector<ErrorEntry>& entries() const { return entries_; }
  const std::string& message() const { return entries_.front().message; }

 private:
  std::vector<ErrorEntry> entries_;
};

// Appends `::core::compile_error! { "message" }` for every entry.
void render_compile_error(const CompileError& error, TokenStream& out);

// Where a Status or Result keeps its error: on the heap, so that a success
// (by far the common case) holds a null pointer, which costs nothing to move,
// test or destroy. Every fallible step of the derive passes one of these on.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  explicit ErrorSlot(CompileError error);
  QUARVEL_INLINE ErrorSlot(ErrorSlot&& other) noexcept : error_(other.error_) { other.error_ = nullptr; }
  ErrorSlot(const ErrorSlot& other);
  ErrorSlot& operator=(ErrorSlot&& other) noexcept;
  ErrorSlot& operator=(const ErrorSlot& other);
  QUARVEL_INLINE ~ErrorSlot() {
    if (error_) release();
  }

  QUARVEL_INLINE bool empty() const { return error_ == nullptr; }
  // The error; throws when there is none (the C entry catches).
  CompileError& get() const;

 private:
  void release();

  CompileError* error_ = nullptr;  // owned
};

// The result of a fallible operation: a value or a CompileError. Holds a
// plain value (default-built when there is an error) beside the error slot
// rather than a std::optional or std::variant: the same behaviour for much
// less code per instantiation, which the core's compile time feels. Reading
// the side that is not there throws (the C entry catches).
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}                        // NOLINT: implicit by design
  Result(CompileError error) : error_(ErrorSlot(std::move(error))) {}  // NOLINT
  Result(ErrorSlot&& failed) : error_(std::move(failed)) {}            // NOLINT: the error of another result

  bool ok() const { return error_.empty(); }
  explicit operator bool() const { return ok(); }
  T& value() & {
    require_value();
    return value_;
  }
  const T& value() const& {
    require_value();
    return value_;
  }
  T&& value() && {
    require_value();
    return std::move(value_);
  }
  CompileError& error() & { return error_.get(); }
  CompileError&& error() && { return std::move(error_.get()); }
  // Hands the error on to another Status or Result (see QUARVEL_TRY).
  ErrorSlot&& take_error() && { return std::move(error_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  void require_value() const {
    if (!ok()) throw std::bad_optional_access();
  }

  T value_{};
  ErrorSlot error_;
};

// The result of a fallible operation without a value: success, or an error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(CompileError error) : error_(std::move(error)) {}   // NOLINT: implicit by design
  Status(ErrorSlot&& failed) : error_(std::move(failed)) {}  // NOLINT: the error of another result
  static Status success() { return Status(); }

  bool ok() const { return error_.empty(); }
  explicit operator bool() const { return ok(); }
  CompileError& error() & { return error_.get(); }
  CompileError&& error() && { return std::move(error_.get()); }
  // Hands the error on to another Status or Result (see QUARVEL_TRY).
  ErrorSlot&& take_error() && { return std::move(error_); }

 private:
  ErrorSlot error_;
};

}  // namespace quarvel

// Returns the error of a failed Status or Result from the enclosing function.
#define QUARVEL_TRY(expr)                                                              \
  do {                                                                                 \
    auto quarvel_try_result_ = (expr);                                                 \
    if (!quarvel_try_result_.ok()) return std::move(quarvel_try_result_).take_error(); \
  } while (0)
