#include "session_store/session_records.h"

#include "json/reader.h"

namespace orvex::session_store {

std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json> parse_json_value(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (!value.is_discarded()) return value;
  // The program's JSON reader words the failure, with its position.
  auto checked = json::parse(text);
  if (!checked.ok()) return std::move(checked).take_error();
  return make_error("invalid JSON text");
}

std::optional<SidechatMeta> sidechat_meta_from_json(const Json& value) {
  SidechatMeta meta;
  if (value.is_object()) {
    auto id = value.find("sourceSessionId");
    auto title = value.find("sourceTitle");
    if (id == value.end() || !id->is_string() || title == value.end() || !title->is_string()) return std::nullopt;
    meta.source_session_id = id->get<std::string>();
    meta.source_title = title->get<std::string>();
    auto context = value.find("sourceContext");
    if (context != value.end() && !context->is_null()) {
      if (!context->is_string()) return std::nullopt;
      meta.source_context = context->get<std::string>();
    }
    return meta;
  }
  if (value.is_array()) {
    if (value.size() < 3 || !value[0].is_string() || !value[1].is_string()) return std::nullopt;
    meta.source_session_id = value[0].get<std::string>();
    meta.source_title = value[1].get<std::string>();
    if (!value[2].is_null()) {
      if (!value[2].is_string()) return std::nullopt;
      meta.source_context = value[2].get<std::string>();
    }
    return meta;
  }
  return std::nullopt;
}

}  // namespace orvex::session_store

namespace orvex::json {

nlohmann::json to_nlohmann(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return nullptr;
    case Kind::Bool: return v.as_bool();
    case Kind::UInt: return v.as_uint();
    case Kind::Int: return v.as_int();
    case Kind::Float: return v.as_float();
    case Kind::String: return v.as_string();
    case Kind::Array: {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& item : v.as_array()) out.push_back(to_nlohmann(item));
      return out;
    }
    case Kind::Object: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& member : v.as_object()) out[member.key] = to_nlohmann(member.value);
      return out;
    }
  }
  return nullptr;
}

Value from_nlohmann(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: return Value();
    case nlohmann::json::value_t::boolean: return Value(v.get<bool>());
    case nlohmann::json::value_t::number_unsigned: return Value(v.get<uint64_t>());
    case nlohmann::json::value_t::number_integer: return Value::integer(v.get<int64_t>());
    case nlohmann::json::value_t::number_float: return Value(v.get<double>());
    case nlohmann::json::value_t::string: return Value(v.get_ref<const std::string&>());
    case nlohmann::json::value_t::binary: return Value();
    case nlohmann::json::value_t::array: {
      Array out;
      out.reserve(v.size());
      for (const auto& item : v) out.push_back(from_nlohmann(item));
      return Value(std::move(out));
    }
    case nlohmann::json::value_t::object: {
      std::vector<Member> members;
      members.reserve(v.size());
      for (auto it = v.begin(); it != v.end(); ++it) members.push_back(Member{it.key(), from_nlohmann(it.value())});
      return Value(Object::from_unsorted(std::move(members)));
    }
  }
  return Value();
}

}  // namespace orvex::json
