/*
 * Walks a chain of object keys through a parsed JSON answer; the text and flag readers go through
 * that walk, so a broken path reaches them as a null pointer and reads as empty.
 */
#include "trackers/tracker_json.h"

#include "common/utf8.h"

namespace orvex::trackers {

const json::Value* json_at(const json::Value* node, std::initializer_list<std::string_view> path) {
  for (std::string_view key : path) {
    if (!node || !node->is_object()) return nullptr;
    node = node->find(key);
  }
  return node;
}

std::string json_text(const json::Value* node, std::initializer_list<std::string_view> path) {
  const json::Value* v = json_at(node, path);
  return v && v->is_string() ? std::string(trim_whitespace(v->as_string())) : std::string();
}

bool json_true(const json::Value* node, std::string_view key) {
  const json::Value* v = json_at(node, {key});
  return v && v->is_bool() && v->as_bool();
}

std::optional<std::int64_t> json_int64(const json::Value* v) {
  if (!v) return std::nullopt;
  if (v->kind() == json::Kind::Int) return v->as_int();
  // The bound is tested before the cast: 9223372036854775807 passes, while 9223372036854775808
  // gives nothing instead of turning negative.
  if (v->kind() == json::Kind::UInt && v->as_uint() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(v->as_uint());
  return std::nullopt;
}

}  // namespace orvex::trackers
