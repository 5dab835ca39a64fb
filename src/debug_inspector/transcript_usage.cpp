#include "debug_inspector/transcript_usage.h"

#include <algorithm>

#include "json/reader.h"
#include "json/value.h"

namespace orvex::debug_inspector {

namespace {

using records::UsageMeasurement;
using records::UsageScope;

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

template <class Allowed>
std::optional<std::string> checked(std::string_view text, std::size_t max, Allowed allowed) {
  if (text.empty() || text.size() > max) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), allowed)) return std::nullopt;
  return std::string(text);
}

const json::Value* member(const json::Value* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  return object->as_object().find(key);
}

std::optional<std::string_view> string_member(const json::Value* object, std::string_view key) {
  const json::Value* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return std::string_view(value->as_string());
}

// A count is a non-negative integer below 2^53; anything else is absent.
std::optional<std::uint64_t> count(const json::Value* object, std::string_view key) {
  const json::Value* value = member(object, key);
  if (!value) return std::nullopt;
  constexpr std::uint64_t kLimit = 9'007'199'254'740'992ULL;
  if (value->kind() == json::Kind::UInt && value->as_uint() < kLimit) return value->as_uint();
  if (value->kind() == json::Kind::Int && value->as_int() >= 0 && static_cast<std::uint64_t>(value->as_int()) < kLimit)
    return static_cast<std::uint64_t>(value->as_int());
  return std::nullopt;
}

std::optional<std::string> timestamp_of(const json::Value& record) {
  auto text = string_member(&record, "timestamp");
  return text ? debug_inspector_check_timestamp(*text) : std::nullopt;
}

std::optional<std::string> model_of(const json::Value* object) {
  auto text = string_member(object, "model");
  return text ? debug_inspector_check_id(*text) : std::nullopt;
}

// Appends, or at the limit records the code and stops the read.
bool push_measurement(TranscriptScanState& state, UsageMeasurement measurement) {
  if (state.measurements.size() >= kMeasurementLimit) {
    state.diagnostics.insert("measurementLimitReached");
    state.stopped = true;
    return false;
  }
  state.measurements.push_back(std::move(measurement));
  return true;
}

// Replaces the measurement kept under `key`, or appends it there.
void upsert_measurement(TranscriptScanState& state, std::map<std::string, std::size_t>& index, const std::string& key,
                        UsageMeasurement measurement) {
  if (auto it = index.find(key); it != index.end()) {
    state.measurements[it->second] = std::move(measurement);
    return;
  }
  std::size_t at = state.measurements.size();
  if (push_measurement(state, std::move(measurement))) index.emplace(key, at);
}

std::optional<UsageMeasurement> claude_usage(std::string identity, std::optional<std::string> timestamp,
                                             std::optional<std::string> model, UsageScope scope,
                                             const json::Value* usage) {
  UsageMeasurement m;
  m.uncached_input = count(usage, "input_tokens");
  m.output = count(usage, "output_tokens");
  m.cache_read = count(usage, "cache_read_input_tokens");
  m.cache_write = count(usage, "cache_creation_input_tokens");
  const json::Value* creation = member(usage, "cache_creation");
  m.cache_write_5m = count(creation, "ephemeral_5m_input_tokens");
  m.cache_write_1h = count(creation, "ephemeral_1h_input_tokens");
  if (!m.uncached_input && !m.output && !m.cache_read && !m.cache_write && !m.cache_write_5m && !m.cache_write_1h)
    return std::nullopt;
  m.identity = std::move(identity);
  m.timestamp = std::move(timestamp);
  m.model = std::move(model);
  m.scope = scope;
  return m;
}

void codex_record(const json::Value& record, TranscriptScanState& state) {
  if (string_member(&record, "type") != "event_msg") return;
  const json::Value* payload = member(&record, "payload");
  if (string_member(payload, "type") != "token_count") return;
  const json::Value* info = member(payload, "info");
  if (!info) return;
  auto timestamp = timestamp_of(record);
  const std::string seq = std::to_string(state.token_count_seq + 1);
  struct Part {
    const char* key;
    UsageScope scope;
    const char* label;
  };
  for (const Part& part : {Part{"total_token_usage", UsageScope::session_cumulative, "total"},
                           Part{"last_token_usage", UsageScope::last_response, "last"}}) {
    const json::Value* usage = member(info, part.key);
    if (!usage) continue;
    UsageMeasurement m;
    m.input = count(usage, "input_tokens");
    m.cache_read = count(usage, "cached_input_tokens");
    m.output = count(usage, "output_tokens");
    m.reasoning = count(usage, "reasoning_output_tokens");
    if (!m.input && !m.cache_read && !m.output && !m.reasoning) continue;
    if (m.input && m.cache_read && *m.input >= *m.cache_read) m.uncached_input = *m.input - *m.cache_read;
    m.identity = "codex-token-count-" + seq + "-" + part.label;
    m.timestamp = timestamp;
    m.scope = part.scope;
    CodexKey key{m.input, m.cache_read, m.output, m.reasoning, m.timestamp, m.scope};
    if (!state.codex_seen.insert(key).second) continue;
    if (!push_measurement(state, std::move(m))) return;
  }
  ++state.token_count_seq;
}

