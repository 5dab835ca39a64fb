// Build-time tool: compresses every file of the built front end with Brotli
// and writes a C++ source holding them in a minimal perfect hash table, so a
// lookup at run time costs one hash of the path and one comparison.
//
//   orvex_embed_assets <dist folder> <output .cpp>
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/asset_hash.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string path;  // "/index.html"
  std::string compressed;
  std::size_t raw_size = 0;
  std::vector<std::string> inline_script_hashes;  // pages only
  std::string script_hash;                        // ".js" files only
};

// "'sha256-{base64 of the digest}'", the source form of a script hash.
std::string script_hash(std::string_view bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

// Hashes of the inline scripts of a page: the text between the tags of
// every script element without a src attribute.
std::vector<std::string> inline_script_hashes(const std::string& html) {
  std::vector<std::string> out;
  std::string lower = html;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t pos = 0;
  while ((pos = lower.find("<script", pos)) != std::string::npos) {
    std::size_t tag_end = lower.find('>', pos);
    if (tag_end == std::string::npos) break;
    std::string tag = lower.substr(pos, tag_end - pos);
    std::size_t close = lower.find("</script", tag_end);
    if (close == std::string::npos) break;
    bool external = tag.find(" src=") != std::string::npos || tag.find("\tsrc=") != std::string::npos ||
                    tag.find("\nsrc=") != std::string::npos;
    if (!external) out.push_back(script_hash(std::string_view(html).substr(tag_end + 1, close - tag_end - 1)));
    pos = close + 8;
  }
  return out;
}

bool has_suffix(const std::string& s, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string compress(const std::string& raw) {
  std::size_t out_size = BrotliEncoderMaxCompressedSize(raw.size());
  if (out_size == 0) out_size = raw.size() + 1024;
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const uint8_t*>(raw.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    std::cerr << "brotli compression failed\n";
    std::exit(1);
  }
  out.resize(out_size);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: orvex_embed_assets <dist> <out.cpp>\n";
    return 2;
  }
  fs::path dist = argv[1];
  std::vector<Entry> entries;
  if (fs::is_directory(dist)) {
    for (auto& it : fs::recursive_directory_iterator(dist)) {
      if (!it.is_regular_file()) continue;
      std::string rel = "/" + fs::relative(it.path(), dist).generic_string();
      std::string raw = read_file(it.path());
      Entry e{rel, compress(raw), raw.size(), {}, {}};
      if (has_suffix(rel, ".html")) e.inline_script_hashes = inline_script_hashes(raw);
      if (has_suffix(rel, ".js")) e.script_hash = script_hash(raw);
      entries.push_back(std::move(e));
    }
  }
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.path < b.path; });

  // Hash and displace: keys fall into buckets by the first hash; each bucket,
  // largest first, gets the smallest seed that sends all its keys to free slots.
  const std::size_t n = entries.size();
  const std::size_t slots = std::max<std::size_t>(1, n);
  const std::size_t buckets = std::max<std::size_t>(1, n / 2 + 1);
  std::vector<std::vector<std::size_t>> bucket_keys(buckets);
  for (std::size_t i = 0; i < n; ++i)
    bucket_keys[orvex::framework::asset_hash(entries[i].path, 0) % buckets].push_back(i);
  std::vector<std::size_t> order(buckets);
  for (std::size_t b = 0; b < buckets; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(),
                   [&](auto a, auto b) { return bucket_keys[a].size() > bucket_keys[b].size(); });
  std::vector<uint32_t> seeds(buckets, 0);
  std::vector<long> slot_entry(slots, -1);
  for (std::size_t b : order) {
    auto& keys = bucket_keys[b];
    if (keys.empty()) continue;
    for (uint32_t seed = 1;; ++seed) {
      std::vector<std::size_t> taken;
      bool fits = true;
      for (std::size_t k : keys) {
        std::size_t s = orvex::framework::asset_hash(entries[k].path, seed) % slots;
        if (slot_entry[s] != -1 || std::find(taken.begin(), taken.end(), s) != taken.end()) {
          fits = false;
          break;
        }
        taken.push_back(s);
      }
      if (!fits) continue;
      for (std::size_t j = 0; j < keys.size(); ++j) slot_entry[taken[j]] = static_cast<long>(keys[j]);
      seeds[b] = seed;
      break;
    }
  }

  std::ostringstream out;
  out << "// Generated by orvex_embed_assets from the built front end. Do not edit.\n"
      << "#include \"framework/assets.h\"\n\nnamespace orvex::framework {\nnamespace {\n";
  for (std::size_t i = 0; i < n; ++i) {
    out << "alignas(16) const unsigned char kData" << i << "[] = {";
    const std::string& c = entries[i].compressed;
    for (std::size_t j = 0; j < c.size(); ++j) {
      if (j % 24 == 0) out << "\n";
      out << static_cast<unsigned>(static_cast<unsigned char>(c[j])) << ",";
    }
    out << "0};\n";
  }
  out << "const AssetEntry kEntries[] = {\n";
  for (std::size_t s = 0; s < slots; ++s) {
    if (slot_entry[s] < 0) {
      out << "  {nullptr, 0, nullptr, 0, 0},\n";
      continue;
    }
    auto& e = entries[static_cast<std::size_t>(slot_entry[s])];
    std::string quoted;
    for (char ch : e.path) {
      if (ch == '"' || ch == '\\') quoted += '\\';
      quoted += ch;
    }
    out << "  {\"" << quoted << "\", " << e.path.size() << ", kData" << slot_entry[s] << ", "
        << e.compressed.size() << ", " << e.raw_size << "},\n";
  }
  out << "};\nconst uint32_t kSeeds[] = {";
  for (std::size_t b = 0; b < buckets; ++b) out << seeds[b] << (b + 1 < buckets ? "," : "");
  out << "};\n";
  // Script hashes: one per ".js" file, then each page's inline scripts.
  std::size_t script_count = 0, page_count = 0;
  out << "const char* const kScriptHashes[] = {";
  for (auto& e : entries)
    if (!e.script_hash.empty()) {
      out << "\n  \"" << e.script_hash << "\",";
      ++script_count;
    }
  out << "nullptr};\n";
  for (std::size_t i = 0; i < n; ++i) {
    if (!has_suffix(entries[i].path, ".html")) continue;
    out << "const char* const kPageHashes" << i << "[] = {";
    for (auto& h : entries[i].inline_script_hashes) out << "\"" << h << "\", ";
    out << "nullptr};\n";
  }
  out << "const PageScriptHashes kPages[] = {";
  for (std::size_t i = 0; i < n; ++i) {
    if (!has_suffix(entries[i].path, ".html")) continue;
    out << "\n  {\"" << entries[i].path << "\", kPageHashes" << i << ", " << entries[i].inline_script_hashes.size()
        << "},";
    ++page_count;
  }
  out << "{nullptr, nullptr, 0}};\n";
  out << "}  // namespace\n\n"
      << "const AssetTable& embedded_assets() {\n"
      << "  static const AssetTable table{kEntries, " << (n ? slots : 0) << ", kSeeds, " << buckets
      << ", " << n << ", kScriptHashes, " << script_count << ", kPages, " << page_count
      << "};\n  return table;\n}\n\n}  // namespace orvex::framework\n";
  std::string text = out.str();
  std::ofstream f(argv[2], std::ios::binary | std::ios::trunc);
  f << text;
  return f ? 0 : 1;
}
