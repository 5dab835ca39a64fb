// Writing JSON text: compact (no spaces or line breaks) or pretty (line
// breaks, two spaces per level, ": " after keys, empty containers inline).
//
// Floats come out in their shortest form ("1.0", "1e20"), non-finite floats
// as null; strings escape only '"', '\\' and the control characters, and
// bytes that are not UTF-8 come out as U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"

namespace orvex::json {

class Writer {
 public:
  explicit Writer(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}

  void null();
  void boolean(bool b);
  void uint(std::uint64_t v);
  void sint(std::int64_t v);
  void number(double v);
  void string(std::string_view s);
  // Already written JSON text, placed as one value.
  void raw(std::string_view json);
  void value(const Value& v);

  void begin_array();
  void end_array();
  void begin_object();
  void key(std::string_view k);
  void end_object();

  // Marks the write as failed; the first failure is kept.
  void fail(std::string message);
  bool failed() const { return failed_; }
  Status status() const;

  std::string& out() { return out_; }

 private:
  void before_value();
  void newline_indent();

  std::string& out_;
  bool pretty_;
  bool failed_ = false;
  std::string failure_;
  struct Level {
    bool object;
    std::size_t count;
  };
  std::vector<Level> levels_;
};

// Appends `s` as a quoted JSON string.
void append_quoted(std::string& out, std::string_view s);

std::string to_text(const Value& v);
std::string to_pretty_text(const Value& v);

}  // namespace orvex::json
