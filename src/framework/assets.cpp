/*
 * Turns a request path into an embedded file's bytes and content type. The path is normalised,
 * tried against the table under several names, and the first entry found is decompressed into a
 * fresh string. Nothing is cached, so each request decompresses again. The same table also
 * supplies the script hashes for a page's policy.
 */
#include "framework/assets.h"

#include <brotli/decode.h>

#include <cstring>

#include "common/percent_encode.h"
#include "common/utf8.h"
#include "framework/asset_hash.h"

namespace orvex::framework {

const AssetEntry* AssetTable::find(std::string_view path) const {
  // Leaves before the modulo below, so a table without files may have zero buckets and slots.
  if (file_count == 0) return nullptr;
  // Seed 0 picks a bucket, and that bucket's seed picks the one slot the path could occupy, so
  // there is no probing.
  uint32_t seed = seeds[asset_hash(path, 0) % bucket_count];
  const AssetEntry& e = slots[asset_hash(path, seed) % slot_count];
  // An unknown path also lands on some slot, so the stored path decides; equal sizes keep memcmp
  // within both strings.
  if (e.path == nullptr || e.path_size != path.size()) return nullptr;
  return std::memcmp(e.path, path.data(), path.size()) == 0 ? &e : nullptr;
}

std::vector<std::string_view> AssetTable::script_hashes_for_page(std::string_view page_path) const {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < script_hash_count; ++i) out.emplace_back(script_hashes[i]);
  for (std::size_t p = 0; p < page_count; ++p)
    if (page_path == pages[p].path)
      for (std::size_t i = 0; i < pages[p].count; ++i) out.emplace_back(pages[p].hashes[i]);
  return out;
}

std::optional<std::string> decompress_asset(const AssetEntry& entry) {
  std::string out(entry.raw_size, '\0');
  std::size_t size = entry.raw_size;
  // `size` goes in as the buffer's capacity and comes out as the bytes written: a longer stream
  // fails, a shorter one is caught by the comparison.
  if (BrotliDecoderDecompress(entry.data_size, entry.data, &size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != entry.raw_size)
    return std::nullopt;
  return out;
}

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string content_type_for(std::string_view path) {
  struct Kind {
    const char* ext;
    const char* type;
  };
  static const Kind kinds[] = {
      {".html", "text/html"},        {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},         {".webp", "image/webp"},       {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},      {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".otf", "font/otf"},          {".wasm", "application/wasm"}, {".txt", "text/plain"},
      {".map", "application/json"},
  };
  for (const auto& k : kinds)
    if (ends_with(path, k.ext)) return k.type;
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  // The query is cut before decoding, so an escaped "%3F" stays part of the path.
  std::string_view p = request_path.substr(0, request_path.find('?'));
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string decoded = utf8_lossy(percent_decode(p));
  if (!decoded.empty() && decoded.front() == '/') decoded.erase(0, 1);
  if (decoded.empty()) decoded = "index.html";
  std::string path = "/" + decoded;

  // "/docs/?x=1" has become "/docs" here, so "/docs", "/docs.html", "/docs/index.html" and
  // "/index.html" are tried.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    const AssetEntry* entry = table.find(candidate);
    if (!entry) continue;
    auto body = decompress_asset(*entry);
    // An entry that fails to decompress ends the request instead of falling through to the next
    // candidate.
    if (!body) return std::nullopt;
    return ServedAsset{candidate, std::move(*body), content_type_for(candidate)};
  }
  return std::nullopt;
}

}  // namespace orvex::framework
