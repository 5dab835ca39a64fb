// Walking a provider account's conversation folders: every transcript file
// into the catalogue, every unusable item into the diagnostics; and finding
// one conversation's transcript file by its id.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/provider_records.h"

namespace orvex::provider_sessions {

using records::Provider;
using records::ProviderConversation;

// Conversations by source key, one per key.
using ConversationCatalogue = std::map<std::string, ProviderConversation>;

// Folders deeper than this below the starting folder are not read.
inline constexpr std::uint8_t kMaxWalkDepth = 8;
// Sub-folders deeper than this are not searched for a transcript.
inline constexpr unsigned kMaxTranscriptSearchDepth = 6;

// Puts the entry into the catalogue unless one of its key is newer.
void insert_conversation(ConversationCatalogue& catalogue, ProviderConversation entry);

// Reads every transcript below `folder` into the catalogue (keys made from
// `source_root`), appending a diagnostic for each folder it cannot list or
// that lies too deep, and each non-empty file no reader accepts. Symbolic
// links and mount points are never followed; a missing folder is silent.
void walk_conversation_folder(Provider provider, const std::filesystem::path& folder,
                              const std::filesystem::path& source_root, const std::string& account_id,
                              std::uint8_t depth, ConversationCatalogue& catalogue,
                              std::vector<std::string>& diagnostics);

// A transcript file to summarise, with its Claude project folder's name; an
// empty path is passed over.
struct TranscriptFile {
  std::filesystem::path file;
  std::string folder_name;
};

// The transcript files below `folder` that walk_conversation_folder reads, in
// its order (depth first, listing order): names whose extension is exactly
// "jsonl", at most kMaxWalkDepth folders down, links and mount points not
// entered; unreadable folders pass silently.
std::vector<TranscriptFile> collect_transcript_files(Provider provider, const std::filesystem::path& folder);

// The summaries of the files, in their order, read line by line on a few
// threads, each through a buffer of a fixed size (a line longer than that is
// held by one thread at a time); nothing for a file no reader accepts.
std::vector<std::optional<records::TranscriptSummary>> summarize_transcript_files(
    Provider provider, const std::vector<TranscriptFile>& files);

// The first file below `folder` named "{id}.jsonl" (Claude) or ending with
// "{id}.jsonl" (Codex), depth first in listing order; links are skipped, and
// Claude's "subagents" folders. Unreadable folders count as empty.
std::optional<std::filesystem::path> find_native_transcript(Provider provider, const std::filesystem::path& folder,
                                                            std::string_view native_id, unsigned depth = 0);

}  // namespace orvex::provider_sessions
