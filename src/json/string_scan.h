// The scans the reader runs over string contents, thirty-two bytes (two
// blocks) at a time where SSE2 is there: the first byte that is '"', '\\', a
// control character or not ASCII (for strings that are kept), or the first
// that is '"', '\\' or a control character (for strings that are skipped);
// and, with byte shuffles (SSSE3), the two-character escapes of a block taken
// out all at once. (The writer escapes whole blocks at once instead.)
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <tmmintrin.h>
#endif

namespace orvex::json {

namespace detail {

#if defined(__x86_64__) || defined(__i386__)
// Whether this processor has SSSE3's byte shuffles.
inline bool has_ssse3() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return yes;
}
#endif

// First index >= i holding '"', '\\' or a control character, and with
// `stop_at_non_ascii` also a byte >= 0x80.
#ifdef __SSE2__
// One bit per byte of `v` equal to `c`.
inline unsigned byte_mask(__m128i v, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

// One bit per byte of `v` that is '"', '\\' or a control character, and with
// `stop_at_non_ascii` also per byte >= 0x80.
template <bool stop_at_non_ascii>
inline unsigned string_byte_mask(__m128i v) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // Signed compare: bytes >= 0x80 are negative, so they count as below 0x20;
  // the unsigned min with 0x1f keeps only the control characters.
  __m128i low = stop_at_non_ascii ? _mm_cmplt_epi8(v, _mm_set1_epi8(0x20))
                                  : _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1f)), v);
  __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), low);
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

template <bool stop_at_non_ascii>
inline std::size_t find_string_byte(const char* s, std::size_t n, std::size_t i) {
#ifdef __SSE2__
  while (i + 32 <= n) {
    unsigned mask = string_byte_mask<stop_at_non_ascii>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))) |
                    (string_byte_mask<stop_at_non_ascii>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16))) << 16);
    if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    i += 32;
  }
  while (i + 16 <= n) {
    unsigned mask = string_byte_mask<stop_at_non_ascii>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    i += 16;
  }
#endif
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\' || c < 0x20 || (stop_at_non_ascii && c >= 0x80)) break;
    ++i;
  }
  return i;
}

#ifdef __SSE2__
// SSSE3 and the bit count instruction, which every such processor but the
// oldest has.
inline bool has_byte_shuffles() {
  static const bool yes = has_ssse3() && __builtin_cpu_supports("popcnt");
  return yes;
}

// The backslashes of a block that begin an escape, and the bytes they escape,
// from the block's backslashes (bit i for byte i; a block of 32 bytes, the
// byte before it no backslash of an escape). In a run of backslashes every
// other one begins an escape, starting with the first: a run's bytes at even
// distance from its start begin escapes, those at odd distance are escaped,
// and so is the byte after a run of odd length (bit 32: the next block's
// first byte).
struct EscapeMasks {
  std::uint64_t starts;
  std::uint64_t escaped;
};
inline EscapeMasks escape_masks(std::uint64_t backslashes) {
  constexpr std::uint64_t kEven = 0x5555555555555555u, kOdd = ~kEven;
  const std::uint64_t b = backslashes;
  const std::uint64_t run_starts = b & ~(b << 1);
  // Adding a run's first bit carries through the run: the run's bits clear
  // and the bit after it sets. Done for the runs that start on even bytes
  // and, apart, for those that start on odd ones.
  const std::uint64_t even_carried = b + (run_starts & kEven);
  const std::uint64_t odd_carried = b + (run_starts & kOdd);
  const std::uint64_t even_runs = b & ~even_carried, even_ends = even_carried & ~b;
  const std::uint64_t odd_runs = b & ~odd_carried, odd_ends = odd_carried & ~b;
  return {(even_runs & kEven) | (odd_runs & kOdd), ((even_runs | even_ends) & kOdd) | ((odd_runs | odd_ends) & kEven)};
}

// The bytes of `v` that may follow a backslash in a two-character escape.
__attribute__((target("ssse3"))) inline unsigned simple_escape_mask(__m128i v) {
  auto is = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_or_si128(is('"'), is('\\')), _mm_or_si128(is('/'), is('b'))),
                                   _mm_or_si128(_mm_or_si128(is('f'), is('n')), _mm_or_si128(is('r'), is('t'))));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// `v` with each byte marked in `escaped` (bit i for byte i) replaced by the
// character it stands for after a backslash ('n' a line feed, and so on;
// '"', '\\' and '/' stay as they are).
__attribute__((target("ssse3"))) inline __m128i unescape_bytes(__m128i v, unsigned escaped) {
  // Each letter and the character it stands for differ by a fixed xor.
  __m128i flip = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('b')), _mm_cmpeq_epi8(v, _mm_set1_epi8('f'))),
                               _mm_set1_epi8('b' ^ '\b'));
  flip = _mm_or_si128(flip, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('n')), _mm_set1_epi8('n' ^ '\n')));
  flip = _mm_or_si128(flip, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('r')), _mm_set1_epi8('r' ^ '\r')));
  flip = _mm_or_si128(flip, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('t')), _mm_set1_epi8('t' ^ '\t')));
  // The sixteen bits of `escaped` as sixteen bytes of all ones or zeros.
  const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  __m128i spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(escaped)),
                                    _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
  spread = _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit);
  return _mm_xor_si128(v, _mm_and_si128(flip, spread));
}

// For each set of bytes of an eight-byte lane to drop (bit i for byte i), the
// shuffle that packs the lane's other bytes to its front, and how many those are.
struct PackTables {
  alignas(16) unsigned char shuffle[256][16];
  unsigned char kept[256];
};
constexpr PackTables make_pack_tables() {
  PackTables t{};
  for (unsigned drop = 0; drop < 256; ++drop) {
    unsigned char at = 0;
    for (unsigned char i = 0; i < 8; ++i)
      if (!(drop >> i & 1)) t.shuffle[drop][at++] = i;
    t.kept[drop] = at;
    for (unsigned char k = at; k < 16; ++k) t.shuffle[drop][k] = 0x80;
  }
  return t;
}
inline constexpr PackTables kPack = make_pack_tables();

// Writes the bytes of the sixteen at `v` not marked in `drop` (bit i for
// byte i) to `out`, in order; the end of what it wrote. Stores sixteen bytes
// at each of two places, so up to 24 bytes past the end are written over.
__attribute__((target("ssse3"))) inline char* pack_bytes(char* out, __m128i v, unsigned drop) {
  const unsigned low = drop & 0xFF, high = drop >> 8 & 0xFF;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kPack.shuffle[low]))));
  out += kPack.kept[low];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(_mm_srli_si128(v, 8),
                   _mm_load_si128(reinterpret_cast<const __m128i*>(kPack.shuffle[high]))));
  return out + kPack.kept[high];
}
#endif

}  // namespace detail

// First index >= i holding '"', '\\', a control character or a non-ASCII byte.
inline std::size_t find_string_special(const char* s, std::size_t n, std::size_t i) {
  return detail::find_string_byte<true>(s, n, i);
}

// First index >= i holding '"', '\\' or a control character; other bytes,
// non-ASCII ones included, are passed over. For skipping a string whose
// characters need no check of their own.
inline std::size_t find_string_stop(const char* s, std::size_t n, std::size_t i) {
  return detail::find_string_byte<false>(s, n, i);
}

}  // namespace orvex::json
