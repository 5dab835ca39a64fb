#include "json/writer.h"

#include <array>
#include <charconv>
#include <cmath>

#include "common/utf8.h"
#include "json/format.h"
#include "json/string_scan.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace orvex::json {

namespace {

// Bytes of the escaped form of each byte: 2 for '"', '\\' and the five
// control characters with a short escape, 6 for the other control
// characters ("\\u00XX"), 1 for the rest.
constexpr std::array<unsigned char, 256> kEscapedWidth = [] {
  std::array<unsigned char, 256> width{};
  for (int c = 0; c < 256; ++c) width[c] = c < 0x20 ? 6 : 1;
  for (int c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) width[c] = 2;
  return width;
}();

// Set bits of a 16-bit mask (without a library call where the target has
// no population count instruction).
inline std::size_t bit_count16(unsigned mask) {
  static constexpr unsigned char kNibble[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  return static_cast<std::size_t>(kNibble[mask & 0xF] + kNibble[(mask >> 4) & 0xF] + kNibble[(mask >> 8) & 0xF] +
                                  kNibble[mask >> 12]);
}

// Length of the escaped text of s, quotes not counted.
std::size_t escaped_size(const unsigned char* s, std::size_t n) {
  std::size_t size = n;
  for (std::size_t i = 0; i < n; ++i) size += kEscapedWidth[s[i]] - 1u;
  return size;
}

char* write_escape(char* out, unsigned char c) {
  static const char hex[] = "0123456789abcdef";
  *out++ = '\\';
  switch (c) {
    case '"': *out++ = '"'; break;
    case '\\': *out++ = '\\'; break;
    case '\b': *out++ = 'b'; break;
    case '\t': *out++ = 't'; break;
    case '\n': *out++ = 'n'; break;
    case '\f': *out++ = 'f'; break;
    case '\r': *out++ = 'r'; break;
    default:
      *out++ = 'u';
      *out++ = '0';
      *out++ = '0';
      *out++ = hex[c >> 4];
      *out++ = hex[c & 0xF];
  }
  return out;
}

char* write_escaped_plain(char* o, const unsigned char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (kEscapedWidth[s[i]] == 1) *o++ = static_cast<char>(s[i]);
    else o = write_escape(o, s[i]);
  }
  return o;
}

#if defined(__x86_64__) || defined(__i386__)
// For each pattern of marked bytes among eight: the byte shuffle that spreads
// the eight bytes out, leaving a gap before each marked one, and the
// backslashes that fill the gaps.
struct SpreadTables {
  alignas(16) unsigned char shuffle[256][16];
  alignas(16) unsigned char slashes[256][16];
  unsigned char width[256];
};

constexpr SpreadTables make_spread_tables() {
  SpreadTables t{};
  for (int marks = 0; marks < 256; ++marks) {
    int at = 0;
    for (int b = 0; b < 8; ++b) {
      if (marks & (1 << b)) {
        t.shuffle[marks][at] = 0x80;  // pshufb writes zero here
        t.slashes[marks][at++] = '\\';
      }
      t.shuffle[marks][at] = static_cast<unsigned char>(b);
      t.slashes[marks][at++] = 0;
    }
    for (; at < 16; ++at) t.shuffle[marks][at] = 0x80;
    t.width[marks] = static_cast<unsigned char>(8 + __builtin_popcount(static_cast<unsigned>(marks)));
  }
  return t;
}

constexpr SpreadTables kSpread = make_spread_tables();

// For each count of bytes to drop from the front of a block: the shuffle
// that moves the rest down, and the blanks that fill the end.
struct TailTables {
  alignas(16) unsigned char shuffle[16][16];
  alignas(16) unsigned char blanks[16][16];
};

constexpr TailTables make_tail_tables() {
  TailTables t{};
  for (int drop = 0; drop < 16; ++drop)
    for (int at = 0; at < 16; ++at) {
      bool kept = at + drop < 16;
      t.shuffle[drop][at] = kept ? static_cast<unsigned char>(at + drop) : 0x80;
      t.blanks[drop][at] = kept ? 0 : ' ';
    }
  return t;
}

constexpr TailTables kTail = make_tail_tables();

// Writes the escaped text of the first `keep` bytes of a block without
// control characters (the rest of the block is never marked); answers the
// end of what it kept.
__attribute__((target("ssse3"))) inline char* spread_block(char* o, __m128i v, std::size_t keep) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash))));
  if (!marks) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    return o + keep;
  }
  char* start = o;
  unsigned low = marks & 0xFF, high = marks >> 8;
  __m128i spread = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.shuffle[low])));
  spread = _mm_or_si128(spread, _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.slashes[low])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), spread);
  o += kSpread.width[low];
  spread = _mm_shuffle_epi8(_mm_srli_si128(v, 8), _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.shuffle[high])));
  spread = _mm_or_si128(spread, _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.slashes[high])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), spread);
  return start + keep + bit_count16(marks);
}

