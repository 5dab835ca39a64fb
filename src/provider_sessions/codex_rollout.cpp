/*
 * Builds a session summary in one pass over a rollout's lines, keeping just a few running values
 * instead of the records. The first usable id, folder and title are kept, while the message count
 * and latest time go on changing to the last line read. Fallbacks for missing values are applied
 * after the pass.
 */
#include "provider_sessions/codex_rollout.h"

#include "common/text.h"
#include "common/utf8.h"

namespace orvex::provider_sessions {

// Parts of another type, without text or with blank text are passed over: an image, then "  ",
// then " Fix it " gives "Fix it".
std::optional<std::string> codex_first_input_text(const json::Value& payload) {
  const json::Value* content = payload.find("content");
  if (!content || !content->is_array()) return std::nullopt;
  for (const json::Value& part : content->as_array()) {
    const std::string* type = string_member(part, "type");
    if (!type || *type != "input_text") continue;
    const std::string* text = string_member(part, "text");
    if (!text) continue;
    std::string_view trimmed = trim_unicode_space(*text);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::optional<TranscriptSummary> summarize_codex_rollout(const std::filesystem::path& file) {
  LineBuffer buffer;
  return summarize_codex_rollout(file, buffer);
}

std::optional<TranscriptSummary> summarize_codex_rollout(const std::filesystem::path& file, LineBuffer& buffer) {
  std::optional<std::string> id;
  std::optional<std::string> cwd;
  std::optional<std::string> title;
  LatestTime latest;
  std::uint32_t messages = 0;
  std::size_t recognised = 0;
  const auto read = stream_transcript_lines(file, kTranscriptLineLimit, 0, buffer, [&](const TranscriptLine& line) {
    if (!line.record) return;
    const RawRecord& record = *line.record;
    // A timestamp alone makes the file count as a rollout, whatever the record's type. A dated
    // message adds two to this counter, which matters only as zero or not.
    if (take_record_timestamp(latest, record)) ++recognised;
    const std::optional<std::string> type = record.string("type");
    if (!type) return;
    if (*type == "response_item") {
      const std::optional<RawRecord> payload = record.object("payload");
      if (!payload || payload->string("type") != "message") return;
      const std::optional<std::string> role = payload->string("role");
      if (role == "assistant") {
        ++messages;
        ++recognised;
      } else if (role == "user") {
        ++messages;
        ++recognised;
        // Injected context leaves the title unset, so the next user message is tried. Once a title
        // is found, later contents are not extracted.
        if (!title) {
          json::Object message;
          if (std::optional<json::Value> content = payload->value("content")) message.set("content", std::move(*content));
          if (auto typed = codex_first_input_text(json::Value(std::move(message))); typed && !is_injected_context(*typed))
            title = std::move(typed);
        }
      }
    } else if (*type == "session_meta") {
      ++recognised;
      const std::optional<RawRecord> payload = record.object("payload");
      if (!payload) return;
      std::optional<std::string> meta_id = payload->string("id");
      // Id and folder are filled separately, so a later session_meta can supply the one that an
      // earlier record lacked.
      if (!id && meta_id && !meta_id->empty()) id = std::move(meta_id);
      std::optional<std::string> meta_cwd = payload->string("cwd");
      if (!cwd && meta_cwd && !meta_cwd->empty()) cwd = std::move(meta_cwd);
    }
  });
  if (!read || recognised == 0) return std::nullopt;
  // A rollout without a usable session_meta id goes by its file name without the extension.
  if (!id) {
    id = file_stem_text(file);
    if (!id) return std::nullopt;
  }
  return make_summary({std::move(*id), title ? normalize_title(*title) : kUntitledSession,
                       cwd ? std::move(*cwd) : kUnknownWorkspace, std::move(latest), messages},
                      "codex", file);
}

}  // namespace orvex::provider_sessions
