/*
 * Reads or skips JSON through one cursor, pos_, and words each fault with a line and column.
 * Containers are read between a begin call, which takes a level of depth_, and an end call, which
 * gives it back and must also be handed the failure of whatever ran in between. Strings go through
 * quick paths first and fall back to an exact one that names the fault. read_value builds trees by
 * collecting children in levels_, one entry per depth, while skip_value walks the same grammar
 * without building anything or recursing.
 */
#include "json/reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "common/utf8.h"
#include "json/string_scan.h"

namespace orvex::json {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The character each two-character escape stands for, 0 for 'u' and others.
constexpr auto kSimpleEscapes = [] {
  std::array<char, 256> table{};
  table['"'] = '"';
  table['\\'] = '\\';
  table['/'] = '/';
  table['b'] = '\b';
  table['f'] = '\f';
  table['n'] = '\n';
  table['r'] = '\r';
  table['t'] = '\t';
  return table;
}();
// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
inline char simple_escape(char e) { return kSimpleEscapes[static_cast<unsigned char>(e)]; }

// The characters that may follow a backslash besides 'u'.
bool is_simple_escape(char e) { return simple_escape(e) != 0; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes the UTF-8 form of `cp` at `out` (room for four bytes); its length.
std::size_t encode_utf8(char* out, char32_t cp) {
  // Surrogates are not checked for here: both string decoders join pairs into one code point and
  // refuse lone halves before calling.
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  // For example U+20AC gives 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, the bytes E2 82 AC.
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, encode_utf8(bytes, cp));
}

// The four hex digits at `p` as a number, or -1.
int hex4(const char* p) {
  // The caller must have made sure that four bytes are there. Four digits give at most 0xFFFF, so
  // -1 cannot be mistaken for a result.
  int v = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(static_cast<unsigned char>(p[k]));
    if (h < 0) return -1;
    v = (v << 4) | h;
  }
  return v;
}


// The body of a string whose escapes and characters are all sound, from
// `pos` (past the opening quote) into `out`, `pos` then past the closing
// quote; false, with `pos` unchanged, for any other (the exact path then
// finds what is wrong). `decoded` is scratch room kept between strings.
#ifdef __SSE2__
__attribute__((target("ssse3,popcnt")))
#endif
bool decode_sound(std::string_view text, std::size_t& pos, std::string& decoded, std::string& out) {
  // Decodes into the scratch buffer and touches out and pos only at the very end, which is what
  // lets a caller simply start again after a false.
  const char* s = text.data();
  const std::size_t n = text.size();
  std::size_t i = pos;
  std::size_t w = 0;  // bytes decoded into decoded
  // decoded always keeps room past w for a block's stores.
  constexpr std::size_t kRoom = 64;
  if (decoded.empty()) decoded.resize(256);
  char* d = decoded.data();
  // One pass stores a 32-byte block and may then add up to four bytes for an escape found in it,
  // so 64 spare bytes past w cover a whole pass without further checks.
  std::size_t room_end = decoded.size() - kRoom;
  bool high = false;  // a byte >= 0x80 may have been decoded
  unsigned seen = 0;  // the high bits of every block stored, or-ed together
  for (;;) {
    // Tested before each pass, as the stores below do no bounds checks of their own. The resize
    // may move the buffer, so d has to be fetched again.
    if (w > room_end) {
      decoded.resize(2 * decoded.size());
      d = decoded.data();
      room_end = decoded.size() - kRoom;
    }
#ifdef __SSE2__
    if (i + 32 <= n) {
      // The block is stored whole before it is looked at; what follows its
      // first quote, backslash or control character is written over later.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + w), v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + w + 16), v2);
      // This also counts bytes after the closing quote. That can cost a UTF-8 check that was not
      // needed, but it cannot miss one that was.
      seen |= static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(v, v2)));
      // Bit k stands for s[i + k]: the low half comes from the first sixteen bytes, the high half
      // from the next sixteen.
      const std::uint32_t mask = detail::string_byte_mask<false>(v) | (detail::string_byte_mask<false>(v2) << 16);
      if (!mask) {
        i += 32;
        w += 32;
        continue;
      }
      // Held in 64 bits because a backslash in byte 31 escapes the byte after the block, which
      // shows up as bit 32 of the escaped mask.
      const std::uint64_t backslashes = detail::byte_mask(v, '\\') | (std::uint64_t{detail::byte_mask(v2, '\\')} << 16);
      // The bytes before the first flagged one are already in place from the stores above, so both
      // positions just move on by k. The mask is not zero here, as the count of trailing zeros
      // requires.
      if (!backslashes) {
        // A quote or a control character, for the code below.
        const auto k = static_cast<std::size_t>(__builtin_ctz(mask));
        i += k;
        w += k;
      } else {
        // The block's two-character escapes, all at once: their backslashes
        // dropped and the characters after them replaced. The run decoded
        // here ends before the first quote or control character that is not
        // escaped and before the backslash of any other escape (both left to
        // the code below), and before a backslash in the block's last byte
        // (its escape goes with the next block, which begins with it).
        const detail::EscapeMasks e = detail::escape_masks(backslashes);
        const auto escaped = static_cast<std::uint32_t>(e.escaped);
        // Take a block that begins with ab\ncd and a closing quote at byte 6. The backslash is
        // byte 2 and the escaped n byte 3, so stops has bit 6 as its lowest and take becomes 6.
        // drop holds bit 2 alone, i moves by 6 and w by 5, and the quote is then handled below.
        const std::uint32_t stops = mask & ~static_cast<std::uint32_t>(backslashes) & ~escaped;
        // Escaped characters that are not simple escapes: the u of a hex escape, or a character
        // that may not follow a backslash at all.
        const std::uint32_t other = escaped & ~(detail::simple_escape_mask(v) | (detail::simple_escape_mask(v2) << 16));
        // Most blocks are decoded whole; a branch (not a computed length)
        // keeps the next block's loads from waiting on this one's masks.
        std::size_t take = 32, whole = 32;
        if ((stops | other) != 0 || e.escaped >> 32) [[unlikely]] {
          whole = e.escaped >> 32 ? 31 : 32;
          // The extra bit 32 keeps the count defined when there is no stop and makes it come out
          // as 32.
          take = std::min(static_cast<std::size_t>(__builtin_ctzll(stops | (std::uint64_t{1} << 32))), whole);
          // Steps back from the escaped character to its backslash. Bit 0 cannot be set in other,
          // since a block never begins in the middle of an escape, so the subtraction cannot wrap.
          if (other) take = std::min(take, static_cast<std::size_t>(__builtin_ctz(other)) - 1);
        }
        // The shift is done in 64 bits because take may be 32. Backslashes at or past take stay
        // out of drop, as their escapes are not decoded in this pass.
        const auto drop = static_cast<std::uint32_t>(e.starts & ((std::uint64_t{1} << take) - 1));
        char* o = detail::pack_bytes(d + w, detail::unescape_bytes(v, escaped & 0xFFFF), drop & 0xFFFF);
        detail::pack_bytes(o, detail::unescape_bytes(v2, escaped >> 16), drop >> 16);
        i += take;
        w += take - static_cast<std::size_t>(__builtin_popcount(drop));
        // Nothing stopped the run, so the next block can be loaded. Otherwise s[i] is now a quote,
        // a control character or the backslash of an escape that needs the code below.
        if (take == whole) continue;
      }
    } else
