// Compile errors as values, and their rendering as `compile_error!` tokens.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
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

// The result of a fallible operation: a value or a CompileError.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}             // NOLINT: implicit by design
  Result(CompileError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  CompileError& error() & { return std::get<1>(v_); }
  CompileError&& error() && { return std::get<1>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, CompileError> v_;
};

// The result of a fallible operation without a value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(CompileError error) : error_(std::move(error)) {}  // NOLINT: implicit by design
  static Status success() { return Status(); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  CompileError& error() & { return *error_; }
  CompileError&& error() && { return std::move(*error_); }

 private:
  std::optional<CompileError> error_;
};

}  // namespace quarvel

// Returns the error of a failed Status or Result from the enclosing function.
#define QUARVEL_TRY(expr)                                                         \
  do {                                                                            \
    auto quarvel_try_result_ = (expr);                                            \
    if (!quarvel_try_result_.ok()) return std::move(quarvel_try_result_).error(); \
  } while (0)
