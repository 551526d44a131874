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

  const std::vector<ErrorEntry>& entries() const { return entries_; }
  const std::string& message() const { return entries_.front().message; }

 private:
  std::vector<ErrorEntry> entries_;
};

// Appends `::core::compile_error! { "message" }` for every entry.
void render_compile_error(const CompileError& error, TokenStream& out);

// The result of a fallible operation: a value or a CompileError. Holds a
// plain value (default-built when there is an error) beside the error rather
// than a std::optional or std::variant: the same behaviour for much less code
// per instantiation, which the core's compile time feels. Reading the side
// that is not there throws (the C entry catches).
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)), ok_(true) {}  // NOLINT: implicit by design
  Result(CompileError error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  T& value() & {
    require(ok_);
    return value_;
  }
  const T& value() const& {
    require(ok_);
    return value_;
  }
  T&& value() && {
    require(ok_);
    return std::move(value_);
  }
  CompileError& error() & {
    require(!ok_);
    return error_;
  }
  CompileError&& error() && {
    require(!ok_);
    return std::move(error_);
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  static void require(bool present) {
    if (!present) throw std::bad_optional_access();
  }

  T value_{};
  CompileError error_;  // meaningful only when there is no value
  bool ok_ = false;
};

// The result of a fallible operation without a value: success, or an error
// (which always holds an entry).
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(CompileError error) : error_(std::move(error)) {}  // NOLINT: implicit by design
  static Status success() { return Status(); }

  bool ok() const { return error_.entries().empty(); }
  explicit operator bool() const { return ok(); }
  CompileError& error() & { return error_; }
  CompileError&& error() && { return std::move(error_); }

 private:
  CompileError error_;  // no entries on success
};

}  // namespace quarvel

// Returns the error of a failed Status or Result from the enclosing function.
#define QUARVEL_TRY(expr)                                                         \
  do {                                                                            \
    auto quarvel_try_result_ = (expr);                                            \
    if (!quarvel_try_result_.ok()) return std::move(quarvel_try_result_).error(); \
  } while (0)