#endif
    {
      // Near the end of the text, where no full block can be loaded, bytes are taken singly.
      // Running out here means that the string has no closing quote.
      if (i >= n) return false;
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c != '"' && c != '\\') {
        d[w++] = static_cast<char>(c);
        high = high || c >= 0x80;
        ++i;
        continue;
      }
    }
    if (s[i] == '\\') {
      if (i + 1 >= n) return false;
      if (const char plain = simple_escape(s[i + 1])) {
        d[w++] = plain;
        i += 2;
        continue;
      }
      // The backslash, the u and four digits take six bytes, and all must lie inside the text
      // before hex4 reads them.
      if (s[i + 1] != 'u' || i + 6 > n) return false;
      const int unit = hex4(s + i + 2);
      // A low surrogate may only come second in a pair, so meeting one first is refused along with
      // bad digits.
      if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
      char32_t cp = static_cast<char32_t>(unit);
      i += 6;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i + 6 > n || s[i] != '\\' || s[i + 1] != 'u') return false;
        const int low = hex4(s + i + 2);
        // The lower bound also catches the -1 that hex4 gives for a bad digit.
        if (low < 0xDC00 || low > 0xDFFF) return false;
        cp = ((static_cast<char32_t>(unit - 0xD800) << 10) | static_cast<char32_t>(low - 0xDC00)) + 0x10000;
        i += 6;
      }
      w += encode_utf8(d + w, cp);
      high = high || cp >= 0x80;
      continue;
    }
    if (s[i] != '"') return false;  // a control character
    // Text that was plain ASCII throughout skips the UTF-8 check. The check runs on the decoded
    // bytes and only up to w, so leftovers of a block store past the string's end do not matter.
    high = high || seen != 0;
    if (high && !is_valid_utf8(std::string_view(d, w))) return false;
    out.assign(d, w);
    pos = i + 1;
    return true;
  }
}

}  // namespace

// Words the number for a type error; kind says which of the three fields was filled by
// parse_number_body and may be read.
std::string Number::found() const {
  switch (kind) {
    case Kind::UInt: return found_unsigned(u);
    case Kind::Int: return found_signed(i);
    case Kind::Float: return found_float(f);
  }
  return {};
}

