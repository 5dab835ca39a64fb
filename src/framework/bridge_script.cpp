#include "framework/bridge_script.h"

namespace orvex::framework {

namespace {

// Installed only in a top-level page of the application scheme. The reply is
// "1" or "0" followed by the JSON of the result or the error, or "2" and one
// character 0-255 per byte of a result of raw bytes, which the page gets as an
// ArrayBuffer. Events arrive through the token-named function, which pages of
// other origins cannot know.
//
// The handler exists only in the bridge's own script world, where no page
// script runs and which is set up in the top frame alone, so a frame inside
// the page (an artifact) has nothing to post to. The page's half hands each
// call to the world's half as a window event carrying text, and the world's
// half posts it on as one string with the token in front (one string is the
// cheapest message to carry across; see parse_bridge_call):
//   call:  id NUL kind("a" JSON or "b" bytes; "A", "B" without a name) name NUL body
//   post:  token NUL kind name NUL body
//   reply: id NUL ("1" answered, then the handler's reply | "0", then why it failed)
// The core gives a JSON reply back as the reply's error message, marked with
// a U+0001 in front: a message string crosses as plain text, where a
// returned value is serialized as a script value on the way, which cost
// each call about a tenth of its round trip. Bytes (which may hold zeros)
// still come as a returned value. An error without the mark is WebKit's own.
constexpr std::string_view kChannelSource = R"JS((function () {
  "use strict";
  if (window.top !== window || location.protocol !== "orvex:") return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.orvex;
  if (!channel) return;
@SENDER@
  var prefix = "@TOKEN@\u0000";
  var send = sender("@REPLY_EVENT@");
  function answer(id, ok, text) {
    send(id + "\u0000" + (ok ? "1" : "0") + text);
  }
  window.addEventListener("@CALL_EVENT@", function (event) {
    var text = event.detail;
    if (typeof text !== "string") return;
    var cut = text.indexOf("\u0000");
    if (cut < 0) return;
    var id = text.slice(0, cut);
    channel.postMessage(prefix + text.slice(cut + 1)).then(
      function (reply) { answer(id, true, typeof reply === "string" ? reply : ""); },
      function (error) {
        var text = error && error.message ? error.message : String(error);
        if (text.charCodeAt(0) === 1) answer(id, true, text.slice(1));
        else answer(id, false, text);
      });
  });
})();
)JS";

// Both halves hand text to the other world as a window event. One event is
// kept and filled anew for each message: making an event (and its wrapper in
// the other world, which a kept event keeps) costs more than the message. A
// message sent while the kept event is still being dispatched goes in an
// event of its own; between messages the kept event holds no text.
constexpr std::string_view kSenderSource = R"JS(  function sender(type) {
    var kept = new CustomEvent(type);
    var busy = false;
    return function (text) {
      if (busy) {
        window.dispatchEvent(new CustomEvent(type, { detail: text }));
        return;
      }
      busy = true;
      try {
        kept.initCustomEvent(type, false, false, text);
        window.dispatchEvent(kept);
      } finally {
        kept.initCustomEvent(type, false, false, null);
        busy = false;
      }
    };
  }
)JS";

constexpr std::string_view kBridgeSource = R"JS((function () {
  "use strict";
  if (window.top !== window || location.protocol !== "orvex:" || window.__ORVEX__) return;
