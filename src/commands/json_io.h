// How the command bridge reads a JSON argument from the call's value tree
// and writes a result as JSON text: through the JSON core's codecs.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/result.h"
#include "json/codec.h"
#include "json/value.h"
#include "json/writer.h"

namespace orvex::commands::json_io {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
Status decode(const json::Value& v, T& out) {
  return json::Codec<T>::read(v, out);
}

// Compact JSON text of a value, or the writer's message. A type that builds
// itself as a value tree (to_value()) is written from that tree.
template <class T>
Result<std::string> encode(const T& v) {
  if constexpr (requires { { v.to_value() } -> std::convertible_to<json::Value>; }) {
    return json::to_text(v.to_value());
  } else {
    return json::to_json(v);
  }
}

inline std::string quoted(std::string_view s) {
  std::string out;
  json::append_quoted(out, s);
  return out;
}

}  // namespace orvex::commands::json_io