// The call to finish is what refuses text such as "1 2", where a complete value is followed by
// more than white space.
Result<Value> parse(std::string_view text) {
  TextReader r(text);
  Value v;
  TRY_STATUS(r.read_value(v));
  TRY_STATUS(r.finish());
  return v;
}

Result<ParsedBody> parse_body(std::string_view text) {
  TextReader r(text);
  // Has to come before read_value, which looks at this setting as it closes each object.
  r.note_repeats();
  ParsedBody out;
  TRY_STATUS(r.read_value(out.value));
  TRY_STATUS(r.finish());
  out.repeated = r.repeated();
  return out;
}

std::optional<RepeatedKey> TextReader::repeated() const {
  if (repeated_key_.empty()) return std::nullopt;
  return RepeatedKey{repeated_member_, repeated_key_};
}

// --- positions and errors ------------------------------------------------------

Error TextReader::at(std::string_view message, std::size_t index) const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  const char* s = text_.data();
  for (const char* p = s; (p = static_cast<const char*>(std::memchr(p, '\n', index - static_cast<std::size_t>(p - s)))) != nullptr; ++p) {
    ++line;
    line_start = static_cast<std::size_t>(p - s) + 1;
    if (line_start >= index) break;
  }
  std::string m(message);
  m += " at line " + std::to_string(line) + " column " + std::to_string(index - line_start);
  return Error{std::move(m)};
}

Error TextReader::error(std::string_view message) const { return at(message, pos_); }

Error TextReader::peek_error(std::string_view message) const {
  // Names the byte under the cursor as though it had been consumed, so a bad first byte is at
  // column 1. At the end of the text there is no such byte and the index stays at the size.
  return at(message, pos_ < text_.size() ? pos_ + 1 : text_.size());
}

// The message has no position yet; pending_ records that, and fix adds one when the enclosing
// container is ended.
Error TextReader::custom(std::string message) {
  pending_ = true;
  return Error{std::move(message)};
}

Status TextReader::fix(Status status) {
  // Errors made by error or peek_error already carry their position and pass through unchanged, so
  // no message gets two.
  if (status.ok() || !pending_) return status;
  pending_ = false;
  return error(std::move(status).take_error().message);
}

Status TextReader::enter() {
  // Tested before the caller moves past the bracket, so the error points at the bracket that would
  // go one level too deep.
  if (depth_ >= kMaxDepth) return peek_error(msg::kRecursionLimit);
  ++depth_;
  return ok_status();
}

// --- scalars -----------------------------------------------------------------------

Status TextReader::parse_ident(const char* rest) {
  // The caller has already consumed the first letter. The cursor moves past a letter that does not
  // match, so the error names that letter: "nuxl" fails at column 3. What follows the word is left
  // to the next read.
  for (; *rest; ++rest) {
    if (pos_ >= text_.size()) return error(msg::kEofValue);
    if (text_[pos_++] != *rest) return error(msg::kExpectedIdent);
  }
  return ok_status();
}

Status TextReader::decode_hex(std::uint16_t& out) {
  if (pos_ + 4 > text_.size()) {
    // An escape cut short is reported at the end of the text, not at the place where its digits
    // began.
    pos_ = text_.size();
    return error(msg::kEofString);
  }
  unsigned v = 0;
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(static_cast<unsigned char>(text_[pos_++]));
    if (h < 0) return error(msg::kInvalidEscape);
    v = (v << 4) | static_cast<unsigned>(h);
  }
  out = static_cast<std::uint16_t>(v);
  return ok_status();
}

Status TextReader::parse_string_body(std::string& out) {
  const std::size_t start = pos_;
#ifdef __SSE2__
  // Keys, names and ids: a closing quote in the next sixteen bytes with
  // nothing before it that needs a look of its own.
  if (start + 16 <= text_.size()) {
    const unsigned mask = detail::string_byte_mask<true>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + start)));
    // The extra bit 16 makes k come out as 16 when no byte is flagged and keeps the count defined.
    // With id" at the cursor, k is 2, two bytes are copied and the cursor moves by 3.
    const auto k = static_cast<std::size_t>(__builtin_ctz(mask | 0x10000u));
    if (k < 16 && text_[start + k] == '"') {
      out.assign(text_.data() + start, k);
      pos_ = start + k + 1;
      return ok_status();
    }
  }
#endif
  // The quick decoder says only yes or no. On a no, the same body is read again from its first
  // byte by the path that can tell which fault comes first and where.
  if (decode_sound_string(out)) return ok_status();
  pos_ = start;
  return parse_string_body_exactly(out);
}

#ifdef __SSE2__
// Decodes with byte shuffles; without them every string takes the exact path.
bool TextReader::decode_sound_string(std::string& out) {
  // Tested at run time because decode_sound is built for instructions that the rest of the program
  // does not assume; running it on a processor without them would crash.
  return detail::has_byte_shuffles() && decode_sound(text_, pos_, decoded_, out);
}
#else
bool TextReader::decode_sound_string(std::string& out) { return decode_sound(text_, pos_, decoded_, out); }
#endif

