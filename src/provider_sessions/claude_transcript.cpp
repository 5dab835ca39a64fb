#include "provider_sessions/claude_transcript.h"

#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "json/reader.h"

namespace orvex::provider_sessions {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first usable user text of a "user" record's content; nothing when the
// record gives none (an injected first text gives none either).
std::optional<std::string> claude_user_text(const RawRecord& record) {
  const std::optional<RawRecord> message = record.object("message");
  if (!message) return std::nullopt;
  const std::optional<json::Value> parsed = message->value("content");
  if (!parsed) return std::nullopt;
  const json::Value* content = &*parsed;
  std::string_view candidate;
  if (const std::string* s = content->if_string()) {
    candidate = trim_unicode_space(*s);
  } else if (const json::Array* parts = content->if_array()) {
    for (const json::Value& part : *parts) {
      const std::string* type = string_member(part, "type");
      const std::string* text = string_member(part, "text");
      if (!type || *type != "text" || !text) continue;
      std::string_view trimmed = trim_unicode_space(*text);
      if (trimmed.empty()) continue;
      candidate = trimmed;
      break;
    }
  }
  if (candidate.empty() || is_injected_context(candidate)) return std::nullopt;
  return std::string(candidate);
}

}  // namespace

std::optional<std::string> TitleSlot::text_for(std::string_view session_id) const {
  const TitleCandidate* named = nullptr;
  if (auto it = by_session.find(session_id); it != by_session.end() && it->second.text) named = &it->second;
  const TitleCandidate* plain = general.text ? &general : nullptr;
  if (named && plain) return named->position > plain->position ? named->text : plain->text;
  if (named) return named->text;
  if (plain) return plain->text;
  return std::nullopt;
}

std::optional<std::string_view> find_raw_timestamp(std::string_view line) {
  constexpr std::string_view key = "\"timestamp\":\"";
  std::size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  at += key.size();
  std::size_t end = line.find('"', at);
  if (end == std::string_view::npos) return std::nullopt;
  return line.substr(at, end - at);
}

bool record_title_candidate(const json::Value& record, std::string_view key, TitleSlot& slot,
                            const std::optional<std::string>& session_id, std::uint64_t position) {
  const std::string* text = string_member(record, key);
  if (!text || trim_unicode_space(*text).empty()) return false;
  TitleCandidate& target = session_id ? slot.by_session[*session_id] : slot.general;
  if (!target.text || position >= target.position) {
    target.position = position;
    target.text = *text;
  }
  return true;
}

bool apply_claude_title_record(const json::Value& record, std::uint64_t position, ClaudeTitleSlots& slots) {
  const std::string* type = string_member(record, "type");
  if (!type || (*type != "summary" && *type != "ai-title" && *type != "custom-title")) return false;
  std::optional<std::string> session_id;
  if (const json::Value* sid = record.find("sessionId")) {
    const std::string* s = sid->if_string();
    if (!s || trim_unicode_space(*s).empty()) return false;
    session_id = *s;
  }
  bool gave = record_title_candidate(record, "customTitle", slots.custom, session_id, position);
  gave = record_title_candidate(record, "aiTitle", slots.ai, session_id, position) || gave;
  if (*type == "summary") gave = record_title_candidate(record, "summary", slots.summary, session_id, position) || gave;
  return gave;
}

std::string claude_folder_name_cwd(std::string_view name) {
  if (name.empty()) return {};
  std::string out;
  if (name.size() >= 3 && is_ascii_letter(name[0]) && name[1] == '-' && name[2] == '-') {
    out.push_back(name[0]);
    out += ":\\";
    for (char c : name.substr(3)) out.push_back(c == '-' ? '\\' : c);
    return out;
  }
  for (char c : name) out.push_back(c == '-' ? '/' : c);
  return out;
}

std::optional<TranscriptSummary> summarize_claude_transcript(const std::filesystem::path& file,
                                                            std::string_view folder_name) {
  LineBuffer buffer;
  return summarize_claude_transcript(file, folder_name, buffer);
}