void claude_record(const json::Value& record, std::string_view native_id, TranscriptScanState& state) {
  auto type = string_member(&record, "type");
  if (type != "result" && type != "assistant") return;
  if (string_member(&record, "sessionId") != native_id) {
    state.diagnostics.insert("recordIdentityMismatchSkipped");
    return;
  }
  auto timestamp = timestamp_of(record);
  if (type == "result") {
    const json::Value* usage = member(&record, "usage");
    if (!usage) return;
    std::optional<std::string> uuid;
    const json::Value* id = member(&record, "uuid");
    if (!id) id = member(&record, "id");
    if (id && id->is_string()) uuid = debug_inspector_canonical_uuid(id->as_string());
    std::string identity;
    if (uuid) {
      identity = "claude-sdk-result:" + *uuid;
    } else {
      state.diagnostics.insert("sdkResultIdentityMissing");
      identity = "claude-sdk-result-unidentified-" + std::to_string(state.result_seq + 1);
    }
    auto m = claude_usage(std::move(identity), std::move(timestamp), model_of(&record), UsageScope::sdk_result, usage);
    if (!m) return;
    if (uuid)
      upsert_measurement(state, state.result_index, *uuid, std::move(*m));
    else
      push_measurement(state, std::move(*m));
    ++state.result_seq;
    return;
  }
  const json::Value* message = member(&record, "message");
  if (!message) return;
  auto id = string_member(message, "id");
  if (!id) {
    state.diagnostics.insert("assistantMessageIdentityMissing");
    return;
  }
  if (!debug_inspector_strict_id(*id)) {
    state.diagnostics.insert("assistantMessageIdentityInvalid");
    return;
  }
  const json::Value* usage = member(message, "usage");
  if (!usage) return;
  auto m = claude_usage("claude-message:" + std::string(*id), std::move(timestamp), model_of(message),
                        UsageScope::message, usage);
  if (m) upsert_measurement(state, state.message_index, std::string(*id), std::move(*m));
}

void add_saturating(std::uint32_t& counter) {
  if (counter != UINT32_MAX) ++counter;
}

std::string_view trim_ascii(std::string_view text) {
  auto space = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool debug_inspector_strict_id(std::string_view text) {
  return checked(text, 128, [](char c) { return ascii_alnum(c) || c == '-' || c == '_'; }).has_value();
}

std::optional<std::string> debug_inspector_check_id(std::string_view text) {
  return checked(text, 128, [](char c) { return ascii_alnum(c) || c == '.' || c == '-' || c == '_'; });
}

std::optional<std::string> debug_inspector_check_timestamp(std::string_view text) {
  return checked(text, 64, [](char c) { return ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == ':'; });
}

std::optional<std::string> debug_inspector_canonical_uuid(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    char& c = out[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return std::nullopt;
      continue;
    }
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return out;
}

void debug_inspector_read_lines(records::Provider provider, std::string_view native_id, const TranscriptChunk& chunk,
                                TranscriptScanState& state) {
  if (state.stopped) return;
  std::string_view bytes = chunk.bytes;
  bool leading_fragment = false;
  if (!chunk.at_file_start && !(chunk.has_previous_byte && chunk.previous_byte == '\n')) {
    auto newline = bytes.find('\n');
    if (newline == std::string_view::npos) {
      if (!bytes.empty()) add_saturating(state.partial_lines);
      return;
    }
    leading_fragment = true;
    bytes.remove_prefix(newline + 1);
  }
  bool at_limit = false;
  while (true) {
    auto newline = bytes.find('\n');
    if (newline == std::string_view::npos) break;
    if (state.lines >= kLineLimit) {
      state.diagnostics.insert("lineLimitReached");
      state.stopped = true;
      at_limit = true;
      break;
    }
    ++state.lines;
    std::string_view line = bytes.substr(0, newline);
    bytes.remove_prefix(newline + 1);
    if (line.size() > kMaxLineBytes) {
      add_saturating(state.malformed_lines);
      state.diagnostics.insert("oversizedLineSkipped");
      continue;
    }
    line = trim_ascii(line);
    if (line.empty()) continue;
    auto record = json::parse(line);
    if (!record.ok()) {
      add_saturating(state.malformed_lines);
      continue;
    }
    if (provider == records::Provider::codex)
      codex_record(*record, state);
    else
      claude_record(*record, native_id, state);
    if (state.stopped) {
      at_limit = true;
      break;
    }
  }
  if (leading_fragment) add_saturating(state.partial_lines);
  if (!at_limit && !bytes.empty()) add_saturating(state.partial_lines);
}

}  // namespace orvex::debug_inspector
