/*
 * Turns doubles into number text and builds the wording of reading errors. A codec that meets an
 * unsuitable value first has it described by one of the found functions, then passes that phrase
 * with its expectation to invalid_type or invalid_value. Floats inside those phrases go through
 * append_float, so an error shows the same digits that format_float gives. The functions share no
 * state and return plain text, without any position.
 */
#include "json/format.h"

#include <charconv>
#include <cstring>

#include "common/utf8.h"
#include "json/value.h"

namespace orvex::json {

// Takes the shortest digits from std::to_chars and lays them out again, since its scientific form
// is not the wanted one. With n digits and the decimal point after position kk, the branches
// choose between plain and exponent notation.
void append_float(std::string& out, double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  // sci: [-]d[.ddd]e(+|-)xx
  std::size_t pos = 0;
  // The sign is taken from the text and not from a comparison with zero, so negative zero keeps it
  // and comes out as "-0.0".
  if (sci[0] == '-') {
    out.push_back('-');
    pos = 1;
  }
  // The shortest form that reads back to the same double has at most 17 digits, so they fit.
  char digits[32];
  int n = 0;
  while (pos < sci.size() && sci[pos] != 'e') {
    if (sci[pos] != '.') digits[n++] = sci[pos];
    ++pos;
  }
  int exp10 = 0;
  // std::from_chars accepts a minus sign but no plus sign, so a "+" is stepped over.
  std::from_chars(sci.data() + pos + 1 + (sci[pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exp10);
  const int k = exp10 - (n - 1);  // exponent of the last digit
  const int kk = n + k;           // position of the decimal point
  if (k >= 0 && kk <= 16) {
    // Whole numbers of up to 16 digits. 1e15 has n = 1, k = 15 and kk = 16, and becomes "1" with
    // fifteen zeros; 1e16 has kk = 17 and stays "1e16". The ".0" keeps a whole double from looking
    // like an integer.
    out.append(digits, n);
    out.append(static_cast<std::size_t>(k), '0');
    out.append(".0");
  } else if (kk > 0 && kk <= 16) {
    // The point falls among the digits. 123.456 has the digits 123456 and exponent 2, so k = -3
    // and kk = 3, which gives "123" and "456".
    out.append(digits, kk);
    out.push_back('.');
    out.append(digits + kk, n - kk);
  } else if (kk > -5 && kk <= 0) {
    // Small numbers with at most four zeros after the point: 1e-5 has kk = -4 and gives "0.00001",
    // while 1e-6 has kk = -5 and goes to the exponent form.
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits, n);
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, n - 1);
    }
    out.push_back('e');
    // kk - 1 is exp10 again, now without a plus sign or padding: "1.5e-07" becomes "1.5e-7".
    out.append(std::to_string(kk - 1));
  }
}

std::string format_float(double v) {
  std::string s;
  append_float(s, v);
  return s;
}

std::string found_null() { return "null"; }
std::string found_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }
std::string found_unsigned(std::uint64_t v) { return "integer `" + std::to_string(v) + "`"; }
std::string found_signed(std::int64_t v) { return "integer `" + std::to_string(v) + "`"; }

std::string found_float(double v) {
  std::string s = "floating point `";
  // NaN and the infinities are handled first because append_float expects digits and an exponent.
  // Only NaN differs from itself.
  if (v != v) {
    s += "NaN";
  } else if (v == 1.0 / 0.0) {
    s += "inf";
  } else if (v == -1.0 / 0.0) {
    s += "-inf";
  } else {
    append_float(s, v);
  }
  s += "`";
  return s;
}

namespace {
// Decodes the sequence at s[i]; its length, 0 when malformed.
int utf8_sequence(const unsigned char* s, std::size_t n, std::size_t i, char32_t& cp) {
  std::size_t len = utf8_sequence_length(std::string_view(reinterpret_cast<const char*>(s), n), i);
  if (len == 0) return 0;
  static const unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The mask removes the length bits of the lead byte, and each further byte adds six bits. E2 80
  // 8B gives 0x2, then 0x80, then 0x200B.
  cp = s[i] & lead_mask[len];
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
  return static_cast<int>(len);
}

// Characters shown as \u{..} in a quoted found string: controls and the
// invisible formatting characters.
bool escape_in_debug(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  if (cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
      (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB))
    return true;
  // Printed raw, such a mark would attach to the character before it, even to the opening quote.
  if (cp >= 0x0300 && cp <= 0x036F) return true;  // combining marks
  if ((cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000) return true;  // private use
  return false;
}
}  // namespace

std::string found_string(std::string_view s) {
  std::string out = "string \"";
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    int len = utf8_sequence(p, s.size(), i, cp);
    if (len == 0) {  // not expected: strings are checked when read
      // Skips a single byte, so decoding can resume at the very next one.
      out += "\\u{fffd}";
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (escape_in_debug(cp)) {
          char buf[16];
          auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(cp), 16);
          out += "\\u{";
          out.append(buf, r.ptr);
          out += "}";
        } else {
          out.append(s.data() + i, static_cast<std::size_t>(len));
        }
    }
    i += static_cast<std::size_t>(len);
  }
  out += "\"";
  return out;
}

// Scalars are described with their value, strings in full length, arrays and objects by kind
// alone.
std::string found(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return found_null();
    case Kind::Bool: return found_bool(v.as_bool());
    case Kind::UInt: return found_unsigned(v.as_uint());
    case Kind::Int: return found_signed(v.as_int());
    case Kind::Float: return found_float(v.as_float());
    case Kind::String: return found_string(v.as_string());
    case Kind::Array: return found_sequence();
    case Kind::Object: return found_map();
  }
  return "unknown";
}

// For a value of the wrong kind, while invalid_value is for a right kind that cannot be accepted,
// such as an integer out of range.
std::string invalid_type(std::string_view found, std::string_view expected) {
  std::string s = "invalid type: ";
  s += found;
  s += ", expected ";
  s += expected;
  return s;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  std::string s = "invalid value: ";
  s += found;
  s += ", expected ";
  s += expected;
  return s;
}

std::string invalid_length(std::size_t n, std::string_view expected) {
  std::string s = "invalid length " + std::to_string(n) + ", expected ";
  s += expected;
  return s;
}

std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

std::string expected_list(std::span<const std::string_view> names) {
  std::string s;
  auto quoted = [&](std::string_view n) {
    s += '`';
    s += n;
    s += '`';
  };
  if (names.size() == 1) {
    quoted(names[0]);
  } else if (names.size() == 2) {
    quoted(names[0]);
    s += " or ";
    quoted(names[1]);
  } else {
    // An empty span would end up here and leave "one of " with nothing after it, so
    // unknown_variant and unknown_field test for that first.
    s += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) s += ", ";
      quoted(names[i]);
    }
  }
  return s;
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> variants) {
  std::string s = "unknown variant `" + std::string(name) + "`, ";
  if (variants.empty()) return s + "there are no variants";
  // For "x" with the variants a and b: "unknown variant `x`, expected `a` or `b`".
  return s + "expected " + expected_list(variants);
}

std::string unknown_field(std::string_view key, std::span<const std::string_view> fields) {
  std::string s = "unknown field `" + std::string(key) + "`, ";
  if (fields.empty()) return s + "there are no fields";
  return s + "expected " + expected_list(fields);
}

std::string struct_expecting(std::string_view name) { return "struct " + std::string(name); }

std::string struct_with_elements(std::string_view name, std::size_t count) {
  return "struct " + std::string(name) + " with " + std::to_string(count) +
         (count == 1 ? " element" : " elements");
}

}  // namespace orvex::json
