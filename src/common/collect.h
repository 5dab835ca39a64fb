// Turning a list of items (store rows, JSON list elements, paths) into
// records while stopping at the first failure, whose message becomes the
// whole operation's error.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/result.h"

namespace orvex {

namespace detail {
template <class T>
struct CollectStep;
// A step that gives a record.
template <class T>
struct CollectStep<Result<T>> {
  using Record = T;
};
// A step that gives a record or nothing (the item is skipped).
template <class T>
struct CollectStep<Result<std::optional<T>>> {
  using Record = T;
  static constexpr bool kSkips = true;
};
template <class S>
concept SkippingStep = requires { S::kSkips; };
}  // namespace detail

// Applies `step` to each item in order; the records in order, or the first
// failure (later items are not looked at). A step returning
// Result<std::optional<T>> may skip an item by giving nothing.
template <class Items, class Step>
auto collect_until_failure(Items&& items, Step&& step) {
  using R = std::decay_t<decltype(step(*std::begin(items)))>;
  using S = detail::CollectStep<R>;
  using T = typename S::Record;
  std::vector<T> out;
  for (auto&& item : items) {
    R r = step(item);
    if (!r.ok()) return Result<std::vector<T>>(std::move(r).take_error());
    if constexpr (detail::SkippingStep<S>) {
      if (r.value()) out.push_back(std::move(*std::move(r).value()));
    } else {
      out.push_back(std::move(r).value());
    }
  }
  return Result<std::vector<T>>(std::move(out));
}

}  // namespace orvex
