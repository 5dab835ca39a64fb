/*
 * Builds a copy of the user's Devin settings in which `permissions.ask` holds "Write(**)", and
 * returns the arguments that point Devin at it. The source is found, stripped of comments, parsed
 * and amended, then printed again; the SipHash of the printed text names the derived file. Equal
 * settings therefore reuse one file, and changed settings get a new one beside it. Settings that
 * cannot be read, parsed or amended give an error instead of arguments.
 */
#include "harness/devin_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/home.h"
#include "common/utf8.h"
#include "json/jsonc.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/app_paths.h"
#include "platform/environment.h"
#include "platform/os_error.h"

namespace orvex::harness {
namespace {

constexpr const char* kNeedsIt = " Supervised mode needs it to make Devin ask before edits.";

// b must stay between 1 and 63, since a shift by 64 is undefined for a 64-bit value; the callers
// here use 13 to 32.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// The last two lines read words the first two have just changed, so moving them changes the hashes
// and with them the derived file names.
void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

// Padded with zeros to 16 digits, so 255 gives 00000000000000ff; the 17th byte holds the
// terminating null.
std::string hex16(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes) {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL, v3 = 0x7465646279746573ULL;
  std::size_t full = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) {
    std::uint64_t m = 0;
    // Reads the word little-endian whatever the host's byte order. Without the unsigned cast,
    // bytes from 0x80 up could be sign-extended over the rest of the word.
    for (int k = 7; k >= 0; --k) m = (m << 8) | static_cast<unsigned char>(bytes[i + k]);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // The last word carries the length modulo 256 in its top byte and up to seven left-over bytes
  // below it. For 20 bytes, full is 16, the top byte is 20 and bytes 16 to 19 fill the low four.
  std::uint64_t b = static_cast<std::uint64_t>(bytes.size()) << 56;
  for (std::size_t i = full; i < bytes.size(); ++i)
    b |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i - full));
  v3 ^= b;
  sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::optional<std::string> strip_json_comments(std::string_view text) {
  return json::copy_json_outside_strings(text, [](std::string_view text, std::size_t& i, std::string& out) {
    char c = text[i];
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      out += ' ';
      i += 2;
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
      // i stands on the line break that ended the comment, so it must be copied here or it would
      // be lost.
      if (i < text.size()) out += text[i];
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      out += ' ';
      i += 2;
      for (; i < text.size(); ++i) {
        if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') {
          ++i;
          return true;
        }
        if (text[i] == '\n') out += '\n';
      }
      return false;
    } else {
      out += c;
    }
    return true;
  });
}

// An empty XDG_CONFIG_HOME counts as unset. Without a home folder the result is empty, which
// devin_ask_edits_config treats like a user with no settings.
std::optional<std::string> devin_config_source() {
  if (auto config = platform::env_var("XDG_CONFIG_HOME"); config && !config->empty())
    return (std::filesystem::path(*config) / "devin" / "config.json").string();
  auto home = resolve_home_dir();
  if (!home) return std::nullopt;
  return (std::filesystem::path(*home) / ".config" / "devin" / "config.json").string();
}

Result<std::vector<std::string>> devin_ask_edits_config() {
  // A missing source, a missing file and a blank file all keep this empty object, so the derived
  // file then holds nothing but the ask rule.
  json::Value config = json::Object{};
  if (auto source = devin_config_source()) {
    std::ifstream in(*source, std::ios::binary);
    std::error_code ec;
    bool exists = std::filesystem::exists(*source, ec);
    if (exists) {
      if (!in) return make_error("Could not read " + *source + ": " + platform::last_os_error_text());
      std::stringstream buffer;
      buffer << in.rdbuf();
      std::string text(trim_whitespace(buffer.str()));
      if (!text.empty()) {
        auto stripped = strip_json_comments(text);
        if (!stripped)
          return make_error(std::string("Devin's config.json has an unterminated comment.") + kNeedsIt);
        auto parsed = json::parse(*stripped);
        if (!parsed.ok())
          return make_error("Devin's config.json is not valid JSON (" + parsed.error() + ")." + kNeedsIt);
        config = std::move(parsed).value();
        if (!config.is_object()) return make_error(std::string("Devin's config.json is not a JSON object.") + kNeedsIt);
      }
    }
  }
  json::Object& root = config.as_object();
  // Missing levels are added, but one of the wrong type is an error, so a user's value is not
  // silently replaced.
  json::Value* permissions = root.find("permissions");
  if (!permissions) permissions = &root.set("permissions", json::Object{});
  if (!permissions->is_object())
    return make_error(std::string("Devin's config.json `permissions` is not an object.") + kNeedsIt);
  json::Value* ask = permissions->as_object().find("ask");
  if (!ask) ask = &permissions->as_object().set("ask", json::Array{});
  if (!ask->is_array()) return make_error(std::string("Devin's config.json `permissions.ask` is not a list.") + kNeedsIt);
  bool present = false;
  // Only the exact string counts as present; entries of other types are passed over and kept.
  for (const auto& entry : ask->as_array()) present = present || (entry.is_string() && entry.as_string() == "Write(**)");
  if (!present) ask->as_array().push_back("Write(**)");

  std::string content = json::to_pretty_text(config);
  // The 0xFF byte, which valid UTF-8 never contains, marks the end of the hashed text only; it is
  // not written to the file.
  std::string hashed = content;
  hashed += '\xFF';
  auto data = platform::app_data_folder();
  if (!data.ok()) return std::move(data).take_error();
  std::filesystem::path folder = *data / "devin";
  std::filesystem::path derived = folder / ("supervised-" + hex16(siphash13(hashed)) + ".json");
  std::error_code ec;
  // The name depends on the content, so an existing file is reused without being read or
  // rewritten.
  if (!std::filesystem::exists(derived, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return make_error(folder.string() + ": " + platform::os_error_text(ec.value()));
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    std::filesystem::path temp = folder / ("." + std::to_string(::getpid()) + "-" +
                                           std::to_string(nanos < 0 ? 0 : nanos) + ".tmp");
    // O_EXCL makes a name clash fail instead of overwriting a file another writer is filling.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return make_error(temp.string() + ": " + platform::last_os_error_text());
    std::size_t written = 0;
    while (written < content.size()) {
      ssize_t n = ::write(fd, content.data() + written, content.size() - written);
      // A signal can interrupt the write before any byte is taken; written is unchanged, so the
      // same range is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // The text is taken before close, which may change errno.
        std::string error = platform::last_os_error_text();
        ::close(fd);
        return make_error(temp.string() + ": " + error);
      }
      written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return make_error(temp.string() + ": " + platform::last_os_error_text());
    // Both names are in one folder, so the rename is atomic and a reader of the final name never
    // sees a half-written file.
    if (::rename(temp.c_str(), derived.c_str()) != 0) {
      std::string error = platform::last_os_error_text();
      ::unlink(temp.c_str());
      // If the final name exists after all, another launch has put the same settings there, and
      // the failed rename does not matter.
      if (!std::filesystem::exists(derived, ec)) return make_error(derived.string() + ": " + error);
    }
  }
  return std::vector<std::string>{"--config", derived.string()};
}

}  // namespace orvex::harness
