// The front end embedded in the executable: every file of the built UI as one
// Brotli stream, in a table generated at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::framework {

struct AssetEntry {
  const char* path;  // "/index.html"; nullptr for an empty slot
  std::size_t path_size;
  const unsigned char* data;  // Brotli stream
  std::size_t data_size;
  std::size_t raw_size;
};

// The hashes of one page's inline scripts, "'sha256-…'".
struct PageScriptHashes {
  const char* path;  // "/index.html"
  const char* const* hashes;
  std::size_t count;
};

struct AssetTable {
  const AssetEntry* slots;
  std::size_t slot_count;
  const uint32_t* seeds;
  std::size_t bucket_count;
  std::size_t file_count;
  // One hash per embedded ".js" file, over its uncompressed bytes.
  const char* const* script_hashes = nullptr;
  std::size_t script_hash_count = 0;
  const PageScriptHashes* pages = nullptr;
  std::size_t page_count = 0;

  // The entry stored under exactly this path, or nullptr.
  const AssetEntry* find(std::string_view path) const;
  // The script hashes a page's policy allows: every script file's, then the
  // page's own inline scripts'.
  std::vector<std::string_view> script_hashes_for_page(std::string_view page_path) const;
};

// The table linked into this executable.
const AssetTable& embedded_assets();

// Decompressed bytes of an entry.
std::optional<std::string> decompress_asset(const AssetEntry& entry);

struct ServedAsset {
  std::string path;  // the table path that answered
  std::string body;
  std::string content_type;
};

// Answers a request path of the application scheme: the query is dropped, one
// trailing "/" removed, percent escapes decoded, an empty path becomes
// "index.html"; then the path, path + ".html", path + "/index.html" and finally
// "/index.html" are tried in turn.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// Content type for a file name by its extension.
std::string content_type_for(std::string_view path);

}  // namespace orvex::framework
