// Sort orders shared by feature modules. Texts compare by their bytes; a
// text that is a prefix of another comes first.
#pragma once

#include <algorithm>
#include <string_view>
#include <tuple>
#include <vector>

namespace orvex {

// Orders records by the texts the getters give, compared in turn.
template <class T, class... Getters>
void sort_by_texts(std::vector<T>& records, Getters... texts) {
  std::sort(records.begin(), records.end(), [&](const T& a, const T& b) {
    return std::make_tuple(std::string_view(texts(a))...) < std::make_tuple(std::string_view(texts(b))...);
  });
}

// Orders records by a whole-number key, largest first, then by a text in
// ascending byte order; records equal in both keep their order.
template <class T, class NumberKey, class TextKey>
void sort_by_number_desc_then_text(std::vector<T>& records, NumberKey number, TextKey text) {
  std::stable_sort(records.begin(), records.end(), [&](const T& a, const T& b) {
    const auto na = number(a);
    const auto nb = number(b);
    if (na != nb) return na > nb;
    return std::string_view(text(a)) < std::string_view(text(b));
  });
}

}  // namespace orvex
