// Reading JSON text: the value-tree reader `parse` and the streaming
// `TextReader` that record codecs read from directly.
//
// Every error carries " at line {l} column {c}" (columns in bytes, from 1).
// Errors found by the syntax itself are placed where they are found; errors
// raised by a reader of a typed value (invalid type, missing field, ...) are
// made with `custom` and placed when the typed read that raised them ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/format.h"
#include "json/value.h"

namespace orvex::json {

// Reads one JSON value; only whitespace may follow it.
Result<Value> parse(std::string_view text);

// `parse` for a command body, noting the first key that some object in it
// repeats (the tree keeps the last value) and the member of the outermost
// object that holds it; `member` is the key itself when the outermost
// object repeats it.
struct RepeatedKey {
  std::string member;
  std::string key;
};
struct ParsedBody {
  Value value;
  std::optional<RepeatedKey> repeated;
};
Result<ParsedBody> parse_body(std::string_view text);

// A number as the text holds it: non-negative integers unsigned, negative ones
// signed, anything with a fraction or exponent (and "-0") a float.
struct Number {
  enum class Kind : std::uint8_t { UInt, Int, Float } kind = Kind::UInt;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
  std::string found() const;  // "integer `5`", "floating point `1.5`"
};

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  // Skips whitespace; the next byte, or -1 at the end.
  // The next character after white space (which is passed over), or -1 at
  // the end.
  int peek_ws() {
    const std::size_t n = text_.size();
    while (pos_ < n) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++pos_;
    }
    return -1;
  }
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  void eat() { ++pos_; }
  std::size_t offset() const { return pos_; }
  std::string_view text() const { return text_; }

  // An error placed at the last byte read / at the next byte.
  Error error(std::string_view message) const;
  Error peek_error(std::string_view message) const;
  // An error raised by a typed reader; placed by the next `fix`.
  Error custom(std::string message);
  // Places a pending custom error at the current position.
  Status fix(Status status);

  // Typed reads. `expecting` names the wanted value in invalid-type messages.
  Status read_string(std::string& out, std::string_view expecting = "a string");
  Status read_bool(bool& out);
  Status read_number(Number& out, std::string_view expecting);
  Status read_f64(double& out);
  Status read_unit();  // null, as the value of a unit variant
  // For an optional value: consumes a null and returns true, else false.
  Result<bool> read_null();
  // The found-value error for whatever comes next (parses the scalar first).
  Error peek_invalid_type(std::string_view expecting);

  // Arrays: begin_seq, then while (seq_next) read an element; end_seq gets the
  // status of the element reads and closes the array.
  Status begin_seq(std::string_view expecting);
  Result<bool> seq_next(bool& first);
  Status end_seq(Status inner);
  // Objects: begin_map, then while (map_next_key) { map_colon; read value };
  // end_map gets the status of the reads.
  Status begin_map(std::string_view expecting);
  Result<bool> map_next_key(bool& first, std::string& key);
  // map_next_key giving the key as its text in the input when it is plain
  // ASCII without escapes (`escaped` false); else decoded into `scratch`,
  // with `key` the text as written between its quotes and `escaped` true.
  Result<bool> map_next_key_text(bool& first, std::string& scratch, std::string_view& key, bool& escaped);
  Status map_colon();
  Status end_map(Status inner);
  // Closes the one-key object of an enum variant.
  Status end_enum_map();
  // A record: '{' or '[' (already entered), else the invalid-type error.
  Result<char> begin_struct(std::string_view expecting);

  // Skips one value of any kind, checking its syntax; with `limit_depth` its
  // nesting also counts against the recursion limit.
  Status skip_value(bool limit_depth = false);
  // Reads one value of any kind into a tree.
  Status read_value(Value& out);
  // From now on `read_value` notes the first repeated key (see `parse_body`).
  void note_repeats() { noting_repeats_ = true; }
  std::optional<RepeatedKey> repeated() const;
  // Only whitespace may follow.
  Status finish();

  // The raw parse of a string body after its opening quote.
  Status parse_string_body(std::string& out);

 private:
  // A string body without any fault decoded in blocks; false (with `out`
  // and the position unspecified) when the body holds anything that would
  // make `parse_string_body_exactly` fail, which then says what and where.
  bool decode_sound_string(std::string& out);
  Status parse_string_body_exactly(std::string& out);
  Status parse_ident(const char* rest);
  Status parse_number_body(Number& out);
  Status ignore_number();
  Status ignore_string_body();
  Status skip_string_body();
  Result<bool> map_key_start(bool& first);
  Status decode_hex(std::uint16_t& out);
  Status enter();
  void leave() { --depth_; }
  Error at(std::string_view message, std::size_t index) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool pending_ = false;
  bool noting_repeats_ = false;
  std::string repeated_key_;
  std::string repeated_member_;
  // Reused while reading: decoded string bytes, and per nesting depth the
  // elements or members of the container open there, which go into an array
  // or object of their exact size when it closes.
  std::string decoded_;
  struct Level {
    std::vector<Value> items;
    std::vector<Member> members;
  };
  std::vector<Level> levels_;
};

// The steps of reading arrays and objects, inline: a tree or a record is
// read through them once per element or member.
inline Result<bool> TextReader::seq_next(bool& first) {
  int c = peek_ws();
  if (c < 0) return peek_error(msg::kEofList);
  if (c == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (c != ',') return peek_error(msg::kExpectedListCommaOrEnd);
  ++pos_;
  c = peek_ws();
  if (c == ']') return peek_error(msg::kTrailingComma);
  if (c < 0) return peek_error(msg::kEofValue);
  return true;
}

// Up to and past the opening quote of the next key; false at the end.
inline Result<bool> TextReader::map_key_start(bool& first) {
  int c = peek_ws();
  if (c == '}') return false;
  if (c < 0) return peek_error(msg::kEofObject);
  if (c == ',' && !first) {
    ++pos_;
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    return peek_error(msg::kExpectedObjectCommaOrEnd);
  }
  if (c == '"') {
    ++pos_;
    return true;
  }
  if (c == '}') return peek_error(msg::kTrailingComma);
  if (c < 0) return peek_error(msg::kEofValue);
  return peek_error(msg::kKeyMustBeString);
}

inline Result<bool> TextReader::map_next_key(bool& first, std::string& key) {
  if (!TRY(map_key_start(first))) return false;
  TRY_STATUS(parse_string_body(key));
  return true;
}

inline Status TextReader::map_colon() {
  int c = peek_ws();
  if (c == ':') {
    ++pos_;
    return ok_status();
  }
  if (c < 0) return peek_error(msg::kEofObject);
  return peek_error(msg::kExpectedColon);
}

}  // namespace orvex::json
