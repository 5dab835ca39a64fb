// A callable wrapper that, unlike std::function, holds move-only callables
// (lambdas that own a unique_ptr, an Asio completion handler, a permit...).
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace orvex {

// Keeps a callable of any fitting type in a heap-allocated Model behind the virtual Concept
// interface and forwards each call to it. The wrapper owns it through a unique_ptr, so moving
// hands the callable over and copying is ruled out.
template <class Signature>
class UniqueFunction;

template <class R, class... Args>
class UniqueFunction<R(Args...)> {
 public:
  UniqueFunction() = default;
  UniqueFunction(std::nullptr_t) {}

  // The is_same test keeps this template from taking over when a UniqueFunction itself is moved or
  // copied.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction> &&
                                              std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
  UniqueFunction(F&& f) : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}

  UniqueFunction(UniqueFunction&&) noexcept = default;
  UniqueFunction& operator=(UniqueFunction&&) noexcept = default;
  UniqueFunction(const UniqueFunction&) = delete;
  UniqueFunction& operator=(const UniqueFunction&) = delete;

  explicit operator bool() const { return impl_ != nullptr; }

  // An empty or moved-from wrapper must not be called, since impl_ is dereferenced without a test;
  // check operator bool first.
  R operator()(Args... args) { return impl_->call(std::forward<Args>(args)...); }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual R call(Args... args) = 0;
  };
  template <class F>
  struct Model final : Concept {
    template <class G>
    explicit Model(G&& g) : f(std::forward<G>(g)) {}
    // f is invoked as an lvalue, so one wrapper can be called repeatedly.
    R call(Args... args) override { return std::invoke(f, std::forward<Args>(args)...); }
    F f;
  };
  std::unique_ptr<Concept> impl_;
};

}  // namespace orvex
