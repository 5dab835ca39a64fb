#include "common/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#include <tmmintrin.h>  // used only under target("ssse3"), chosen at run time
#endif

namespace orvex {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `i`, or 0 with `bad` set to the
// length of the maximal invalid subpart.
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
  else if (b0 == 0xE0) need = 2, lo = 0xA0;
  else if (b0 >= 0xE1 && b0 <= 0xEC) need = 2;
  else if (b0 == 0xED) need = 2, hi = 0x9F;
  else if (b0 >= 0xEE && b0 <= 0xEF) need = 2;
  else if (b0 == 0xF0) need = 3, lo = 0x90;
  else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
  else if (b0 == 0xF4) need = 3, hi = 0x8F;
  else {
    bad = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) break;
    unsigned char b = byte(i + k);
    unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) break;
  }
  if (k == need + 1) return need + 1;
  bad = k;
  return 0;
}

// The first position at or after `i` holding a byte above 0x7F (or the end),
// sixteen bytes at a time where SSE2 is there, else eight.
std::size_t skip_ascii(std::string_view s, std::size_t i) {
#ifdef __SSE2__
  while (i + 16 <= s.size()) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i)));
    if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    i += 16;
  }
#endif
  while (i + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

#ifdef __SSE2__
// UTF-8 checked sixteen bytes at a time with nibble lookups, after Keiser and
// Lemire's "Validating UTF-8 in less than one instruction per byte": each byte
// with the one before it sets error bits from three tables; continuation
// bytes the lead two or three bytes back asks for cancel their bit.
namespace utf8_blocks {
constexpr char kTooShort = 1 << 0;    // a lead byte, then no continuation
constexpr char kTooLong = 1 << 1;     // ASCII, then a continuation
constexpr char kOverlong3 = 1 << 2;   // E0 80..9F
constexpr char kTooLarge = 1 << 3;    // F4 90..BF, F5.. any continuation
constexpr char kSurrogate = 1 << 4;   // ED A0..BF
constexpr char kOverlong2 = 1 << 5;   // C0 or C1, then a continuation
constexpr char kTooLarge1000 = 1 << 6;  // F5.. 80..8F
constexpr char kOverlong4 = 1 << 6;   // F0 80..8F
constexpr char kTwoConts = static_cast<char>(1 << 7);  // two continuations
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("ssse3"))) inline __m128i errors(__m128i input, __m128i prev) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i prev1 = _mm_alignr_epi8(input, prev, 15);
  const __m128i byte1_high = _mm_shuffle_epi8(
      _mm_setr_epi8(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
                    kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
                    kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4),
      _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble));
  constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
  const __m128i byte1_low = _mm_shuffle_epi8(
      _mm_setr_epi8(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                    kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
                    kLarge | kSurrogate, kLarge, kLarge),
      _mm_and_si128(prev1, nibble));
  constexpr char kCont = kTooLong | kOverlong2 | kTwoConts;
  const __m128i byte2_high = _mm_shuffle_epi8(
      _mm_setr_epi8(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                    kCont | kOverlong3 | kTooLarge1000 | kOverlong4, kCont | kOverlong3 | kTooLarge,
                    kCont | kSurrogate | kTooLarge, kCont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
                    kTooShort),
      _mm_and_si128(_mm_srli_epi16(input, 4), nibble));
  const __m128i special = _mm_and_si128(_mm_and_si128(byte1_high, byte1_low), byte2_high);
  // Third and fourth bytes of a sequence: the byte two back is E0.., three back F0...
  const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(input, prev, 14), _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(input, prev, 13), _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m128i must_continue = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_xor_si128(must_continue, special);
}

// Every block goes through the lookups: in text with a few non-ASCII
// characters a branch around ASCII blocks mostly guesses wrong.
__attribute__((target("ssse3"))) bool valid(const char* s, std::size_t n) {
  __m128i prev = _mm_setzero_si128();
  __m128i found = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    found = _mm_or_si128(found, errors(input, prev));
    prev = input;
  }
  // The rest padded with zeros: a sequence cut off at the end is followed by one.
  alignas(16) char last[16] = {};
  if (n > i) std::memcpy(last, s + i, n - i);
  found = _mm_or_si128(found, errors(_mm_load_si128(reinterpret_cast<const __m128i*>(last)), prev));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(found, _mm_setzero_si128())) == 0xFFFF;
}

bool available() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return yes;
}
}  // namespace utf8_blocks
#endif

bool is_space_at(std::string_view s, std::size_t i, std::size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return len = 1, true;
  auto starts = [&](std::string_view p) { return s.substr(i, p.size()) == p; };
  // U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
  static constexpr std::string_view two[] = {"\xC2\x85", "\xC2\xA0"};
  for (auto p : two)
    if (starts(p)) return len = 2, true;
  if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") || starts("\xE2\x80\xAF") ||
      starts("\xE2\x81\x9F") || starts("\xE3\x80\x80"))
    return len = 3, true;
  if (i + 2 < s.size() && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      static_cast<unsigned char>(s[i + 2]) >= 0x80 && static_cast<unsigned char>(s[i + 2]) <= 0x8A)
    return len = 3, true;
  return false;
}

}  // namespace

void append_utf8_lossy(std::string& out, std::string_view bytes) {
  std::size_t i = 0, start = 0;  // bytes[start, i) are valid and not yet copied
  while (true) {
    i = skip_ascii(bytes, i);
    if (i >= bytes.size()) break;
    std::size_t bad = 0;
    std::size_t len = valid_sequence(bytes, i, bad);
    if (len > 0) {
      i += len;
      continue;
    }
    out.append(bytes.data() + start, i - start);
    out.append(kReplacement);
    i += bad;
    start = i;
  }
  out.append(bytes.data() + start, bytes.size() - start);
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_utf8_lossy(out, bytes);
  return out;
}

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
  std::size_t bad = 0;
  return valid_sequence(bytes, i, bad);
}

bool is_valid_utf8(std::string_view bytes) {
#ifdef __SSE2__
  if (utf8_blocks::available()) return utf8_blocks::valid(bytes.data(), bytes.size());
#endif
  std::size_t i = 0, bad = 0;
  while (true) {
    i = skip_ascii(bytes, i);
    if (i >= bytes.size()) return true;
    // Two-byte characters (accented letters) are the most common.
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < bytes.size() && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    std::size_t len = valid_sequence(bytes, i, bad);
    if (len == 0) return false;
    i += len;
  }
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t len = 0;
  while (!text.empty() && is_space_at(text, 0, len)) text.remove_prefix(len);
  while (!text.empty()) {
    bool trimmed = false;
    for (std::size_t width = 1; width <= 3 && width <= text.size(); ++width) {
      std::size_t at = text.size() - width;
      if (is_space_at(text, at, len) && len == width) {
        text.remove_suffix(width);
        trimmed = true;
        break;
      }
    }
    if (!trimmed) break;
  }
  return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::pair<char32_t, std::size_t> utf8_code_point_at(std::string_view in, std::size_t i) {
  const auto b = static_cast<unsigned char>(in[i]);
  std::size_t length = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
  length = std::min(length, in.size() - i);
  char32_t c = length == 1 ? b : b & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3f);
  return {c, length};
}

}  // namespace orvex