Status TextReader::parse_string_body_exactly(std::string& out) {
  out.clear();
  const char* s = text_.data();
  const auto* us = reinterpret_cast<const unsigned char*>(s);
  const std::size_t n = text_.size();
  // Marks the first byte not yet copied. Plain runs, including sound multi-byte characters, are
  // copied in one piece when a quote or a backslash ends them.
  std::size_t start = pos_;
  // Bad UTF-8 is only remembered here and reported at the closing quote, so a control character, a
  // bad escape or a missing quote later in the string is reported in its place.
  bool bad_utf8 = false;
  for (;;) {
    std::size_t i = find_string_special(s, n, pos_);
    if (i >= n) {
      pos_ = n;
      return error(msg::kEofString);
    }
    unsigned char c = us[i];
    if (c == '"') {
      out.append(s + start, i - start);
      pos_ = i + 1;
      if (bad_utf8) return error(msg::kInvalidUnicode);
      return ok_status();
    }
    if (c >= 0x80) {
      std::size_t len = utf8_sequence_length(std::string_view(s, n), i);
      if (len == 0) {
        bad_utf8 = true;
        // Steps over the single bad byte so that the scan can go on.
        len = 1;
      }
      pos_ = i + len;
      continue;
    }
    if (c != '\\') {
      // Past the character, so that the column names it.
      pos_ = i + 1;
      return error(msg::kControlCharacter);
    }
    out.append(s + start, i - start);
    pos_ = i + 1;
    if (pos_ >= n) return error(msg::kEofString);
    char e = s[pos_++];
    if (const char plain = simple_escape(e)) {
      out.push_back(plain);
      start = pos_;
      continue;
    }
    switch (e) {
      case 'u': {
        std::uint16_t n1;
        TRY_STATUS(decode_hex(n1));
        char32_t cp = n1;
        // A pair must be a high half and then a low one. The steps below consume the second escape
        // byte by byte, so that a fault is placed at the byte that broke it.
        if (n1 >= 0xDC00 && n1 <= 0xDFFF) return error(msg::kLoneLeadingSurrogate);
        if (n1 >= 0xD800 && n1 <= 0xDBFF) {
          if (pos_ >= n) return error(msg::kEofString);
          if (s[pos_++] != '\\') return error(msg::kUnexpectedEndOfHexEscape);
          if (pos_ >= n) return error(msg::kEofString);
          if (s[pos_++] != 'u') return error(msg::kUnexpectedEndOfHexEscape);
          std::uint16_t n2;
          TRY_STATUS(decode_hex(n2));
          if (n2 < 0xDC00 || n2 > 0xDFFF) return error(msg::kLoneLeadingSurrogate);
          cp = ((static_cast<char32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
        }
        append_utf8(out, cp);
        break;
      }
      default: return error(msg::kInvalidEscape);
    }
    // The next run begins after the escape, whose source bytes must not be copied.
    start = pos_;
  }
}

Status TextReader::ignore_string_body() {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  for (;;) {
    // This search must not stop at bytes from 0x80 up, as whatever is neither a quote nor a
    // backslash is reported below as a control character.
    std::size_t i = find_string_stop(s, n, pos_);
    if (i >= n) {
      pos_ = n;
      return error(msg::kEofString);
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      pos_ = i + 1;
      return ok_status();
    }
    if (c != '\\') {
      pos_ = i;  // placed before the character, unlike in a string that is kept
      return error(msg::kControlCharacter);
    }
    pos_ = i + 1;
    if (pos_ >= n) return error(msg::kEofString);
    char e = s[pos_++];
    if (e == 'u') {
      std::uint16_t unit;
      TRY_STATUS(decode_hex(unit));
    } else if (!is_simple_escape(e)) {
      return error(msg::kInvalidEscape);
    }
  }
}

// Consumes the longest number at the cursor. Whole numbers from zero up become UInt, negative ones
// that fit 64 bits Int, and everything else Float, including whole numbers too large for either.
Status TextReader::parse_number_body(Number& out) {
  const std::size_t start = pos_;
  const std::size_t n = text_.size();
  const char* s = text_.data();
  bool negative = false;
  if (peek() == '-') {
    negative = true;
    ++pos_;
  }
  if (pos_ >= n) return error(msg::kEofValue);
  char first = s[pos_++];
  std::uint64_t mag = 0;
  bool overflow = false;
  if (first == '0') {
    // A zero may not be followed by another digit; "01" is refused at the 1.
    if (is_digit(peek())) return peek_error(msg::kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    mag = static_cast<std::uint64_t>(first - '0');
    while (pos_ < n && is_digit(s[pos_])) {
      auto d = static_cast<std::uint64_t>(s[pos_] - '0');
      if (!overflow) {
        // Tested before multiplying, as the product itself could wrap. With mag at
        // 1844674407370955161 a next digit of 5 still fits and gives the largest 64-bit value,
        // while a 6 lowers the limit to 1844674407370955160 and sets overflow.
        if (mag > (UINT64_MAX - d) / 10) {
          overflow = true;
        } else {
          mag = mag * 10 + d;
        }
      }
      // Digits are consumed even after an overflow, because the conversion to double below needs
      // the number's full text.
      ++pos_;
    }
  } else {
    return error(msg::kInvalidNumber);
  }
  bool is_float = overflow;
  if (peek() == '.') {
    is_float = true;
    ++pos_;
    bool digit = false;
    while (pos_ < n && is_digit(s[pos_])) {
      ++pos_;
      digit = true;
    }
    // At least one digit must follow the point. "1." at the end of the text counts as cut short,
    // "1.x" as malformed.
    if (!digit) return peek_error(pos_ < n ? msg::kInvalidNumber : msg::kEofValue);
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (pos_ >= n) return error(msg::kEofValue);
    if (!is_digit(s[pos_++])) return error(msg::kInvalidNumber);
    while (pos_ < n && is_digit(s[pos_])) ++pos_;
  }
  if (!is_float) {
    if (!negative) {
      out.kind = Number::Kind::UInt;
      out.u = mag;
      return ok_status();
    }
    // The unsigned subtraction wraps, and the result reads as negative exactly for magnitudes from
    // 1 to 2^63. A magnitude of 5 gives -5, but 2^63 + 1 gives a positive number and 0 gives 0,
    // and both of those go on to the double below.
    auto neg = static_cast<std::int64_t>(0 - mag);
    if (neg < 0) {
      out.kind = Number::Kind::Int;
      out.i = neg;
      return ok_status();
    }
    out.kind = Number::Kind::Float;  // "-0" and negatives below i64
    out.f = -static_cast<double>(mag);
    return ok_status();
  }
  out.kind = Number::Kind::Float;
  double v = 0;
  // Converts the whole source text, sign included, so no precision is lost through mag.
  auto res = std::from_chars(s + start, s + pos_, v);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: the decimal exponent of the first significant
    // digit tells which.
    std::size_t p = start + (negative ? 1 : 0);
    bool in_fraction = false, found = false;
    // These find the power of ten of the first nonzero digit. For "12e400" lead is 1 and the sum
    // with the exponent 401, so the number is too large. For "0.00012e-400" lead is -4 and the sum
    // -404, so it is too small and becomes zero.
    long int_digits = 0, lead_int = 0, frac_digits = 0, lead = 0;
    for (; p < pos_ && s[p] != 'e' && s[p] != 'E'; ++p) {
      if (s[p] == '.') {
        in_fraction = true;
        continue;
      }
      if (!in_fraction) {
        ++int_digits;
        if (!found && s[p] != '0') found = true, lead_int = int_digits - 1;
      } else {
        ++frac_digits;
        if (!found && s[p] != '0') found = true, lead = -frac_digits;
      }
    }
    // A first digit in the fraction sets lead to -1 or less, so zero here means that it was found
    // before the point.
    if (found && lead == 0) lead = int_digits - 1 - lead_int;
    long e = 0;
    if (p < pos_) {
      ++p;
      bool eneg = false;
      if (s[p] == '+' || s[p] == '-') eneg = s[p++] == '-';
      // The cap keeps a very long exponent from overflowing a long, even one of 32 bits, and is
      // still far beyond the range of a double.
      for (; p < pos_; ++p) e = std::min(e * 10 + (s[p] - '0'), 100000000L);
      if (eneg) e = -e;
    }
    // The sign of the sum is enough, as from_chars has already ruled out everything a double can
    // hold.
    if (found && lead + e >= 0) return error(msg::kNumberOutOfRange);
    // A number too small to hold is no error, and it keeps its sign.
    v = negative ? -0.0 : 0.0;
  }
  out.f = v;
  return ok_status();
}

// Checks the form only, so a skipped 1e999 passes where parse_number_body would refuse it. A
// leading minus must already have been consumed by the caller.
Status TextReader::ignore_number() {
  const std::size_t n = text_.size();
  // The end of the text reads as 0, which no test accepts, so a number cut short after its minus
  // or exponent is reported here as invalid and not as an early end.
  auto next_or_null = [&]() -> int { return pos_ < n ? static_cast<unsigned char>(text_[pos_++]) : 0; };
  int c = next_or_null();
  if (c == '0') {
    if (is_digit(peek())) return peek_error(msg::kInvalidNumber);
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) ++pos_;
  } else {
    return error(msg::kInvalidNumber);
  }
  if (peek() == '.') {
    ++pos_;
    bool digit = false;
    while (is_digit(peek())) ++pos_, digit = true;
    if (!digit) return peek_error(msg::kInvalidNumber);
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (!is_digit(next_or_null())) return error(msg::kInvalidNumber);
    while (is_digit(peek())) ++pos_;
  }
  return ok_status();
}

// A scalar of the wrong type is read in full first, so a fault of its own is reported in place of
// the type error, and the message can include what was found. Arrays and objects are not entered;
// the cursor stays before their bracket.
Error TextReader::peek_invalid_type(std::string_view expecting) {
  std::string found;
  switch (pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : 0) {
    case 'n': {
      ++pos_;
      auto st = parse_ident("ull");
      if (!st.ok()) return std::move(st).take_error();
      found = found_null();
      break;
    }
    case 't': {
      ++pos_;
      auto st = parse_ident("rue");
      if (!st.ok()) return std::move(st).take_error();
      found = found_bool(true);
      break;
    }
    case 'f': {
      ++pos_;
      auto st = parse_ident("alse");
      if (!st.ok()) return std::move(st).take_error();
      found = found_bool(false);
      break;
    }
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      Number num;
      auto st = parse_number_body(num);
      if (!st.ok()) return std::move(st).take_error();
      found = num.found();
      break;
    }
    case '"': {
      ++pos_;
      std::string s;
      auto st = parse_string_body(s);
      if (!st.ok()) return std::move(st).take_error();
      found = found_string(s);
      break;
    }
    case '[': found = found_sequence(); break;
    case '{': found = found_map(); break;
    default: return peek_error(msg::kExpectedValue);
  }
  return error(invalid_type(found, expecting));
}

