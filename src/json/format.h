// Number formatting and the wording of reading errors shared by the reader,
// the writer and the record codecs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvex::json {

class Value;

// Shortest text that reads back to the same double: "1.0", "0.1", "1e20",
// "1.5e-7", "-0.0". Only finite values; the writer turns the others into null.
void append_float(std::string& out, double v);
std::string format_float(double v);

// How a found value is named in "invalid type" and "invalid value" messages.
std::string found_null();
std::string found_bool(bool b);
std::string found_unsigned(std::uint64_t v);
std::string found_signed(std::int64_t v);
std::string found_float(double v);
std::string found_string(std::string_view s);
inline std::string found_sequence() { return "sequence"; }
inline std::string found_map() { return "map"; }
std::string found(const Value& v);

// Message texts.
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_list(std::span<const std::string_view> names);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> variants);
std::string unknown_field(std::string_view key, std::span<const std::string_view> fields);
// "struct Name", "struct Name with 3 elements", "struct Name with 1 element".
std::string struct_expecting(std::string_view name);
std::string struct_with_elements(std::string_view name, std::size_t count);

// Messages of malformed text.
namespace msg {
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kExpectedDoubleQuote = "expected `\"`";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidUnicode = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kExpectedNumericKey =
    "invalid value: expected key to be a number in quotes";
inline constexpr std::string_view kFloatKeyNotFinite =
    "float key must be finite (got NaN or +/-inf)";
inline constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
inline constexpr std::string_view kPathNotUtf8 = "path contains invalid UTF-8 characters";
}  // namespace msg

// Deepest nesting of arrays and objects the reader accepts.
inline constexpr int kMaxDepth = 128;

}  // namespace orvex::json
