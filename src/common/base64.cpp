/*
 * Converts between bytes and base64 text in two alphabets, all through one symbol table and its
 * inverse. The URL-safe encoder rewrites the standard encoder's output, but the decoders are
 * separate: the standard one reports which symbol failed and where, while the URL-safe one just
 * gives nothing. Both refuse non-zero spare bits, so within one decoder two different texts can't
 * give the same bytes.
 */
#include "common/base64.h"

#include <array>
#include <cstdint>
#include <string>

namespace orvex {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts kAlphabet at compile time. -1 marks a byte that is no symbol, "=" included, so a sign
// test is enough to check a character. The bound of 64 keeps the array's closing NUL out of the
// table.
constexpr std::array<int8_t, 256> make_reverse() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr auto kReverse = make_reverse();

}  // namespace

// Sizes `out` once, then writes through a pointer: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
// `bytes` must not view `out` itself, since the resize may move its storage.
void base64_encode_append(std::string_view bytes, std::string& out) {
  size_t start = out.size();
  out.resize(start + (bytes.size() + 2) / 3 * 4);
  char* dst = out.data() + start;
  const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t{src[i]} << 16) | (uint32_t{src[i + 1]} << 8) | src[i + 2];
    *dst++ = kAlphabet[v >> 18];
    *dst++ = kAlphabet[(v >> 12) & 63];
    *dst++ = kAlphabet[(v >> 6) & 63];
    *dst++ = kAlphabet[v & 63];
  }
  // One or two bytes are left, and the missing ones count as zero bits. "A" (0x41) gives v =
  // 0x410000, whose top two six-bit parts are both 16, hence "QQ==".
  if (size_t rest = n - i; rest > 0) {
    uint32_t v = uint32_t{src[i]} << 16;
    if (rest == 2) v |= uint32_t{src[i + 1]} << 8;
    *dst++ = kAlphabet[v >> 18];
    *dst++ = kAlphabet[(v >> 12) & 63];
    *dst++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *dst++ = '=';
  }
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_encode_append(bytes, out);
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  auto invalid_symbol = [](std::size_t index, unsigned char byte) {
    return make_error("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(index) + ".");
  };
  const std::size_t rest = text.size() % 4;
  // A lone trailing character that is no symbol (a stray newline, say) is
  // named before anything else; "=" is left to the padding checks.
  if (rest == 1) {
    unsigned char last = static_cast<unsigned char>(text.back());
    if (last != '=' && kReverse[last] < 0) return invalid_symbol(text.size() - 1, last);
  }
  // Every whole group but the final one holds four symbols and no padding.
  const std::size_t body = rest == 0 ? (text.size() < 4 ? 0 : text.size() - 4) : text.size() - rest;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  const auto* src = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int v = kReverse[src[i + k]];
      // "=" also maps to -1, so padding before the final group fails here.
      if (v < 0) return invalid_symbol(i + k, src[i + k]);
      word = (word << 6) | static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<char>(word >> 16));
    out.push_back(static_cast<char>((word >> 8) & 0xff));
    out.push_back(static_cast<char>(word & 0xff));
  }
  // The final group: up to four symbols, then "=" only where padding goes.
  std::size_t symbols = 0, padding = 0, first_pad = 0;
  unsigned char last_symbol = 0;
  std::uint32_t word = 0;
  for (std::size_t k = 0; body + k < text.size(); ++k) {
    unsigned char c = src[body + k];
    if (c == '=') {
      if (k < 2) return invalid_symbol(body + k, c);
      if (padding == 0) first_pad = k;
      ++padding;
      continue;
    }
    // A symbol after padding puts the blame on the first "=": "QQ=Q" reports offset 2.
    if (padding > 0) return invalid_symbol(body + first_pad, '=');
    int v = kReverse[c];
    if (v < 0) return invalid_symbol(body + k, c);
    last_symbol = c;
    // Fills the word from the top (shifts 26, 20, 14, 8), so the bytes start at bit 24 however few
    // symbols there are.
    word |= static_cast<std::uint32_t>(v) << (26 - 6 * symbols);
    ++symbols;
  }
  if (!text.empty() && symbols < 2) return make_error("Invalid input length: " + std::to_string(body + symbols));
  if ((symbols + padding) % 4 != 0) return make_error("Invalid padding");
  // 2, 3 or 4 symbols give 1, 2 or 3 bytes. "QR==" packs to 0x41100000: the byte is 0x41, and the
  // bit left below it is refused at offset 1. Empty text has no bytes and a zero word, so it
  // passes.
  const std::size_t bytes = symbols * 6 / 8;
  // Bits the final symbol carries beyond the last whole byte must be zero.
  if ((word & (~std::uint32_t{0} >> (bytes * 8))) != 0)
    return make_error("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                      std::to_string(body + symbols - 1) + ".");
  for (std::size_t b = 0; b < bytes; ++b) out.push_back(static_cast<char>((word >> (24 - 8 * b)) & 0xff));
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string out = base64_encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    // kReverse knows "+" and "/", so they are refused before the lookup.
    int v = c == '-' ? 62 : c == '_' ? 63 : (c == '+' || c == '/') ? -1 : kReverse[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    // Fewer than 8 bits stay pending between rounds; bits already used drop off the top of the
    // unsigned word. "QQ" reaches 0x410 with count 12, gives 0x41 and leaves four zero bits.
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  if (count > 0 && (bits & ((1u << count) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace orvex
