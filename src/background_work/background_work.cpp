/*
 * Builds the error text for background work that ended in an exception. The exception is rethrown
 * to find its type, and any message it carries is quoted and escaped so that it stays on one line.
 */
#include "background_work/background_work.h"

#include <cstdio>

namespace orvex::background_work {

namespace {

void append_unicode_escape(std::string& out, unsigned code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", code);
  out += buf;
}

}  // namespace

std::string quote_panic_message(std::string_view message) {
  std::string out;
  out.reserve(message.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < message.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(message[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7f) {
      append_unicode_escape(out, c);
    } else if (c == 0xc2 && i + 1 < message.size() &&
               static_cast<unsigned char>(message[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(message[i + 1]) <= 0x9f) {
      // U+0080..U+009F, the C1 controls.
      append_unicode_escape(out, static_cast<unsigned char>(message[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string panic_text(std::uint64_t id, std::exception_ptr error) {
  const std::string head = "task " + std::to_string(id) + " panicked";
  try {
    // Rethrowing exposes the stored exception's type to the handlers below. The pointer must not
    // be null.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return head + " with message " + quote_panic_message(e.what());
  } catch (const std::string& s) {
    return head + " with message " + quote_panic_message(s);
  } catch (const char* s) {
    return head + " with message " + quote_panic_message(s ? s : "");
  } catch (...) {
    return head;
  }
}

}  // namespace orvex::background_work
