// Note and artifact records: the note as returned, the note upsert, the
// artifact's kind, upsert and record. Artifacts are rows of the notes table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace orvex::records {

struct NoteRecord {
  std::string id;
  std::string slug;
  std::string title;
  std::string body;
  std::vector<std::string> tags;
  std::optional<std::string> source_session_id;
  std::optional<std::string> source_cwd;
  bool slug_pending = false;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};
ORVEX_JSON_RECORD(NoteRecord,
    json::field("id", &NoteRecord::id),
    json::field("slug", &NoteRecord::slug),
    json::field("title", &NoteRecord::title),
    json::field("body", &NoteRecord::body),
    json::field("tags", &NoteRecord::tags),
    json::field("sourceSessionId", &NoteRecord::source_session_id, json::omit_absent),
    json::field("sourceCwd", &NoteRecord::source_cwd, json::omit_absent),
    json::field("slugPending", &NoteRecord::slug_pending),
    json::field("createdAt", &NoteRecord::created_at),
    json::field("updatedAt", &NoteRecord::updated_at));

struct NoteUpsert {
  std::string id;
  std::string title;
  std::string body;
  std::vector<std::string> tags;
  std::optional<std::string> source_session_id;
  std::optional<std::string> source_cwd;
  bool finalize_slug = false;
  // The keys the caller sent: an update keeps the stored tags when `tags` is
  // left out. A record built in code counts as sending every key.
  json::SentKeys sent;
};
ORVEX_JSON_RECORD_WITH_SENT_KEYS(NoteUpsert, &NoteUpsert::sent,
    json::field("id", &NoteUpsert::id),
    json::field("title", &NoteUpsert::title),
    json::field("body", &NoteUpsert::body),
    json::field("tags", &NoteUpsert::tags, json::defaulted),
    json::field("sourceSessionId", &NoteUpsert::source_session_id, json::defaulted),
    json::field("sourceCwd", &NoteUpsert::source_cwd, json::defaulted),
    json::field("finalizeSlug", &NoteUpsert::finalize_slug, json::defaulted));

// A stored note image: the source file's own name and the reference the
// note's markdown uses for it.
struct NoteImageRef {
  std::string name;
  std::string markdown_path;
};
ORVEX_JSON_RECORD(NoteImageRef,
    json::field("name", &NoteImageRef::name),
    json::field("markdownPath", &NoteImageRef::markdown_path));

enum class ArtifactKind { document, html };
ORVEX_JSON_ENUM(ArtifactKind, {ArtifactKind::document, "document"}, {ArtifactKind::html, "html"});

struct ArtifactUpsert {
  std::string id;
  ArtifactKind kind = ArtifactKind::document;
  std::string title;
  std::string body;
  std::optional<std::string> source_session_id;
  std::optional<std::string> source_cwd;
};
ORVEX_JSON_RECORD(ArtifactUpsert,
    json::field("id", &ArtifactUpsert::id),
    json::field("kind", &ArtifactUpsert::kind),
    json::field("title", &ArtifactUpsert::title),
    json::field("body", &ArtifactUpsert::body),
    json::field("sourceSessionId", &ArtifactUpsert::source_session_id, json::defaulted),
    json::field("sourceCwd", &ArtifactUpsert::source_cwd, json::defaulted));

struct ArtifactRecord {
  std::string id;
  ArtifactKind kind = ArtifactKind::document;
  std::string title;
  std::string body;
  std::optional<std::string> source_session_id;
  std::optional<std::string> source_cwd;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};
ORVEX_JSON_RECORD(ArtifactRecord,
    json::field("id", &ArtifactRecord::id),
    json::field("kind", &ArtifactRecord::kind),
    json::field("title", &ArtifactRecord::title),
    json::field("body", &ArtifactRecord::body),
    json::field("sourceSessionId", &ArtifactRecord::source_session_id, json::omit_absent),
    json::field("sourceCwd", &ArtifactRecord::source_cwd, json::omit_absent),
    json::field("createdAt", &ArtifactRecord::created_at),
    json::field("updatedAt", &ArtifactRecord::updated_at));

}  // namespace orvex::records