@SENDER@
  var pending = new Map();
  var nextId = 1;
  var send = sender("@CALL_EVENT@");
  window.addEventListener("@REPLY_EVENT@", function (event) {
    var text = event.detail;
    if (typeof text !== "string") return;
    var cut = text.indexOf("\u0000");
    var id = text.slice(0, cut);
    var waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    if (text.charAt(cut + 1) === "1") settle(text.slice(cut + 2), waiting.resolve, waiting.reject);
    else waiting.reject(text.slice(cut + 2));
  });
  var listeners = new Map();
  function settle(reply, resolve, reject) {
    if (reply.length === 0) {
      reject("Invalid reply from the core");
      return;
    }
    if (reply.charCodeAt(0) === 50) {
      var bytes = new Uint8Array(reply.length - 1);
      for (var i = 1; i < reply.length; i++) bytes[i - 1] = reply.charCodeAt(i);
      resolve(bytes.buffer);
      return;
    }
    var value;
    try {
      value = reply.length > 1 ? JSON.parse(reply.slice(1)) : null;
    } catch (error) {
      reject("Invalid reply from the core: " + error.message);
      return;
    }
    if (reply.charCodeAt(0) === 49) resolve(value);
    else reject(value);
  }
  function binary(view) {
    var parts = [];
    for (var i = 0; i < view.length; i += 0x8000)
      parts.push(String.fromCharCode.apply(null, view.subarray(i, i + 0x8000)));
    return parts.join("");
  }
  function invoke(name, args) {
    return new Promise(function (resolve, reject) {
      var bytes = true;
      var body;
      if (args instanceof ArrayBuffer) {
        body = binary(new Uint8Array(args));
      } else if (ArrayBuffer.isView(args)) {
        body = binary(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      } else {
        bytes = false;
        body = JSON.stringify(args === undefined ? {} : args);
        if (body === undefined) body = "null";
      }
      // Upper case: the call has no name the core could read.
      var named = typeof name === "string";
      var kind = bytes ? (named ? "b" : "B") : named ? "a" : "A";
      var id = String(nextId++);
      pending.set(id, { resolve: resolve, reject: reject });
      send(id + "\u0000" + kind + (named ? name : "") + "\u0000" + body);
    });
  }
  function listen(name, handler) {
    if (typeof handler !== "function") throw new TypeError("listen needs a handler function");
    var set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    var entry = { handler: handler };
    set.add(entry);
    return function unlisten() {
      set.delete(entry);
      if (set.size === 0 && listeners.get(name) === set) listeners.delete(name);
    };
  }
  // The payload comes as JSON text, or (a third argument) as the value itself.
  function deliver(name, payloadText, value) {
    var set = listeners.get(name);
    if (!set) return;
    var payload = arguments.length > 2 ? value : JSON.parse(payloadText);
    Array.from(set).forEach(function (entry) {
      try { entry.handler(payload); } catch (error) { console.error(error); }
    });
  }
  Object.defineProperty(window, "@EVENT_FN@", { value: deliver });
  Object.defineProperty(window, "__ORVEX__", {
    value: Object.freeze({ invoke: invoke, listen: listen, windowLabel: @LABEL@, automationRun: @AUTOMATION@,
                           mediaBase: @MEDIA@ }),
    enumerable: false, configurable: false, writable: false,
  });
})();
)JS";

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

}  // namespace

BridgeCall parse_bridge_call(std::string_view message, std::string_view token) {
  BridgeCall call;
  if (message.size() <= token.size() || message.substr(0, token.size()) != token || message[token.size()] != '\0')
    return call;
  std::string_view rest = message.substr(token.size() + 1);
  std::size_t cut = rest.find('\0');
  char kind = rest.empty() ? '\0' : rest.front();
  if (cut == std::string_view::npos || (kind != 'a' && kind != 'b' && kind != 'A' && kind != 'B')) {
    call.outcome = BridgeCall::Outcome::Rejected;
    call.error = "Invalid invoke message: the message is malformed";
    return call;
  }
  if (kind == 'A' || kind == 'B') {
    call.outcome = BridgeCall::Outcome::Rejected;
    call.error = "Invalid invoke message: the command name is missing or not a string";
    return call;
  }
  call.command = std::string(rest.substr(1, cut - 1));
  std::string_view body = rest.substr(cut + 1);
  if (kind == 'a') {
    call.body_kind = BodyKind::Json;
    call.body = std::string(body);
  } else if (!latin1_from_utf8(body, call.body)) {
    call.outcome = BridgeCall::Outcome::Rejected;
    call.error = "Invalid invoke message: the byte body is malformed";
    call.body.clear();
    return call;
  } else {
    call.body_kind = BodyKind::Bytes;
  }
  call.outcome = BridgeCall::Outcome::Call;
  return call;
}

bool latin1_from_utf8(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      unsigned char d = static_cast<unsigned char>(text[++i]);
      if ((d & 0xC0) != 0x80) return false;
      out += static_cast<char>(((c & 0x03) << 6) | (d & 0x3F));
    } else {
      return false;
    }
  }
  return true;
}

std::string bridge_channel_script(std::string_view token) {
  std::string s(kChannelSource);
  replace_all(s, "@SENDER@", kSenderSource);
  replace_all(s, "@TOKEN@", token);
  replace_all(s, "@CALL_EVENT@", "orvex-call-" + std::string(token));
  replace_all(s, "@REPLY_EVENT@", "orvex-reply-" + std::string(token));
  return s;
}

std::string event_function_name(std::string_view token) {
  return "__orvex_event_" + std::string(token);
}

std::string bridge_script(std::string_view token, std::string_view window_label, bool automation_run,
                          std::string_view media_base) {
  std::string s(kBridgeSource);
  replace_all(s, "@SENDER@", kSenderSource);
  replace_all(s, "@CALL_EVENT@", "orvex-call-" + std::string(token));
  replace_all(s, "@REPLY_EVENT@", "orvex-reply-" + std::string(token));
  replace_all(s, "@LABEL@", json_quote(window_label));
  replace_all(s, "@AUTOMATION@", automation_run ? "true" : "false");
  replace_all(s, "@EVENT_FN@", event_function_name(token));
  replace_all(s, "@MEDIA@", json_quote(media_base));
  return s;
}

std::string json_quote(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          // U+2028 and U+2029 end lines in older script engines.
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace orvex::framework
