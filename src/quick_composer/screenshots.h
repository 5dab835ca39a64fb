// The quick composer's screenshot files: captures handed to the page live in
// a private temporary folder until the launch that uses them copies them into
// the attachment store, the page releases them, or a later start's clean-up
// finds them a day old with their program gone.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/result.h"
#include "records/composer_records.h"

namespace orvex::quick_composer {

inline constexpr char k_capture_file[] = "Screenshot.png";
inline constexpr long long k_capture_max_age_seconds = 86'400;

// Managed state: the capture files handed out and not yet released or kept.
struct Captures {
  std::mutex lock;
  std::unordered_set<std::string> paths;
};

// The folder that holds one folder per capture: "orvex-captures" in
// $XDG_RUNTIME_DIR, else "orvex-captures-{uid}" in the temporary folder.
// Created mode 0700 and refused when another user owns it or it is a link.
Result<std::filesystem::path> captures_root();
// A fresh "{pid}-{uuid}" folder under the root, made exclusively.
Result<std::filesystem::path> new_capture_folder();

void register_capture(Captures& captures, const std::string& path);
// Forgets the path and deletes its file (and its folder when empty).
void release_capture(Captures& captures, const std::string& path);
// Deletes a file, then its folder when that is empty; errors are ignored.
void delete_capture_file(const std::filesystem::path& file);

// Copies each registered capture the attachments name into
// "attachments/quick-captures/{uuid}/Screenshot.png" of `store` and points
// the attachment there; on a failure nothing changes (copies made are removed).
Result<std::vector<records::QuickAttachment>> persist_quick_captures_into(Captures& captures,
                                                                          const std::filesystem::path& app_data,
                                                                          std::vector<records::QuickAttachment> list);
// The same into the application-data folder.
Result<std::vector<records::QuickAttachment>> persist_quick_captures(Captures& captures,
                                                                     std::vector<records::QuickAttachment> list);

// Deletes capture folders of programs no longer running that are a day old.
void quick_captures_cleanup_in(const std::filesystem::path& root, long long now_seconds);
void quick_captures_cleanup();

}  // namespace orvex::quick_composer
