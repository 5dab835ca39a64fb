// The files of a session's checkpoint folder ("manifest.json",
// "turn-review.json", "turns/{id}.json") and the checkpoint commands' results.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json/record.h"

namespace orvex::records {

// Kept per entry in Manifest's `files` and `after`. A new state needs its own text in the list
// below, which ties the states to their JSON form.
enum class CheckpointFileState { contents, missing, skipped };
ORVEX_JSON_ENUM(CheckpointFileState, {CheckpointFileState::contents, "contents"},
                {CheckpointFileState::missing, "missing"}, {CheckpointFileState::skipped, "skipped"});

struct ChangeStats {
  // A plain string, so the type itself does not hold it to these three words.
  std::string status;  // "added", "deleted" or "modified"
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
};
ORVEX_JSON_RECORD(ChangeStats,
    json::field("status", &ChangeStats::status),
    json::field("additions", &ChangeStats::additions),
    json::field("deletions", &ChangeStats::deletions));

// The maps and sets are ordered and hold a key once, so walking them gives the same order however
// they were filled. `cwd` decides in read_manifest_for whether the manifest counts at all.
struct Manifest {
  std::string cwd;
  std::map<std::string, CheckpointFileState> files;
  std::set<std::string> touched;
  std::set<std::string> tracked;
  std::set<std::string> prepared;
  std::map<std::string, CheckpointFileState> after;
  std::map<std::string, ChangeStats> stats;
  std::set<std::string> diverged;
};
// Only `cwd` and `files` must be present: {"cwd":"/w","files":{}} reads as a manifest with the six
// others empty. A field added later needs the defaulted flag too if manifests already on disk are
// to keep reading.
ORVEX_JSON_RECORD(Manifest,
    json::field("cwd", &Manifest::cwd),
    json::field("files", &Manifest::files),
    json::field("touched", &Manifest::touched, json::defaulted),
    json::field("tracked", &Manifest::tracked, json::defaulted),
    json::field("prepared", &Manifest::prepared, json::defaulted),
    json::field("after", &Manifest::after, json::defaulted),
    json::field("stats", &Manifest::stats, json::defaulted),
    json::field("diverged", &Manifest::diverged, json::defaulted));

// One turn, held by TurnReview or, on its own, by SavedTurn. An absent string is not the same as
// an empty one, so test the optional members for presence, not for emptiness.
struct RecordedTurn {
  std::string id;
  std::optional<std::string> before;
  std::optional<std::string> after;
  std::optional<std::string> head;
  bool shared = false;
  std::optional<std::string> error;
  std::set<std::string> dismissed;
  std::set<std::string> edited;
};
// `dismissed` and `edited` may be missing and then read as empty sets. The optional members have
// no omit_absent flag, so their keys are written even without a value.
ORVEX_JSON_RECORD(RecordedTurn,
    json::field("id", &RecordedTurn::id),
    json::field("before", &RecordedTurn::before),
    json::field("after", &RecordedTurn::after),
    json::field("head", &RecordedTurn::head),
    json::field("shared", &RecordedTurn::shared),
    json::field("error", &RecordedTurn::error),
    json::field("dismissed", &RecordedTurn::dismissed, json::defaulted),
    json::field("edited", &RecordedTurn::edited, json::defaulted));

// Either turn may be absent, independently of the other. `cwd` is what records_folder compares
// with the folder at hand.
struct TurnReview {
  std::string cwd;
  std::string repo;
  std::optional<RecordedTurn> active;
  std::optional<RecordedTurn> latest;
};
ORVEX_JSON_RECORD(TurnReview,
    json::field("cwd", &TurnReview::cwd),
    json::field("repo", &TurnReview::repo),
    json::field("active", &TurnReview::active),
    json::field("latest", &TurnReview::latest));

// Repeats `cwd` and `repo` beside the turn, so the record can be matched to its folder without a
// TurnReview. Unlike there, the turn is not optional.
struct SavedTurn {
  std::string cwd;
  std::string repo;
  RecordedTurn turn;
};
ORVEX_JSON_RECORD(SavedTurn,
    json::field("cwd", &SavedTurn::cwd),
    json::field("repo", &SavedTurn::repo),
    json::field("turn", &SavedTurn::turn));

struct CheckpointFile {
  std::string path;
  std::string relative;
  std::string status;
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
  // This and `undoable` start out true, so code that fills in the record must clear them where
  // they do not hold.
  bool exact = true;
  bool undoable = true;
};
ORVEX_JSON_RECORD(CheckpointFile,
    json::field("path", &CheckpointFile::path),
    json::field("relative", &CheckpointFile::relative),
    json::field("status", &CheckpointFile::status),
    json::field("additions", &CheckpointFile::additions),
    json::field("deletions", &CheckpointFile::deletions),
    json::field("exact", &CheckpointFile::exact),
    json::field("undoable", &CheckpointFile::undoable));

// Wraps the list in an object, so no files gives {"files":[]} and not a bare array.
struct CheckpointFiles {
  std::vector<CheckpointFile> files;
};
ORVEX_JSON_RECORD(CheckpointFiles, json::field("files", &CheckpointFiles::files));

struct CheckpointFileDiff {
  std::string path;
  std::string relative;
  std::string status;
  std::string original;
  std::string current;
  bool binary = false;
  bool too_large = false;
};
ORVEX_JSON_RECORD(CheckpointFileDiff,
    json::field("path", &CheckpointFileDiff::path),
    json::field("relative", &CheckpointFileDiff::relative),
    json::field("status", &CheckpointFileDiff::status),
    json::field("original", &CheckpointFileDiff::original),
    json::field("current", &CheckpointFileDiff::current),
    json::field("binary", &CheckpointFileDiff::binary),
    json::field("tooLarge", &CheckpointFileDiff::too_large));

struct CheckpointApplyResult {
  std::vector<std::string> files;
  // A bare count: it does not say which entries it covers.
  std::uint64_t already_applied = 0;
};
ORVEX_JSON_RECORD(CheckpointApplyResult,
    json::field("files", &CheckpointApplyResult::files),
    json::field("alreadyApplied", &CheckpointApplyResult::already_applied));

// "manifest.json" in a checkpoint folder: nullopt when the file is missing or
// holds null; the reader's message (with its position) when it does not read.
Result<std::optional<Manifest>> read_manifest(const std::filesystem::path& folder);
// Whether a manifest's or review's `cwd` is the folder a checkpoint command
// names, the two compared part by part as paths; one recorded for another
// folder counts as none.
bool records_folder(const std::string& recorded_cwd, const std::filesystem::path& folder);

// The manifest of `folder`'s checkpoint, or none when it records another folder.
Result<std::optional<Manifest>> read_manifest_for(const std::filesystem::path& checkpoint_folder,
                                                  const std::filesystem::path& cwd);

// Written with two-space indentation through "manifest.json.tmp" and a rename.
Status write_manifest(const std::filesystem::path& folder, const Manifest& manifest);

// A compact-text record file written whole through "{name}.tmp" and a rename
// ("turn-review.json", "turns/{id}.json").
template <class T>
Status write_record_file(const std::filesystem::path& file, const T& record);
// Gives nullopt when the file is missing or holds null; a failed read, or text that does not fit
// T, is an error instead.
template <class T>
Result<std::optional<T>> read_record_file(const std::filesystem::path& file);

}  // namespace orvex::records

#include "common/atomic_file.h"

namespace orvex::records {

// Defined in the header because callers instantiate it with their own record type. The record
// becomes text before the file is touched, so a failed conversion leaves an existing file as it
// was.
template <class T>
Status write_record_file(const std::filesystem::path& file, const T& record) {
  std::string text = TRY(json::to_json(record));
  return write_file_atomically(file, text);
}

template <class T>
Result<std::optional<T>> read_record_file(const std::filesystem::path& file) {
  auto text = TRY(read_file_if_exists(file));
  if (!text) return std::optional<T>();
  // Read as optional<T>, so that the text null gives nullopt. An empty file does not: its text
  // exists and goes to the parser, which finds no JSON value in it.
  return json::from_json<std::optional<T>>(*text);
}

}  // namespace orvex::records