std::optional<TranscriptSummary> summarize_claude_transcript(const std::filesystem::path& file,
                                                            std::string_view folder_name, LineBuffer& buffer) {
  std::optional<std::string> id;
  std::optional<std::string> cwd;
  std::optional<std::string> first_user_text;
  LatestTime latest;
  ClaudeTitleSlots titles;
  std::uint32_t messages = 0;
  std::size_t recognised = 0;
  const auto read = stream_transcript_lines(file, kTranscriptLineLimit, kClaudeTitleTailBytes, buffer, [&](const TranscriptLine& line) {
    if (!line.has_type) {
      if (auto raw = find_raw_timestamp(line.text)) {
        if (auto seconds = parse_rfc3339_seconds(*raw)) {
          keep_latest_timestamp(latest, static_cast<std::uint64_t>(*seconds), *raw);
          ++recognised;
        }
      }
      return;
    }
    if (!line.record) return;
    const RawRecord& record = *line.record;
    if (take_record_timestamp(latest, record)) ++recognised;
    const std::optional<std::string> type = record.string("type");
    if (type == "summary" || type == "ai-title" || type == "custom-title") {
      // Title records are small: read whole.
      Result<json::Value> whole = json::parse(line.text);
      const bool gave = whole.ok() && apply_claude_title_record(*whole, line.position, titles);
      if (gave || type == "summary") ++recognised;
      return;
    }
    if (record.has_text("sessionId")) {
      if (!id) id = record.string("sessionId");
      ++recognised;
    }
    if (record.has_text("cwd")) {
      if (!cwd) cwd = record.string("cwd");
      ++recognised;
    }
    if (type == "user") {
      ++messages;
      ++recognised;
      if (!first_user_text) first_user_text = claude_user_text(record);
    } else if (type == "assistant") {
      ++messages;
      ++recognised;
    }
  });
  if (!read) return std::nullopt;
  if (read->first.more) {
    // Title records near the end of a long file still name the conversation.
    // The tail holds the file's last bytes from `tail_at` on.
    std::string_view tail = read->tail;
    const std::size_t tail_at = read->size - tail.size();
    std::size_t start = (read->size > kClaudeTitleTailBytes ? read->size - kClaudeTitleTailBytes : 0) - tail_at;
    while (!is_char_boundary(tail, start)) ++start;
    if (tail_at + start > 0 && tail[start - 1] != '\n') {
      std::size_t nl = tail.find('\n', start);
      start = nl == std::string_view::npos ? tail.size() : nl + 1;
    }
    if (tail_at + start < read->first.end) start = read->first.end - tail_at;
    read_transcript_lines(tail, start, SIZE_MAX, [&](const TranscriptLine& line) {
      if (!line.record) return;
      const std::optional<std::string> type = line.record->string("type");
      if (type != "summary" && type != "ai-title" && type != "custom-title") return;
      if (Result<json::Value> whole = json::parse(line.text); whole.ok())
        apply_claude_title_record(*whole, kTranscriptLineLimit + line.position, titles);
    });
  }
  if (recognised == 0) return std::nullopt;
  if (!id) id = file_stem_text(file);
  if (!id || id->empty()) return std::nullopt;
  std::string title;
  if (auto custom = titles.custom.text_for(*id)) title = std::move(*custom);
  else if (auto ai = titles.ai.text_for(*id)) title = std::move(*ai);
  else if (auto sum = titles.summary.text_for(*id)) title = normalize_title(*sum);
  else if (first_user_text) title = normalize_title(*first_user_text);
  else title = kUntitledSession;
  std::string folder = cwd ? std::move(*cwd) : claude_folder_name_cwd(folder_name);
  return make_summary({std::move(*id), std::move(title), std::move(folder), std::move(latest), messages}, "claude", file);
}

}  // namespace orvex::provider_sessions
