#include "common/unicode.h"

#include <glib.h>
#include <unicode/uchar.h>

#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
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

std::string unicode_capitalize(std::string_view text) {
  if (text.empty()) return {};
  std::string valid = utf8_lossy(text);
  std::size_t first = utf8_sequence_length(valid, 0);
  gchar* upper = g_utf8_strup(valid.data(), static_cast<gssize>(first));
  std::string out(upper);
  g_free(upper);
  out.append(valid, first);
  return out;
}

namespace {

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool folded_equal(const char* at, std::string_view needle) {
  for (size_t k = 0; k < needle.size(); ++k) {
    if (fold(static_cast<unsigned char>(at[k])) != static_cast<unsigned char>(needle[k])) return false;
  }
  return true;
}

// How common a (folded) byte is in transcripts: bytes early in the list are
// the most common. Searching for the two rarest bytes of the needle keeps
// false candidates few.
int commonness(unsigned char c) {
  static constexpr std::string_view kByFrequency =
      " etaoinsrhldcumfpgwyb,.\"\n:/_-\\vk0123456789()=;'{}[]<>x\tjq*z";
  size_t at = kByFrequency.find(static_cast<char>(c));
  if (at != std::string_view::npos) return static_cast<int>(kByFrequency.size() - at) + 1;
  return c >= 0x80 ? 30 : 1;  // lead and continuation bytes of other scripts are common enough
}

// The two positions of the needle to test first: its rarest byte and the
// next rarest at another position (the same one for a single byte).
std::pair<size_t, size_t> anchors(std::string_view needle) {
  size_t first = 0;
  for (size_t i = 1; i < needle.size(); ++i) {
    if (commonness(static_cast<unsigned char>(needle[i])) < commonness(static_cast<unsigned char>(needle[first]))) {
      first = i;
    }
  }
  size_t second = first == 0 ? needle.size() - 1 : 0;
  for (size_t i = 0; i < needle.size(); ++i) {
    if (i == first) continue;
    if (commonness(static_cast<unsigned char>(needle[i])) < commonness(static_cast<unsigned char>(needle[second]))) {
      second = i;
    }
  }
  return {first, second};
}

// A needle byte, with the mask that folding needs: OR-ing 0x20 maps both
// cases of a letter onto the lower one; other bytes are compared as they are.
struct Anchor {
  size_t offset;
  unsigned char byte;
  unsigned char mask;
};

Anchor anchor_at(std::string_view needle, size_t offset) {
  unsigned char c = static_cast<unsigned char>(needle[offset]);
  return {offset, c, static_cast<unsigned char>(c >= 'a' && c <= 'z' ? 0x20 : 0)};
}

// Candidates from `i` on, 32 places at a time; gives where it stopped.
#if defined(__x86_64__)
__attribute__((target("avx2"))) size_t scan_avx2(const char* data, size_t i, size_t end, Anchor x, Anchor y,
                                                 std::string_view needle, bool& found) {
  const __m256i want_x = _mm256_set1_epi8(static_cast<char>(x.byte));
  const __m256i want_y = _mm256_set1_epi8(static_cast<char>(y.byte));
  const __m256i fold_x = _mm256_set1_epi8(static_cast<char>(x.mask));
  const __m256i fold_y = _mm256_set1_epi8(static_cast<char>(y.mask));
  for (; i + 32 <= end; i += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + x.offset));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + y.offset));
    __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, fold_x), want_x),
                                   _mm256_cmpeq_epi8(_mm256_or_si256(b, fold_y), want_y));
    unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(hit));
    while (bits) {
      if (folded_equal(data + i + static_cast<size_t>(__builtin_ctz(bits)), needle)) {
        found = true;
        return i;
      }
      bits &= bits - 1;
    }
  }
  return i;
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

}  // namespace

// Candidates are the places where the needle's two rarest bytes both match
// (folded); only those are compared whole. Vector instructions test 32 (AVX2)
// or 16 (SSE2) places at once, which keeps multi-megabyte values cheap.
bool ascii_folded_contains(std::string_view text, std::string_view needle) {
  const size_t n = needle.size();
  if (n == 0) return true;
  if (n > text.size()) return false;
  const auto [first, second] = anchors(needle);
  const Anchor x = anchor_at(needle, first), y = anchor_at(needle, second);
  const char* data = text.data();
  const size_t end = text.size() - n + 1;  // candidate starts lie below this
  size_t i = 0;
#if defined(__x86_64__)
  if (has_avx2()) {
    bool found = false;
    i = scan_avx2(data, i, end, x, y, needle, found);
    if (found) return true;
  }
#endif
#if defined(__SSE2__)
  const __m128i want_x = _mm_set1_epi8(static_cast<char>(x.byte));
  const __m128i want_y = _mm_set1_epi8(static_cast<char>(y.byte));
  const __m128i fold_x = _mm_set1_epi8(static_cast<char>(x.mask));
  const __m128i fold_y = _mm_set1_epi8(static_cast<char>(y.mask));
  for (; i + 16 <= end; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + x.offset));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + y.offset));
    __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold_x), want_x),
                                _mm_cmpeq_epi8(_mm_or_si128(b, fold_y), want_y));
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (bits) {
      if (folded_equal(data + i + static_cast<size_t>(__builtin_ctz(bits)), needle)) return true;
      bits &= bits - 1;
    }
  }
#endif
  for (; i < end; ++i) {
    if ((static_cast<unsigned char>(data[i + x.offset]) | x.mask) == x.byte &&
        (static_cast<unsigned char>(data[i + y.offset]) | y.mask) == y.byte && folded_equal(data + i, needle)) {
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

bool is_word_char_at(std::string_view text, size_t i, bool before) {
  if (before) {
    if (i == 0 || i > text.size()) return false;
    do --i;
    while (i > 0 && !is_char_boundary(text, i));
  } else if (i >= text.size()) {
    return false;
  }
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  gunichar ch = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
  if (ch == static_cast<gunichar>(-1) || ch == static_cast<gunichar>(-2)) return false;
  switch (g_unichar_type(ch)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace orvex

namespace orvex {

bool is_alphanumeric_code_point(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  const auto ch = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(ch, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(ch);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace orvex