// Sixteen bytes at a time: blocks whose only escapes are '"' and '\\' are
// spread out with two byte shuffles; a block with a control character goes
// byte by byte. A block's stores may write up to 32 bytes past what it
// keeps; the caller leaves room for that.
// `out` holds room for two output bytes per input byte from `o` on, plus
// 32 for the block stores; a block with a control character (up to six
// bytes each) first makes room for the four more it may need per byte.
__attribute__((target("ssse3"))) char* write_escaped_ssse3(std::string& out, char* o, const unsigned char* s,
                                                         std::size_t n, bool& beyond_ascii) {
  const __m128i k1f = _mm_set1_epi8(0x1F);
  int high = 0;  // the top bits of every block, to tell ASCII text at the end
  auto plain = [&](const unsigned char* from, std::size_t count) {
    auto used = static_cast<std::size_t>(o - out.data());
    out.resize(out.size() + 4 * count);
    return write_escaped_plain(out.data() + used, from, count);
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    high |= _mm_movemask_epi8(v);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, k1f), v))) o = plain(s + i, 16);
    else o = spread_block(o, v, 16);
  }
  beyond_ascii = high != 0;
  if (i == n) return o;
  // The last r bytes: the text's last block, moved down past the bytes
  // already written and padded with blanks (there are at least 16 bytes).
  std::size_t r = n - i, drop = 16 - r;
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
  v = _mm_or_si128(_mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kTail.shuffle[drop]))),
                   _mm_load_si128(reinterpret_cast<const __m128i*>(kTail.blanks[drop])));
  beyond_ascii = beyond_ascii || _mm_movemask_epi8(v) != 0;
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, k1f), v))) return plain(s + i, r);
  return spread_block(o, v, r);
}
#endif

}  // namespace

// Bytes that are not UTF-8 (text from outside) go out as U+FFFD, so the
// output stays valid JSON.
void append_quoted(std::string& out, std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const std::size_t at = out.size();
  char* o;
#if defined(__x86_64__) || defined(__i386__)
  if (n >= 16 && detail::has_ssse3()) {
    out.resize(at + 2 * n + 2 + 32);
    o = out.data() + at;
    *o++ = '"';
    bool beyond_ascii = false;
    o = write_escaped_ssse3(out, o, s, n, beyond_ascii);
    if (beyond_ascii && !is_valid_utf8(text)) {
      out.resize(at);
      return append_quoted(out, utf8_lossy(text));
    }
  } else
#endif
  {
    // Short text, or no byte shuffles: the exact size first, then the text
    // written into place.
    if (!is_valid_utf8(text)) return append_quoted(out, utf8_lossy(text));
    out.resize(at + escaped_size(s, n) + 2);
    o = out.data() + at;
    *o++ = '"';
    o = write_escaped_plain(o, s, n);
  }
  *o++ = '"';
  out.resize(static_cast<std::size_t>(o - out.data()));
}

void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(levels_.size() * 2, ' ');
}

void Writer::before_value() {
  if (levels_.empty()) return;
  Level& top = levels_.back();
  if (top.object) return;  // the key has placed it
  if (top.count++) out_.push_back(',');
  if (pretty_) newline_indent();
}

void Writer::null() {
  before_value();
  out_.append("null");
}

void Writer::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
}

void Writer::uint(std::uint64_t v) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::sint(std::int64_t v) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::number(double v) {
  before_value();
  if (!std::isfinite(v)) {
    out_.append("null");
    return;
  }
  append_float(out_, v);
}

void Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
}

void Writer::raw(std::string_view json) {
  before_value();
  out_.append(json);
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  levels_.push_back({false, 0});
}

void Writer::end_array() {
  bool any = levels_.back().count > 0;
  levels_.pop_back();
  if (pretty_ && any) newline_indent();
  out_.push_back(']');
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  levels_.push_back({true, 0});
}

void Writer::key(std::string_view k) {
  Level& top = levels_.back();
  if (top.count++) out_.push_back(',');
  if (pretty_) newline_indent();
  append_quoted(out_, k);
  out_.append(pretty_ ? ": " : ":");
}

void Writer::end_object() {
  bool any = levels_.back().count > 0;
  levels_.pop_back();
  if (pretty_ && any) newline_indent();
  out_.push_back('}');
}

void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: null(); break;
    case Kind::Bool: boolean(v.as_bool()); break;
    case Kind::UInt: uint(v.as_uint()); break;
    case Kind::Int: sint(v.as_int()); break;
    case Kind::Float: number(v.as_float()); break;
    case Kind::String: string(v.as_string()); break;
    case Kind::Array:
      begin_array();
      for (const Value& item : v.as_array()) value(item);
      end_array();
      break;
    case Kind::Object:
      begin_object();
      for (const Member& m : v.as_object()) {
        key(m.key);
        value(m.value);
      }
      end_object();
      break;
  }
}

void Writer::fail(std::string message) {
  if (failed_) return;
  failed_ = true;
  failure_ = std::move(message);
}

Status Writer::status() const {
  if (failed_) return make_error(failure_);
  return ok_status();
}

std::string to_text(const Value& v) {
  std::string out;
  Writer w(out);
  w.value(v);
  return out;
}

std::string to_pretty_text(const Value& v) {
  std::string out;
  Writer w(out, true);
  w.value(v);
  return out;
}

}  // namespace orvex::json