Status TextReader::read_string(std::string& out, std::string_view expecting) {
  int c = peek_ws();
  if (c < 0) return peek_error(msg::kEofValue);
  if (c != '"') return peek_invalid_type(expecting);
  ++pos_;
  return parse_string_body(out);
}

Status TextReader::read_bool(bool& out) {
  int c = peek_ws();
  if (c < 0) return peek_error(msg::kEofValue);
  if (c == 't') {
    ++pos_;
    // Set before the rest of the word is checked, so out may have changed even when the call
    // fails.
    out = true;
    return parse_ident("rue");
  }
  if (c == 'f') {
    ++pos_;
    out = false;
    return parse_ident("alse");
  }
  return peek_invalid_type("a boolean");
}

Status TextReader::read_number(Number& out, std::string_view expecting) {
  int c = peek_ws();
  if (c < 0) return peek_error(msg::kEofValue);
  if (c == '-' || is_digit(c)) return parse_number_body(out);
  return peek_invalid_type(expecting);
}

Status TextReader::read_f64(double& out) {
  Number num;
  TRY_STATUS(read_number(num, "f64"));
  switch (num.kind) {
    // Any JSON number is accepted; whole numbers above 2^53 may be rounded.
    case Number::Kind::UInt: out = static_cast<double>(num.u); break;
    case Number::Kind::Int: out = static_cast<double>(num.i); break;
    case Number::Kind::Float: out = num.f; break;
  }
  return ok_status();
}

