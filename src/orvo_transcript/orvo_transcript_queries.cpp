#include "orvo_transcript/orvo_transcript_queries.h"

#include "common/text.h"
#include "common/unicode.h"
#include "json/reader.h"

namespace orvex::orvo_transcript {

Result<bool> orvo_transcript_exists_query(sqlite::Connection& conn, const std::string& session_id) {
  auto stmt = TRY(conn.prepare("SELECT EXISTS(SELECT 1 FROM orvo_transcripts WHERE session_id = ?1)"));
  TRY_STATUS(stmt.bind(1, session_id));
  TRY(stmt.step());
  return stmt.raw_integer(0) != 0;
}

Result<json::Value> orvo_transcript_search_query(sqlite::Connection& conn, const std::string& session_id,
                                                 const std::string& needle, int64_t limit) {
  auto stmt = TRY(conn.prepare(
      "SELECT block_json FROM orvo_blocks WHERE session_id = ?1 AND instr(search_text, ?2) > 0 ORDER BY seq LIMIT ?3"));
  TRY_STATUS(stmt.bind_all(session_id, needle, limit));
  json::Array blocks;
  while (TRY(stmt.step())) {
    auto block = json::parse(TRY(stmt.text_view(0)));
    if (!block.ok()) return make_error("Invalid orvo block JSON: " + block.error());
    blocks.push_back(std::move(block).value());
  }
  return json::Value(std::move(blocks));
}

Result<std::vector<std::string>> orvo_transcript_image_paths_query(sqlite::Connection& conn,
                                                                   const std::string& session_id) {
  auto stmt = TRY(conn.prepare(
      "SELECT json_extract(block_json, '$.image.path') FROM orvo_blocks WHERE session_id = ?1 "
      "AND json_extract(block_json, '$.role') = 'image' AND json_type(block_json, '$.image.path') = 'text'"));
  TRY_STATUS(stmt.bind(1, session_id));
  std::vector<std::string> paths;
  while (TRY(stmt.step())) paths.push_back(TRY(stmt.text(0)));
  return paths;
}

Result<std::vector<std::string>> orvo_block_find_query(sqlite::Connection& conn, const std::string& query,
                                                       const std::string& session_id) {
  auto stmt = TRY(conn.prepare(
      "SELECT block_id FROM orvo_blocks WHERE session_id = ?1 AND instr(search_text, ?2) > 0 ORDER BY seq LIMIT 1000"));
  std::string needle = unicode_lower(trim_unicode_space(query));
  std::vector<std::string> ids;
  if (needle.empty()) return ids;
  TRY_STATUS(stmt.bind_all(session_id, needle));
  while (TRY(stmt.step())) ids.push_back(TRY(stmt.text(0)));
  return ids;
}

}  // namespace orvex::orvo_transcript
