#include "common/unicode.h"

#include <glib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/utf8.h"

namespace orvex {

std::string unicode_lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(text);
    for (auto& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  std::string valid = utf8_lossy(text);
  gchar* lowered = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
  std::string out(lowered);
  g_free(lowered);
  return out;
}

namespace {

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool folded_at(const char* at, std::string_view needle) {
  for (size_t k = 1; k + 1 < needle.size(); ++k) {
    if (fold(static_cast<unsigned char>(at[k])) != static_cast<unsigned char>(needle[k])) return false;
  }
  return true;
}

}  // namespace

// Candidates are the places where both the first and the last byte of the
// needle match (folded); only those are compared whole. With SSE2 sixteen
// places are tested at once, which keeps multi-megabyte values cheap even
// when the first byte is a common letter.
bool ascii_folded_contains(std::string_view text, std::string_view needle) {
  const size_t n = needle.size();
  if (n == 0) return true;
  if (n > text.size()) return false;
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  const unsigned char last = static_cast<unsigned char>(needle[n - 1]);
  // OR-ing 0x20 maps both cases of a letter onto the lower one; other bytes
  // are compared as they are.
  const unsigned char first_mask = first >= 'a' && first <= 'z' ? 0x20 : 0;
  const unsigned char last_mask = last >= 'a' && last <= 'z' ? 0x20 : 0;
  const char* data = text.data();
  const size_t end = text.size() - n + 1;  // candidate starts lie below this
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i want_first = _mm_set1_epi8(static_cast<char>(first));
  const __m128i want_last = _mm_set1_epi8(static_cast<char>(last));
  const __m128i fold_first = _mm_set1_epi8(static_cast<char>(first_mask));
  const __m128i fold_last = _mm_set1_epi8(static_cast<char>(last_mask));
  for (; i + 16 <= end; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + n - 1));
    __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold_first), want_first),
                                _mm_cmpeq_epi8(_mm_or_si128(b, fold_last), want_last));
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (bits) {
      if (folded_at(data + i + static_cast<size_t>(__builtin_ctz(bits)), needle)) return true;
      bits &= bits - 1;
    }
  }
#endif
  for (; i < end; ++i) {
    if ((static_cast<unsigned char>(data[i]) | first_mask) == first &&
        (static_cast<unsigned char>(data[i + n - 1]) | last_mask) == last && folded_at(data + i, needle)) {
      return true;
    }
  }
  return false;
}


bool unicode_lower_contains(std::string_view text, std::string_view needle) {
  // Every ASCII byte of a lower-cased text comes from an ASCII character of
  // the text, except for U+0130 (lower case "i" and a combining dot) and
  // U+212A (lower case "k"). So unless one of those is present, the needle's
  // longest ASCII run must be in the text with ASCII letters folded: a cheap
  // test that spares lower-casing texts that cannot match.
  size_t best_at = 0, best_len = 0;
  for (size_t i = 0; i < needle.size();) {
    if (static_cast<unsigned char>(needle[i]) >= 0x80) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < needle.size() && static_cast<unsigned char>(needle[j]) < 0x80) ++j;
    if (j - i > best_len) best_at = i, best_len = j - i;
    i = j;
  }
  if (best_len > 0 && !ascii_folded_contains(text, needle.substr(best_at, best_len)) &&
      !ascii_folded_contains(text, "\xc4\xb0") && !ascii_folded_contains(text, "\xe2\x84\xaa")) {
    return false;
  }
  return unicode_lower(text).find(needle) != std::string::npos;
}

size_t white_space_at(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  if (c == 0xc2 && (at(1) == 0x85 || at(1) == 0xa0)) return 2;
  if (c == 0xe1 && at(1) == 0x9a && at(2) == 0x80) return 3;  // U+1680
  if (c == 0xe2) {
    unsigned char d = at(1), e = at(2);
    if (d == 0x80 && ((e >= 0x80 && e <= 0x8a) || e == 0xa8 || e == 0xa9 || e == 0xaf)) return 3;
    if (d == 0x81 && e == 0x9f) return 3;  // U+205F
  }
  if (c == 0xe3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
  return 0;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  bool gap = false;
  for (size_t i = 0; i < text.size();) {
    if (size_t ws = white_space_at(text, i)) {
      gap = true;
      i += ws;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += text[i++];
  }
  return out;
}

}  // namespace orvex
