#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "common/utf8.h"
#include "json/format.h"
#include "json/string_scan.h"

namespace orvex::json {

void append_quoted(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out.push_back('"');
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t start = 0;
  for (;;) {
    std::size_t i = find_string_special(p, n, start);
    out.append(p + start, i - start);
    if (i >= n) break;
    auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x80) {
      std::size_t len = utf8_sequence_length(s, i);
      if (len == 0) {
        // Not UTF-8 (text from outside): the rest goes out with U+FFFD in
        // place of each malformed sequence, so the output stays valid JSON.
        std::string fixed = utf8_lossy(s.substr(i));
        std::string tail;
        append_quoted(tail, fixed);
        out.append(tail, 1, std::string::npos);
        return;
      }
      out.append(p + i, len);
      start = i + len;
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default: {
        char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(esc, 6);
      }
    }
    start = i + 1;
  }
  out.push_back('"');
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
