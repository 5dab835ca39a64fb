#include "framework/bridge_script.h"

namespace orvex::framework {

namespace {

// Installed only in a top-level page of the application scheme. Calls go to
// the script message handler as {t: token, n: name, a: argsJson} or, for raw
// bytes, {t, n, b: one character 0-255 per byte}; the reply is "1" or "0" followed by the JSON
// of the result or the error, or "2" and one character 0-255 per byte of a result of raw
// bytes, which the page gets as an ArrayBuffer. Events arrive through the token-named
// function, which pages of other origins cannot know.
//
// The handler exists only in the bridge's own script world, where no page
// script runs and which is set up in the top frame alone, so a frame inside
// the page (an artifact) has nothing to post to. The page's half hands each
// call to the world's half as a window event carrying text:
//   call:  id NUL kind("a" JSON or "b" bytes; "A", "B" without a name) name NUL body
//   reply: id NUL ("1" answered, then the handler's reply | "0", then why it failed)
constexpr std::string_view kChannelSource = R"JS((function () {
  "use strict";
  if (window.top !== window || location.protocol !== "orvex:") return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.orvex;
  if (!channel) return;
  var token = "@TOKEN@";
  function answer(id, ok, text) {
    window.dispatchEvent(new CustomEvent("@REPLY_EVENT@", { detail: id + "\u0000" + (ok ? "1" : "0") + text }));
  }
  window.addEventListener("@CALL_EVENT@", function (event) {
    var text = event.detail;
    if (typeof text !== "string") return;
    var first = text.indexOf("\u0000");
    var second = text.indexOf("\u0000", first + 1);
    if (first < 0 || second < 0) return;
    var id = text.slice(0, first);
    var kind = text.charAt(first + 1);
    var message = { t: token };
    if (kind === "a" || kind === "b") message.n = text.slice(first + 2, second);
    message[kind === "b" || kind === "B" ? "b" : "a"] = text.slice(second + 1);
    channel.postMessage(message).then(
      function (reply) { answer(id, true, typeof reply === "string" ? reply : ""); },
      function (error) { answer(id, false, error && error.message ? error.message : String(error)); });
  });
})();
)JS";

constexpr std::string_view kBridgeSource = R"JS((function () {
  "use strict";
  if (window.top !== window || location.protocol !== "orvex:" || window.__ORVEX__) return;
  var pending = new Map();
  var nextId = 1;
  window.addEventListener("@REPLY_EVENT@", function (event) {
    var text = event.detail;
    if (typeof text !== "string") return;
    var cut = text.indexOf("\u0000");
    var id = text.slice(0, cut);
    var waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    if (text.charAt(cut + 1) === "1") waiting.resolve(text.slice(cut + 2));
    else waiting.reject(new Error(text.slice(cut + 2)));
  });
  function post(message) {
    return new Promise(function (resolve, reject) {
      var id = String(nextId++);
      pending.set(id, { resolve: resolve, reject: reject });
      // Upper case: the call has no name the core could read.
      var bytes = message.b !== undefined;
      var named = typeof message.n === "string";
      var kind = bytes ? (named ? "b" : "B") : named ? "a" : "A";
      window.dispatchEvent(new CustomEvent("@CALL_EVENT@", {
        detail: id + "\u0000" + kind + (named ? message.n : "") + "\u0000" + (bytes ? message.b : message.a),
      }));
    });
  }
  var listeners = new Map();
  function settle(reply, resolve, reject) {
    if (typeof reply !== "string" || reply.length === 0) {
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
      var message;
      if (args instanceof ArrayBuffer) {
        message = { n: name, b: binary(new Uint8Array(args)) };
      } else if (ArrayBuffer.isView(args)) {
        message = { n: name, b: binary(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) };
      } else {
        var text = JSON.stringify(args === undefined ? {} : args);
        message = { n: name, a: text === undefined ? "null" : text };
      }
      post(message).then(
        function (reply) { settle(reply, resolve, reject); },
        function (error) { reject(error && error.message ? error.message : String(error)); });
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
  function deliver(name, payloadText) {
    var set = listeners.get(name);
    if (!set) return;
    var payload = JSON.parse(payloadText);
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

std::string bridge_channel_script(std::string_view token) {
  std::string s(kChannelSource);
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