Status TextReader::read_unit() {
  int c = peek_ws();
  if (c < 0) return peek_error(msg::kEofValue);
  if (c == 'n') {
    ++pos_;
    return parse_ident("ull");
  }
  return peek_invalid_type("unit");
}

Result<bool> TextReader::read_null() {
  // On false only white space has been passed, and the caller can read the value that follows. The
  // end of the text also gives false, while a word that begins with n but is not null is an error.
  if (peek_ws() != 'n') return false;
  ++pos_;
  TRY_STATUS(parse_ident("ull"));
  return true;
}

// --- arrays and objects ---------------------------------------------------------------

Status TextReader::begin_seq(std::string_view expecting) {
  int c = peek_ws();
  if (c < 0) return peek_error(msg::kEofValue);
  if (c != '[') return peek_invalid_type(expecting);
  // Comes before the bracket is consumed, so that a depth error points at it. Each success here
  // needs one end_seq to give the level back.
  TRY_STATUS(enter());
  ++pos_;
  return ok_status();
}


Status TextReader::end_seq(Status inner) {
  // The level is given back whether or not inner failed.
  leave();
  // The closing bracket is tried even when inner failed, so that a message from custom gets a
  // position past the bracket if there is one. The failure of inner then wins over the one found
  // here.
  Status closing = [&]() -> Status {
    int c = peek_ws();
    if (c == ']') {
      ++pos_;
      return ok_status();
    }
    // The caller stopped while the text goes on: with "]" next it is a trailing comma, with
    // anything else there are elements left over.
    if (c == ',') {
      ++pos_;
      return peek_error(peek_ws() == ']' ? msg::kTrailingComma : msg::kTrailingCharacters);
    }
    if (c < 0) return peek_error(msg::kEofList);
    return peek_error(msg::kTrailingCharacters);
  }();
  if (!inner.ok()) return fix(std::move(inner));
  return closing;
}

Status TextReader::begin_map(std::string_view expecting) {
  int c = peek_ws();
  if (c < 0) return peek_error(msg::kEofValue);
  if (c != '{') return peek_invalid_type(expecting);
  TRY_STATUS(enter());
  ++pos_;
  return ok_status();
}



