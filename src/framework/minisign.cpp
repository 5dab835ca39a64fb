/*
 * Checks a file against a minisign key with two Ed25519 signatures: one over the file's content,
 * one over the first signature joined with the trusted comment. Key and signature texts are split
 * into trimmed lines and decoded from base64; lengths, algorithm tag and key id are compared
 * before the file is opened. The key id only tells a wrong key from a bad file; the proof is the
 * Ed25519 check. hash_file supplies the message for it.
 */
#include "framework/minisign.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <optional>
#include <vector>

#include "common/base64.h"

namespace orvex::framework {

namespace {

constexpr std::size_t k_key_id = 8;
// 2 + 8 + 32 = 42 bytes once decoded.
constexpr std::size_t k_public_key_bytes = 2 + k_key_id + crypto_sign_PUBLICKEYBYTES;  // "Ed", id, key
// 2 + 8 + 64 = 74 bytes. "Ed" marks a signature over the file's bytes, "ED" one over their hash.
constexpr std::size_t k_signature_bytes = 2 + k_key_id + crypto_sign_BYTES;             // "Ed"/"ED", id, sig

std::optional<std::string> decode(std::string_view text) {
  Result<std::string> bytes = base64_decode(text);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The views point into `text`, so its owner must outlive them unchanged. Blank lines are dropped,
// so "a\r\n\nb" gives "a" and "b", and callers index by non-blank line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    if (!line.empty()) out.push_back(line);
    // Needed for a last line without a newline: npos + 1 wraps to 0, so the prefix removal would
    // take nothing and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The key's base64 line: the line after the untrusted comment, or the text itself.
std::optional<std::string> decode_key(std::string_view text) {
  std::vector<std::string_view> lines = lines_of(text);
  if (lines.empty()) return std::nullopt;
  std::string_view line = lines.size() >= 2 && lines[0].starts_with("untrusted comment:") ? lines[1] : lines[0];
  std::optional<std::string> key = decode(line);
  // The exact length is what lets minisign_verify cut the id and key out by fixed offsets.
  if (!key || key->size() != k_public_key_bytes || key->compare(0, 2, "Ed") != 0) return std::nullopt;
  return key;
}

// Returns what the signature covers: the 64-byte digest when prehashed, else the whole file in
// memory, since the detached check wants its message in one piece.
Result<std::string> hash_file(const std::filesystem::path& file, bool prehashed) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return make_error("cannot read " + file.string());
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::string whole;
  std::array<char, 65536> buffer{};
  while (in) {
    in.read(buffer.data(), buffer.size());
    std::streamsize n = in.gcount();
    // A short last read sets the fail state but still delivers bytes, so gcount decides: 100000
    // bytes arrive as 65536 and then 34464.
    if (n <= 0) break;
    if (prehashed)
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<std::size_t>(n));
    else
      whole.append(buffer.data(), static_cast<std::size_t>(n));
  }
  // Tells a read error from the normal end of file; otherwise a partly read file would be checked
  // as if complete.
  if (in.bad()) return make_error("cannot read " + file.string());
  if (!prehashed) return whole;
  std::string digest(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), digest.size());
  return digest;
}

// libsodium reads 64 signature bytes and 32 key bytes without being told a length, so callers
// check both sizes first.
bool ed25519_ok(std::string_view signature, std::string_view message, std::string_view key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

}  // namespace

Status minisign_verify(std::string_view public_key, std::string_view signature, const std::filesystem::path& file) {
  // A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) return make_error("the signature library could not start");
  std::optional<std::string> key = decode_key(public_key);
  if (!key) return make_error("the update key is not a minisign public key");

  // An owned copy, because `lines` below points into it; it must not change after lines_of.
  std::string text(trim(signature));
  if (!text.starts_with("untrusted comment:")) {
    std::optional<std::string> decoded = decode(text);
    if (!decoded) return make_error("the signature is not a minisign signature");
    text = *decoded;
  }
  std::vector<std::string_view> lines = lines_of(text);
  // The four lines are the untrusted comment, the signature, the trusted comment and the signature
  // over both of the latter.
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
    return make_error("the signature is not a minisign signature");
  std::optional<std::string> sig = decode(lines[1]);
  std::optional<std::string> global = decode(lines[3]);
  if (!sig || sig->size() != k_signature_bytes || !global || global->size() != crypto_sign_BYTES)
    return make_error("the signature is not a minisign signature");
  bool prehashed = sig->compare(0, 2, "ED") == 0;
  if (!prehashed && sig->compare(0, 2, "Ed") != 0) return make_error("the signature uses an unknown algorithm");
  // Bytes 2 to 9 hold the key id in both decoded texts.
  if (sig->compare(2, k_key_id, *key, 2, k_key_id) != 0) return make_error("the signature was made with another key");

  std::string_view pk = std::string_view(*key).substr(2 + k_key_id);
  std::string_view sig_bytes = std::string_view(*sig).substr(2 + k_key_id);
  std::string message = TRY(hash_file(file, prehashed));
  if (!ed25519_ok(sig_bytes, message, pk)) return make_error("the signature does not match the file");
  // 17 is the length of "trusted comment: ". Signing the 64 signature bytes together with the
  // comment ties the comment to this one signature.
  std::string trusted = std::string(sig_bytes) + std::string(lines[2].substr(17));
  if (!ed25519_ok(*global, trusted, pk)) return make_error("the signature's trusted comment was altered");
  return ok_status();
}

}  // namespace orvex::framework
