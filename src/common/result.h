// Errors as values: every fallible operation returns Result<T>, a value or a
// message that reaches the user unchanged.
#pragma once

#include <cassert>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvex {

struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(const T& value) : data_(value) {}
  Result(T&& value) : data_(std::move(value)) {}
  Result(Error error) : data_(std::move(error)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, Error>>>
  Result(U&& value) : data_(std::in_place_index<0>, std::forward<U>(value)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(data_); }
  const T& value() const& { assert(ok()); return std::get<0>(data_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { assert(!ok()); return std::get<1>(data_).message; }
  Error take_error() && { assert(!ok()); return std::get<1>(std::move(data_)); }

  T value_or(T fallback) const& { return ok() ? std::get<0>(data_) : std::move(fallback); }

 private:
  std::variant<T, Error> data_;
};

// Success is a null pointer, so passing an ok status around costs no more
// than a pointer; a failure keeps its message on the heap.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::make_unique<Error>(std::move(error))) {}
  Result(const Result& other) : error_(other.error_ ? std::make_unique<Error>(*other.error_) : nullptr) {}
  Result(Result&&) noexcept = default;
  Result& operator=(const Result& other) {
    if (this != &other) error_ = other.error_ ? std::make_unique<Error>(*other.error_) : nullptr;
    return *this;
  }
  Result& operator=(Result&&) noexcept = default;

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  void value() const { assert(ok()); }
  const std::string& error() const { assert(!ok()); return error_->message; }
  Error take_error() && { assert(!ok()); return std::move(*error_); }

 private:
  std::unique_ptr<Error> error_;
};

using Status = Result<void>;

inline Status ok_status() { return Status{}; }

}  // namespace orvex

// TRY(expr): evaluates a Result; on failure returns its error from the
// enclosing function (which must return some Result<U>), otherwise yields the
// value. TRY_STATUS(expr) is the same for Result<void>.
#define ORVEX_CONCAT_INNER(a, b) a##b
#define ORVEX_CONCAT(a, b) ORVEX_CONCAT_INNER(a, b)
#define TRY(expr)                                                  \
  ({                                                               \
    auto ORVEX_CONCAT(try_result_, __LINE__) = (expr);             \
    if (!ORVEX_CONCAT(try_result_, __LINE__).ok())                 \
      return std::move(ORVEX_CONCAT(try_result_, __LINE__)).take_error(); \
    std::move(ORVEX_CONCAT(try_result_, __LINE__)).value();        \
  })
#define TRY_STATUS(expr)                                           \
  do {                                                             \
    auto ORVEX_CONCAT(try_status_, __LINE__) = (expr);             \
    if (!ORVEX_CONCAT(try_status_, __LINE__).ok())                 \
      return std::move(ORVEX_CONCAT(try_status_, __LINE__)).take_error(); \
  } while (0)