Result<bool> TextReader::map_next_key_text(bool& first, std::string& scratch, std::string_view& key, bool& escaped) {
  if (!TRY(map_key_start(first))) return false;
  const std::size_t start = pos_;
  const std::size_t stop = find_string_special(text_.data(), text_.size(), pos_);
  // True for each key that cannot be taken as it stands, which covers bytes from 0x80 up and
  // faults as well as escapes. Only then does scratch hold the decoded key.
  escaped = stop >= text_.size() || text_[stop] != '"';
  if (!escaped) {
    pos_ = stop + 1;
  } else {
    TRY_STATUS(parse_string_body(scratch));
  }
  // A view of the source between the quotes, escapes still in it, so it lives only as long as the
  // text does. With start at 5 and the closing quote at 7 the cursor is at 8, and the length is 8
  // - 1 - 5 = 2.
  key = text_.substr(start, pos_ - 1 - start);
  return true;
}


Status TextReader::end_map(Status inner) {
  leave();
  Status closing = [&]() -> Status {
    int c = peek_ws();
    if (c == '}') {
      ++pos_;
      return ok_status();
    }
    // Unlike in end_seq the comma is not consumed, so the error names the comma itself.
    if (c == ',') return peek_error(msg::kTrailingComma);
    if (c < 0) return peek_error(msg::kEofObject);
    return peek_error(msg::kTrailingCharacters);
  }();
  if (!inner.ok()) return fix(std::move(inner));
  return closing;
}

Status TextReader::end_enum_map() {
  leave();
  int c = peek_ws();
  if (c == '}') {
    ++pos_;
    return ok_status();
  }
  // Uses error and not peek_error, so the position is the one before the unexpected character.
  if (c < 0) return error(msg::kEofObject);
  return error(msg::kExpectedValue);
}

Result<char> TextReader::begin_struct(std::string_view expecting) {
  int c = peek_ws();
  if (c < 0) return peek_error(msg::kEofValue);
  if (c != '[' && c != '{') return peek_invalid_type(expecting);
  TRY_STATUS(enter());
  ++pos_;
  // The opening bracket is handed back so that the caller can tell whether end_seq or end_map has
  // to follow.
  return static_cast<char>(c);
}

Status TextReader::finish() {
  if (peek_ws() >= 0) return peek_error(msg::kTrailingCharacters);
  return ok_status();
}

// --- whole values -------------------------------------------------------------------

// A skipped string's body, its two-character escapes passed over here; the
// rest (and every fault) is left to ignore_string_body.
inline Status TextReader::skip_string_body() {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  for (;;) {
    const std::size_t i = find_string_stop(s, n, pos_);
    if (i < n && s[i] == '"') {
      pos_ = i + 1;
      return ok_status();
    }
    if (i + 1 < n && s[i] == '\\' && is_simple_escape(s[i + 1])) {
      pos_ = i + 2;
      continue;
    }
    // Reached at a hex escape, a fault or the end of the text. The other method takes over from
    // this very byte and finishes the string, so faults are worded in one place.
    pos_ = i;
    return ignore_string_body();
  }
}

Status TextReader::skip_value(bool limit_depth) {
  // Iterative, so that skipped values of any depth cannot exhaust the stack;
  // a string keeps the open brackets of shallow values without an allocation.
  std::string frames;
  for (;;) {
    int c = peek_ws();
    if (c < 0) return peek_error(msg::kEofValue);
    bool opened = false;
    switch (c) {
      case 'n': ++pos_; TRY_STATUS(parse_ident("ull")); break;
      case 't': ++pos_; TRY_STATUS(parse_ident("rue")); break;
      case 'f': ++pos_; TRY_STATUS(parse_ident("alse")); break;
      case '-': ++pos_; TRY_STATUS(ignore_number()); break;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': TRY_STATUS(ignore_number()); break;
      case '"': ++pos_; TRY_STATUS(skip_string_body()); break;
      case '[': case '{':
        // The open brackets kept in frames count on top of depth_, which this method never
        // changes, so there is no level to give back on an early return.
        if (limit_depth && depth_ + static_cast<int>(frames.size()) >= kMaxDepth)
          return peek_error(msg::kRecursionLimit);
        ++pos_;
        frames.push_back(static_cast<char>(c));
        opened = true;
        break;
      default: return peek_error(msg::kExpectedValue);
    }
    if (frames.empty()) return ok_status();
    // Right after an opening bracket a comma is not a separator. In "[,1]" it is left in place and
    // then refused as a missing value.
    bool accept_comma = !opened;
    // Close finished containers; stop at the next element.
    for (;;) {
      char frame = frames.back();
      int d = peek_ws();
      if (d == ',' && accept_comma) {
        ++pos_;
        break;
      }
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        ++pos_;
        frames.pop_back();
        if (frames.empty()) return ok_status();
        // A container that just closed is itself a finished element of the one around it. In
        // "[[1],2]" the first closing bracket pops one frame, the comma is accepted, and the last
        // bracket empties frames.
        accept_comma = true;
        continue;
      }
      if (d < 0) return peek_error(frame == '[' ? msg::kEofList : msg::kEofObject);
      if (accept_comma)
        return peek_error(frame == '[' ? msg::kExpectedListCommaOrEnd
                                       : msg::kExpectedObjectCommaOrEnd);
      break;
    }
    // Key and colon are consumed here, so that the outer loop starts at a value for arrays and
    // objects alike. After a comma this also refuses a closing brace, as a key must follow.
    if (frames.back() == '{') {
      int d = peek_ws();
      if (d < 0) return peek_error(msg::kEofObject);
      if (d != '"') return peek_error(msg::kKeyMustBeString);
      ++pos_;
      TRY_STATUS(skip_string_body());
      d = peek_ws();
      if (d < 0) return peek_error(msg::kEofObject);
      if (d != ':') return peek_error(msg::kExpectedColon);
      ++pos_;
    }
  }
}

