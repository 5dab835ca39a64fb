#include "common/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#include <immintrin.h>  // SSSE3 and AVX2 are used only under their targets, chosen at run time
#include <tmmintrin.h>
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

// The three lookup tables, indexed by a nibble: the high and low nibble of
// the byte before, and the high nibble of the byte itself.
constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
constexpr char kCont = kTooLong | kOverlong2 | kTwoConts;
alignas(16) constexpr char kByte1High[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts,
    kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
alignas(16) constexpr char kByte1Low[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge,
    kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge};
alignas(16) constexpr char kByte2High[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kCont | kOverlong3 | kTooLarge1000 | kOverlong4, kCont | kOverlong3 | kTooLarge, kCont | kSurrogate | kTooLarge,
    kCont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort};

// The templates below run only inlined into a function of the matching
// target, so no vector ever crosses a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// Adds the error bits of `input`, given the block before it, to `found`;
// `back<N>` is the input as read N bytes earlier.
template <class Ops>
__attribute__((always_inline)) inline void add_block_errors(const typename Ops::V& input, const typename Ops::V& prev, typename Ops::V& found) {
  using V = typename Ops::V;
  const V nibble = Ops::set1(0x0F);
  const V prev1 = Ops::template back<1>(input, prev);
  const V byte1_high = Ops::lookup(Ops::table(kByte1High), Ops::band(Ops::srl4(prev1), nibble));
  const V byte1_low = Ops::lookup(Ops::table(kByte1Low), Ops::band(prev1, nibble));
  const V byte2_high = Ops::lookup(Ops::table(kByte2High), Ops::band(Ops::srl4(input), nibble));
  const V special = Ops::band(Ops::band(byte1_high, byte1_low), byte2_high);
  // Third and fourth bytes of a sequence: the byte two back is E0.., three back F0...
  const V third = Ops::subs(Ops::template back<2>(input, prev), Ops::set1(static_cast<char>(0xE0 - 0x80)));
  const V fourth = Ops::subs(Ops::template back<3>(input, prev), Ops::set1(static_cast<char>(0xF0 - 0x80)));
  const V must_continue = Ops::band(Ops::bor(third, fourth), Ops::set1(static_cast<char>(0x80)));
  found = Ops::bor(found, Ops::bxor(must_continue, special));
}

// Every block goes through the lookups: in text with a few non-ASCII
// characters a branch around ASCII blocks mostly guesses wrong. The rest is
// padded with zeros: a sequence cut off at the end is followed by one.
template <class Ops>
__attribute__((always_inline)) inline bool blocks_valid(const char* s, std::size_t n) {
  using V = typename Ops::V;
  constexpr std::size_t kWidth = sizeof(V);
  V prev = Ops::zero();
  V found = Ops::zero();
  std::size_t i = 0;
  for (; i + kWidth <= n; i += kWidth) {
    const V input = Ops::load(s + i);
    add_block_errors<Ops>(input, prev, found);
    prev = input;
  }
  alignas(32) char last[kWidth] = {};
  if (n > i) std::memcpy(last, s + i, n - i);
  add_block_errors<Ops>(Ops::load(last), prev, found);
  return Ops::none(found);
}

#pragma GCC diagnostic pop

struct Ssse3 {
  using V = __m128i;
  __attribute__((target("ssse3"))) static V zero() { return _mm_setzero_si128(); }
  __attribute__((target("ssse3"))) static V set1(char c) { return _mm_set1_epi8(c); }
  __attribute__((target("ssse3"))) static V load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  __attribute__((target("ssse3"))) static V table(const char* t) { return _mm_load_si128(reinterpret_cast<const V*>(t)); }
  __attribute__((target("ssse3"))) static V lookup(V t, V i) { return _mm_shuffle_epi8(t, i); }
  __attribute__((target("ssse3"))) static V band(V a, V b) { return _mm_and_si128(a, b); }
  __attribute__((target("ssse3"))) static V bor(V a, V b) { return _mm_or_si128(a, b); }
  __attribute__((target("ssse3"))) static V bxor(V a, V b) { return _mm_xor_si128(a, b); }
  __attribute__((target("ssse3"))) static V subs(V a, V b) { return _mm_subs_epu8(a, b); }
  __attribute__((target("ssse3"))) static V srl4(V a) { return _mm_srli_epi16(a, 4); }
  template <int N>
  __attribute__((target("ssse3"))) static V back(V input, V prev) { return _mm_alignr_epi8(input, prev, 16 - N); }
  __attribute__((target("ssse3"))) static bool none(V v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
  }
};

struct Avx2 {
  using V = __m256i;
  __attribute__((target("avx2"))) static V zero() { return _mm256_setzero_si256(); }
  __attribute__((target("avx2"))) static V set1(char c) { return _mm256_set1_epi8(c); }
  __attribute__((target("avx2"))) static V load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
  __attribute__((target("avx2"))) static V table(const char* t) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
  }
  __attribute__((target("avx2"))) static V lookup(V t, V i) { return _mm256_shuffle_epi8(t, i); }
  __attribute__((target("avx2"))) static V band(V a, V b) { return _mm256_and_si256(a, b); }
  __attribute__((target("avx2"))) static V bor(V a, V b) { return _mm256_or_si256(a, b); }
  __attribute__((target("avx2"))) static V bxor(V a, V b) { return _mm256_xor_si256(a, b); }
  __attribute__((target("avx2"))) static V subs(V a, V b) { return _mm256_subs_epu8(a, b); }
  __attribute__((target("avx2"))) static V srl4(V a) { return _mm256_srli_epi16(a, 4); }
  // Lanes are 16 bytes: the low lane's earlier bytes come from prev's high lane.
  template <int N>
  __attribute__((target("avx2"))) static V back(V input, V prev) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prev, input, 0x21), 16 - N);
  }
  __attribute__((target("avx2"))) static bool none(V v) { return _mm256_testz_si256(v, v) != 0; }
};

__attribute__((target("ssse3"), flatten)) bool valid_ssse3(const char* s, std::size_t n) { return blocks_valid<Ssse3>(s, n); }
__attribute__((target("avx2"), flatten)) bool valid_avx2(const char* s, std::size_t n) { return blocks_valid<Avx2>(s, n); }

// The widest check this processor runs; null when it has no SSSE3.
using ValidFn = bool (*)(const char*, std::size_t);
ValidFn best_valid() {
  static const ValidFn fn = [] () -> ValidFn {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return valid_avx2;
    if (__builtin_cpu_supports("ssse3")) return valid_ssse3;
    return nullptr;
  }();
  return fn;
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
  if (const auto valid = utf8_blocks::best_valid()) return valid(bytes.data(), bytes.size());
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
