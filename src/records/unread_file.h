// Settings files whose owner falls back to a default when they do not read:
// the file is copied beside itself as "{name}.bad" first, so the owner's next
// rewrite cannot replace the user's data with the fallback and lose it.
#pragma once

#include <filesystem>
#include <optional>

#include "common/atomic_file.h"
#include "json/codec.h"

namespace orvex::records {

// Copies `file` to "{file}.bad" (replacing an older copy); the file itself is
// left as it is. Best effort: a failed copy is not an error of the load.
void keep_unread_copy(const std::filesystem::path& file);

// The file's record; nullopt when the file is missing or cannot be read, or
// when its text does not read as T (the file is then kept as "{name}.bad").
template <class T>
std::optional<T> read_or_keep(const std::filesystem::path& file) {
  auto text = read_file_if_exists(file);
  if (!text.ok() || !*text) return std::nullopt;
  auto value = json::from_json<T>(**text);
  if (!value.ok()) {
    keep_unread_copy(file);
    return std::nullopt;
  }
  return std::move(value).value();
}

}  // namespace orvex::records
