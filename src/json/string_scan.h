// The scans the reader runs over string contents, thirty-two bytes (two
// blocks) at a time where SSE2 is there: the first byte that is '"', '\\', a
// control character or not ASCII (for strings that are kept), or the first
// that is '"', '\\' or a control character (for strings that are skipped). (The writer escapes
// whole blocks at once instead.)
#pragma once

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orvex::json {

namespace detail {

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
