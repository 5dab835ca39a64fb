/*
 * Text helpers that work on UTF-8 bytes without a locale or shared state. decode_at underlies both
 * the file-name cleaning and the character-limited prefixes, where an undecodable byte counts as
 * one unit so that scanning always moves on. utf8_error_text is the stricter check, and
 * nul_split_texts uses it to refuse bad pieces.
 */
#include "common/text.h"

#include <cstdint>
#include <string>

#include "common/unicode.h"
#include "common/utf8.h"

namespace orvex {

namespace {

// Decodes the code point starting at i; len 0 for a byte that starts no
// well-formed sequence.
uint32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    len = 0;
    return 0;
  }
  if (len == 1) return c;
  // The shift leaves just the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // For E2 80 A6 the steps give 0x2, 0x80, then 0x2026.
  uint32_t cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      len = 0;
      return 0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

}  // namespace

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes are skipped, so each character counts once by its lead byte: "é" (C3 A9)
  // adds 1.
  for (unsigned char c : text) n += (c & 0xc0) != 0x80;
  return n;
}

// The result is a view into the caller's buffer and must not outlive it.
std::string_view trim_unicode_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t n = white_space_at(text, start);
    if (n == 0) break;
    start += n;
  }
  std::size_t end = text.size();
  while (end > start) {
    std::size_t begin = end - 1;
    while (begin > start && !is_char_boundary(text, begin)) --begin;
    // The white space must reach exactly to the current end; a shorter match would leave other
    // bytes after it, so trimming stops.
    if (white_space_at(text, begin) != end - begin) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

std::optional<std::string> utf8_error_text(std::string_view s) {
  auto in = [](unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
  const std::size_t n = s.size();
  std::size_t i = 0;
  // Both lambdas capture i by reference, and i moves only past complete sequences, so the index
  // reported is where the failing one starts.
  auto invalid = [&](std::size_t len) {
    return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " + std::to_string(i);
  };
  auto incomplete = [&] { return "incomplete utf-8 byte sequence from index " + std::to_string(i); };
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so they get
    // width 0.
    const std::size_t width = in(b, 0xc2, 0xdf) ? 2 : in(b, 0xe0, 0xef) ? 3 : in(b, 0xf0, 0xf4) ? 4 : 0;
    if (width == 0) return invalid(1);
    if (i + 1 >= n) return incomplete();
    const unsigned char b1 = static_cast<unsigned char>(s[i + 1]);
    // The narrowed second-byte ranges reject overlong forms (E0, F0), surrogates (ED) and values
    // above U+10FFFF (F4).
    const bool second_ok = b == 0xe0   ? in(b1, 0xa0, 0xbf)
                           : b == 0xed ? in(b1, 0x80, 0x9f)
                           : b == 0xf0 ? in(b1, 0x90, 0xbf)
                           : b == 0xf4 ? in(b1, 0x80, 0x8f)
                                       : in(b1, 0x80, 0xbf);
    if (!second_ok) return invalid(1);
    for (std::size_t k = 2; k < width; ++k) {
      if (i + k >= n) return incomplete();
      // k is the number of bytes that were still good: E2 82 41 reports 2 bytes, while E2 82 at
      // the end of the text is incomplete.
      if (!in(static_cast<unsigned char>(s[i + k]), 0x80, 0xbf)) return invalid(k);
    }
    i += width;
  }
  return std::nullopt;
}

std::string path_to_slash_string(std::string_view path) {
  std::string out = is_valid_utf8(path) ? std::string(path) : utf8_lossy(path);
  for (char& c : out) {
    // Replacing single bytes cannot split a character, since bytes below 0x80 never occur inside a
    // multi-byte UTF-8 sequence.
    if (c == '\\') c = '/';
  }
  return out;
}

bool is_forbidden_file_name_char(char32_t c) {
  switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
      return true;
    default:
      return false;
  }
}

void sanitize_file_name_chars(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    char32_t cp = decode_at(text, i, len);
    // An undecodable byte is judged by its own value: 0x80 to 0x9F falls in the control range and
    // becomes "_", while higher ones are copied unchanged.
    if (len == 0) cp = static_cast<unsigned char>(text[i]), len = 1;
    const bool control = cp < 32 || (cp >= 127 && cp <= 159);
    if (control || is_forbidden_file_name_char(cp)) out += '_';
    else out.append(text.substr(i, len));
    i += len;
  }
}

namespace {

// The byte length of the first `limit` characters.
std::size_t char_prefix_length(std::string_view text, std::size_t limit) {
  std::size_t i = 0;
  std::size_t count = 0;
  while (i < text.size() && count < limit) {
    std::size_t len = 0;
    decode_at(text, i, len);
    i += len == 0 ? 1 : len;
    ++count;
  }
  return i < text.size() ? i : text.size();
}

}  // namespace

std::optional<std::uint16_t> parse_port_digits(std::string_view text) {
  // Five digits at most keep value within 99999, so it cannot overflow before the range test.
  // Leading zeros count: "00080" gives 80, "000080" nothing.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string first_chars(std::string_view text, std::size_t limit) {
  return std::string(text.substr(0, char_prefix_length(text, limit)));
}

std::string truncate_chars_ellipsis(std::string_view text, std::size_t limit) {
  const std::size_t i = char_prefix_length(text, limit);
  // Reaching the end means the text fits the limit. With limit 2, "ab" stays as it is and "abc"
  // becomes "ab…", one character longer than the limit.
  if (i >= text.size()) return std::string(text);
  std::string out(text.substr(0, i));
  out += "\xe2\x80\xa6";
  return out;
}

std::string path_error_text(std::string_view path, const std::error_code& error) {
  std::string out(path);
  out += ": ";
  out += error.message();
  return out;
}

Status nul_split_texts(std::string_view buffer, std::set<std::string>& out) {
  std::size_t start = 0;
  // start may equal the size, which gives one last empty piece that is skipped; start then becomes
  // size + 1 and ends the loop.
  while (start <= buffer.size()) {
    std::size_t end = buffer.find('\0', start);
    if (end == std::string_view::npos) end = buffer.size();
    std::string_view piece = buffer.substr(start, end - start);
    if (!piece.empty()) {
      // Pieces inserted before a bad one stay in out when this returns an error.
      if (auto error = utf8_error_text(piece)) return make_error(std::move(*error));
      out.emplace(piece);
    }
    start = end + 1;
  }
  return ok_status();
}

bool matches_simple_ignore_rules(std::string_view name, const SimpleIgnoreRules& rules) {
  if (rules.names.find(name) != rules.names.end()) return true;
  for (const std::string& suffix : rules.suffixes) {
    // The size test keeps the subtraction from wrapping around. An empty suffix matches every
    // name.
    if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return true;
  }
  return false;
}

}  // namespace orvex
