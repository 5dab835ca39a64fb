// Finding the sessions that other agent tools keep on this machine (Claude,
// Codex, OpenCode, zcode, Cline and Antigravity), grouped by workspace, and
// exporting one OpenCode or zcode conversation from its database. Read only:
// nothing of another tool is written or started.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/provider_records.h"

namespace orvex::session_import {

using records::ExternalWorkspace;
using records::TranscriptSummary;

// The six stores below one home folder, in the fixed source order.
struct ExternalStores {
  std::filesystem::path claude_projects;
  std::filesystem::path codex_sessions;
  std::filesystem::path opencode_db;
  std::filesystem::path zcode_db;
  std::filesystem::path cline_sessions;
  std::filesystem::path antigravity;
  static ExternalStores under(const std::filesystem::path& home);
};

// The home folder, else USERPROFILE; nothing when neither is set.
std::optional<std::filesystem::path> import_home_folder();

std::vector<ExternalWorkspace> scan_external_sessions_body(std::uint32_t since_days, std::uint32_t limit);
std::vector<ExternalWorkspace> scan_external_stores(const ExternalStores& stores, std::uint32_t since_days,
                                                    std::uint32_t limit);

// The readers of the other tools' stores; each adds what it can read.
std::optional<sqlite::Connection> external_session_db_open(const std::filesystem::path& path);
void read_sqlite_store_sessions(const std::filesystem::path& database, const std::string& source,
                                std::vector<TranscriptSummary>& list);
std::uint32_t count_session_messages(sqlite::Connection& db, std::string_view session_id);
std::optional<std::string> format_millis_as_day(std::int64_t millis);
void read_cline_sessions(const std::filesystem::path& sessions, std::vector<TranscriptSummary>& list);
void read_antigravity_sessions(const std::filesystem::path& folder, std::vector<TranscriptSummary>& list);

// One conversation as {"messages":[{"parts":[...],"role":...,"time":...}]},
// compact, keys sorted, at most 5000 parts in all.
Result<std::string> read_external_transcript_body(std::string_view source, std::string_view session_id);
Result<std::string> export_sqlite_transcript(const std::filesystem::path& database, std::string_view session_id);

}  // namespace orvex::session_import
