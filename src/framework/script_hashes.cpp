/*
 * Finds inline scripts by plain text search, not by parsing HTML, and hashes each with GLib's
 * SHA-256. The hash covers the exact bytes between the tags, so even one changed space gives
 * another hash.
 */
#include "framework/script_hashes.h"

#include <glib.h>

#include <cctype>

namespace orvex::framework {

std::string script_hash(std::string_view bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  // Passed in as the buffer's size and set to the digest's length on return.
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

std::vector<std::string> inline_script_hashes(std::string_view html) {
  std::vector<std::string> out;
  // Tags are searched in the lower-case copy and scripts hashed from `html`; folding byte by byte
  // keeps the offsets equal.
  std::string lower(html);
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
    // In "<script>a()</script>" tag_end is 7 and close is 11, so 3 bytes from offset 8 are hashed.
    if (!external) out.push_back(script_hash(html.substr(tag_end + 1, close - tag_end - 1)));
    pos = close + 8;
  }
  return out;
}

}  // namespace orvex::framework
