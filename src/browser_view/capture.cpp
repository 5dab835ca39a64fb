/*
 * Turns one protocol event into a flat JSON entry, choosing its shape by the method name in
 * capture_entry. Fields are read through at(), which gives null for whatever is absent, so an
 * incomplete event still yields an entry with null, empty or default fields. Long texts,
 * addresses, post data and headers are cut to fixed limits, and login headers lose their values.
 * The request, response, finished and failed entries carry the event's requestId as "id", which is
 * what ties them together.
 */
#include "browser_view/capture.h"

#include <glib.h>

#include "common/text.h"
#include "json/writer.h"

namespace orvex::browser_view {

namespace {

// kHeaders counts header members; the other limits are lengths handed to truncate_chars_ellipsis.
constexpr std::size_t kConsoleText = 4000;
constexpr std::size_t kUrl = 2000;
constexpr std::size_t kPostData = 8000;
constexpr std::size_t kSourceUrl = 300;
constexpr std::size_t kHeaders = 80;
constexpr std::size_t kHeaderName = 200;
constexpr std::size_t kHeaderValue = 2000;

// at() returns references to this object, so it has to outlive every call; a local null would
// leave them dangling.
const json::Value kNull;

// Missing objects on the way read as null.
const json::Value& at(const json::Value& v, std::string_view key) {
  // The result points into v or at kNull, so calls can be nested without checks between them, but
  // v must outlive the result.
  const json::Value* found = v.is_object() ? v.find(key) : nullptr;
  return found ? *found : kNull;
}

const std::string* text_of(const json::Value& v) { return v.if_string(); }

std::string string_or_empty(const json::Value& v) {
  const std::string* s = v.if_string();
  return s ? *s : std::string();
}

// Login secrets never travel into the lists (nor from there into a chat).
bool is_secret_header(std::string_view name) {
  // Equal length is required before the bytes are compared without case: "Cookie" matches,
  // "cookie2" doesn't. The length also bounds the comparison, as a string_view need not end in
  // NUL.
  for (const char* secret : {"authorization", "proxy-authorization", "cookie", "set-cookie"})
    if (name.size() == std::char_traits<char>::length(secret) &&
        g_ascii_strncasecmp(name.data(), secret, name.size()) == 0)
      return true;
  return false;
}

// Null when the headers are no object, which keeps "no headers given" apart from an empty set.
json::Value header_object(const json::Value& headers) {
  const json::Object* object = headers.if_object();
  if (!object) return nullptr;
  json::Object out;
  std::size_t taken = 0;
  // Members are kept in byte order of their names; a later full name wins a
  // clash after cutting because it is set last.
  for (const json::Member& m : *object) {
    // The counter is compared before it grows, so 80 members pass and the 81st ends the loop.
    if (taken++ == kHeaders) break;
    std::string value;
    // The full name is tested, before any cutting. A secret header stays in the list by name and
    // only its value is replaced; a value that is no string is kept as its JSON text, so 42
    // becomes "42".
    if (is_secret_header(m.key))
      value = "[redacted]";
    else if (const std::string* s = m.value.if_string())
      value = truncate_chars_ellipsis(*s, kHeaderValue);
    else
      value = truncate_chars_ellipsis(json::to_text(m.value), kHeaderValue);
    out.set(truncate_chars_ellipsis(m.key, kHeaderName), std::move(value));
  }
  return out;
}

json::Value console(std::string level, std::string text, json::Value source) {
  return json::Object{{"kind", "console"},
                      {"level", std::move(level)},
                      {"text", truncate_chars_ellipsis(text, kConsoleText)},
                      {"source", std::move(source)}};
}

// Failed assertions count as errors. A type not named here, such as "table", or a missing one
// falls back to "log".
std::string console_level(const json::Value& type) {
  const std::string* t = type.if_string();
  if (!t) return "log";
  if (*t == "error" || *t == "assert") return "error";
  if (*t == "warning") return "warn";
  if (*t == "info") return "info";
  if (*t == "debug") return "debug";
  return "log";
}

// Log entries use other words than console calls: "verbose" becomes "debug", and anything unknown
// or missing is "info" rather than "log".
std::string log_level(const json::Value& level) {
  const std::string* l = level.if_string();
  if (!l) return "info";
  if (*l == "warning") return "warn";
  if (*l == "verbose") return "debug";
  if (*l == "error") return "error";
  return "info";
}

}  // namespace

std::vector<std::string> collect_name_value_entries(const json::Value& properties) {
  std::vector<std::string> out;
  const json::Array* items = properties.if_array();
  if (!items) return out;
  out.reserve(items->size());
  // Each element gives one entry in the array's order, even one that is no object, which reads "?:
  // ?".
  for (const json::Value& p : *items) {
    const std::string* name = text_of(at(p, "name"));
    const std::string* value = text_of(at(p, "value"));
    if (!value) value = text_of(at(p, "type"));
    std::string entry = name ? *name : "?";
    entry += ": ";
    entry += value ? *value : "?";
    out.push_back(std::move(entry));
  }
  return out;
}

// The forms are tried from most to least exact: a plain string without quotes, a value JSON can't
// hold, the preview, the JSON value, the description, and last the bare type. A preview with the
// property a of value "1" and the overflow flag set reads "{a: 1, …}".
std::string remote_object_text(const json::Value& object) {
  const json::Value& type = at(object, "type");
  if (type.if_string() && *type.if_string() == "string") return string_or_empty(at(object, "value"));
  // NaN, -0, the infinities and big integers arrive in this field as text, since JSON has no form
  // for them.
  if (const std::string* u = text_of(at(object, "unserializableValue"))) return *u;
  const json::Value& preview = at(object, "preview");
  const json::Value& properties = at(preview, "properties");
  if (properties.is_array()) {
    const std::string* subtype = text_of(at(object, "subtype"));
    // Only the brackets differ for an array; its entries keep their index as name, as in "[0: 5]".
    bool array = subtype && *subtype == "array";
    std::string out(array ? "[" : "{");
    bool first = true;
    for (std::string& entry : collect_name_value_entries(properties)) {
      if (!first) out += ", ";
      first = false;
      out += entry;
    }
    const json::Value& overflow = at(preview, "overflow");
    if (overflow.is_bool() && overflow.as_bool()) out += ", …";
    out += array ? "]" : "}";
    return out;
  }
  // Uses find() instead of at() because a value that is present and null must print "null", while
  // an absent one must go on to the description.
  if (object.is_object() && object.find("value")) return json::to_text(*object.find("value"));
  if (const std::string* d = text_of(at(object, "description"))) return *d;
  if (const std::string* t = type.if_string()) return *t;
  return "";
}

json::Value console_source(const json::Value& url, const json::Value& line_number) {
  const std::string* u = url.if_string();
  if (!u || u->empty()) return nullptr;
  std::string out = truncate_chars_ellipsis(*u, kSourceUrl);
  if (line_number.kind() == json::Kind::UInt) {
    // Protocol lines count from zero, so 41 is shown as 42. For the largest 64-bit number adding
    // one would wrap to 0, so that sum is written out as text.
    std::uint64_t n = line_number.as_uint();
    out += ":" + (n == UINT64_MAX ? std::string("18446744073709551616") : std::to_string(n + 1));
  } else if (line_number.kind() == json::Kind::Int) {
    out += ":" + std::to_string(line_number.as_int() + 1);
  }
  return out;
}

std::optional<json::Value> capture_entry(std::string_view method, const json::Value& params) {
  if (method == "Log.entryAdded") {
    const json::Value& e = at(params, "entry");
    return console(log_level(at(e, "level")), string_or_empty(at(e, "text")),
                   console_source(at(e, "url"), at(e, "lineNumber")));
  }
  if (method == "Runtime.consoleAPICalled") {
    // Arguments are joined by single spaces: console.log("a", 1) gives "a 1".
    std::string text;
    if (const json::Array* args = at(params, "args").if_array()) {
      bool first = true;
      for (const json::Value& arg : *args) {
        if (!first) text += ' ';
        first = false;
        text += remote_object_text(arg);
      }
    }
    // Only the first frame, the innermost call, names the source; without a stack the source is
    // null.
    const json::Array* frames = at(at(params, "stackTrace"), "callFrames").if_array();
    json::Value source = nullptr;
    if (frames && !frames->empty()) source = console_source(at((*frames)[0], "url"), at((*frames)[0], "lineNumber"));
    return console(console_level(at(params, "type")), std::move(text), std::move(source));
  }
  if (method == "Runtime.exceptionThrown") {
    const json::Value& d = at(params, "exceptionDetails");
    // The exception's own description is preferred to the general text of the event.
    std::string text;
    if (const std::string* desc = text_of(at(at(d, "exception"), "description")))
      text = *desc;
    else if (const std::string* t = text_of(at(d, "text")))
      text = *t;
    else
      text = "Uncaught error";
    return console("error", std::move(text), console_source(at(d, "url"), at(d, "lineNumber")));
  }
  if (method == "Network.requestWillBeSent") {
    const json::Value& r = at(params, "request");
    // A missing body becomes null, while an empty one stays an empty string.
    const std::string* post = text_of(at(r, "postData"));
    return json::Value(json::Object{
        {"kind", "request"},
        {"id", at(params, "requestId")},
        {"method", at(r, "method")},
        {"url", truncate_chars_ellipsis(string_or_empty(at(r, "url")), kUrl)},
        {"type", at(params, "type")},
        {"postData", post ? json::Value(truncate_chars_ellipsis(*post, kPostData)) : json::Value(nullptr)},
        {"headers", header_object(at(r, "headers"))}});
  }
  if (method == "Network.responseReceived") {
    const json::Value& r = at(params, "response");
    return json::Value(json::Object{{"kind", "response"},
                                    {"id", at(params, "requestId")},
                                    {"status", at(r, "status")},
                                    {"statusText", at(r, "statusText")},
                                    {"mimeType", at(r, "mimeType")},
                                    {"headers", header_object(at(r, "headers"))}});
  }
  // The size comes with this event because the transferred length is final only once loading has
  // ended.
  if (method == "Network.loadingFinished")
    return json::Value(json::Object{
        {"kind", "finished"}, {"id", at(params, "requestId")}, {"size", at(params, "encodedDataLength")}});
  if (method == "Network.loadingFailed")
    return json::Value(json::Object{{"kind", "failed"},
                                    {"id", at(params, "requestId")},
                                    {"error", at(params, "errorText")},
                                    {"canceled", at(params, "canceled")}});
  return std::nullopt;
}

}  // namespace orvex::browser_view