Status TextReader::read_value(Value& out) {
  int c = peek_ws();
  switch (c) {
    case -1: return peek_error(msg::kEofValue);
    case 'n': ++pos_; out = Value(); return parse_ident("ull");
    case 't': ++pos_; out = Value(true); return parse_ident("rue");
    case 'f': ++pos_; out = Value(false); return parse_ident("alse");
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      Number num;
      TRY_STATUS(parse_number_body(num));
      switch (num.kind) {
        case Number::Kind::UInt: out = Value(num.u); break;
        case Number::Kind::Int: out = Value(num.i); break;
        case Number::Kind::Float: out = Value(num.f); break;
      }
      return ok_status();
    }
    case '"': {
      ++pos_;
      out = Value(std::string());
      // Decodes straight into the string that out already holds, which saves a copy.
      return parse_string_body(out.as_string());
    }
    case '[': {
      TRY_STATUS(enter());
      ++pos_;
      // Taken after enter, so each nested container has an entry of its own: in "[1,[2]]" the
      // outer elements gather at level 1 and the inner one at level 2.
      const auto level = static_cast<std::size_t>(depth_);
      if (levels_.size() <= level) levels_.resize(level + 1);
      Status inner = [&]() -> Status {
        bool first = true;
        for (;;) {
          bool more = TRY(seq_next(first));
          if (!more) return ok_status();
          // Containers inside the element fill deeper levels, so it stays put
          // even when levels_ itself grows.
          TRY_STATUS(read_value(levels_[level].items.emplace_back()));
        }
      }();
      // Looked up only now, because a nested container may have resized levels_ and left an
      // earlier reference dangling.
      std::vector<Value>& items = levels_[level].items;
      Status closed = end_seq(std::move(inner));
      if (closed.ok()) out = Value(Array(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
      // Emptied on failure too, as the next container at this depth gathers its children in the
      // same vector. The vector's room is kept for it.
      items.clear();
      return closed;
    }
    case '{': {
      TRY_STATUS(enter());
      ++pos_;
      // True only for an object that is the whole value; one inside an array is at depth 2 or
      // more.
      const bool outermost = noting_repeats_ && depth_ == 1;
      const auto level = static_cast<std::size_t>(depth_);
      if (levels_.size() <= level) levels_.resize(level + 1);
      Status inner = [&]() -> Status {
        bool first = true;
        for (;;) {
          // The key is read into its place; one past the last is dropped.
          Member& member = levels_[level].members.emplace_back();
          bool more = TRY(map_next_key(first, member.key));
          if (!more) {
            levels_[level].members.pop_back();
            return ok_status();
          }
          TRY_STATUS(map_colon());
          TRY_STATUS(read_value(member.value));
          // Nested objects are closed by now, so a key noted for the first time was repeated
          // somewhere inside this member's value. In {"a":{"x":1,"x":2}} the member is a and the
          // key x.
          if (outermost && !repeated_key_.empty() && repeated_member_.empty()) repeated_member_ = member.key;
        }
      }();
      std::vector<Member>& members = levels_[level].members;
      Status closed = end_map(std::move(inner));
      if (closed.ok())
        out = Value(Object::take_unsorted(members.data(), members.size(), noting_repeats_ ? &repeated_key_ : nullptr));
      members.clear();
      // Returned only after members has been cleared, so a failed object leaves nothing behind at
      // its level.
      TRY_STATUS(closed);
      // With no member named so far, the repeat is among the outermost object's own keys, and the
      // key stands for the member as well.
      if (outermost && !repeated_key_.empty() && repeated_member_.empty()) repeated_member_ = repeated_key_;
      return ok_status();
    }
    default: return peek_error(msg::kExpectedValue);
  }
}

}  // namespace orvex::json
