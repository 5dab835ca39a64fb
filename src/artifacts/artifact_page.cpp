/*
 * Serves a stored HTML artifact as a page with a script inserted that links it to the window
 * around its frame. A request path is reduced to an id, the artifact is read under the store's
 * writer, and the insertion point is searched for in a lower-cased copy of the body. The offset
 * found there is then applied to the original body, which works because lower-casing keeps the
 * length. Every failure along the way ends in the same 404.
 */
#include "artifacts/artifact_page.h"

#include "artifacts/artifacts_store.h"
#include "session_store/session_store.h"

namespace orvex::artifacts {

namespace {

// Theme messages count only when they come from the parent window. Variable names must match the
// pattern, and values lose ; { } < and >, so that a value cannot end its declaration or the rule.
// Web links are cancelled in the capture phase, before the page's own handlers on the link, and
// sent to the parent if the user made the click. The root's scrollHeight is at least the frame's
// height, so for short content its box is measured instead; otherwise the page could not report
// that it shrank. "ready" goes out last, once the message listener is in place.
constexpr std::string_view kScript = R"JS(<script>(function () {
  "use strict";
  var base = "html{background:var(--background);color:var(--foreground);font-family:var(--font-sans)}body{margin:0}";
  var me = document.currentScript;
  var style = document.createElement("style");
  style.textContent = base;
  if (me && me.parentNode) me.parentNode.insertBefore(style, me.nextSibling);
  else (document.head || document.documentElement).appendChild(style);
  var framed = window.parent !== window;
  function send(message) {
    if (framed) window.parent.postMessage(message, "*");
  }
  window.addEventListener("message", function (event) {
    if (event.source !== window.parent) return;
    var data = event.data;
    if (!data || typeof data !== "object" || data.type !== "orvex:theme" || !data.vars) return;
    var vars = data.vars;
    var css = ":root{color-scheme:" + (data.scheme === "light" ? "light" : "dark") + ";";
    Object.keys(vars).forEach(function (name) {
      if (!/^--[a-z0-9-]+$/.test(name)) return;
      css += name + ":" + String(vars[name]).replace(/[;{}<>]/g, "") + ";";
    });
    style.textContent = css + "}" + base;
  });
  document.addEventListener("click", function (event) {
    var node = event.target;
    while (node && !(node.tagName && node.tagName.toLowerCase() === "a" && node.hasAttribute("href"))) node = node.parentNode;
    if (!node) return;
    var url;
    try { url = new URL(node.getAttribute("href"), document.baseURI); } catch (error) { return; }
    if (url.protocol !== "http:" && url.protocol !== "https:") return;
    event.preventDefault();
    if (event.isTrusted) send({ type: "orvex:open-link", url: url.href });
  }, true);
  var last = -1;
  function measure() {
    var root = document.documentElement;
    if (!root) return;
    var height = root.scrollHeight > root.clientHeight ? root.scrollHeight : Math.ceil(root.getBoundingClientRect().height);
    if (height === last) return;
    last = height;
    send({ type: "orvex:height", height: height });
  }
  if (typeof ResizeObserver === "function") {
    var observer = new ResizeObserver(measure);
    observer.observe(document.documentElement);
    document.addEventListener("DOMContentLoaded", function () { if (document.body) observer.observe(document.body); });
  }
  document.addEventListener("DOMContentLoaded", measure);
  window.addEventListener("load", measure);
  send({ type: "orvex:ready" });
})();</script>)JS";

bool ends_tag_name(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

bool is_blank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Changes A to Z only and leaves other bytes alone, so every offset in the result is also valid in
// the input.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

framework::UriSchemeResponse not_found() {
  framework::UriSchemeResponse response;
  response.status = 404;
  // Cleared so that the empty answer names no content type.
  response.content_type.clear();
  return response;
}

}  // namespace

std::string_view artifact_page_script() { return kScript; }

// Takes the first match that is a whole tag name. In "<header><head lang>" the needle "<head"
// matches at 0, but 'e' follows, so the search resumes at 5, matches at 8 and returns 19, one past
// the last ">".
std::optional<std::size_t> find_tag_end(std::string_view text, std::string_view needle) {
  std::size_t from = 0;
  for (;;) {
    std::size_t at = text.find(needle, from);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t after = at + needle.size();
    // Text that stops right after the name has no ">" to find; the test also keeps the next index
    // in range.
    if (after >= text.size()) return std::nullopt;
    if (!ends_tag_name(text[after])) {
      from = after;
      continue;
    }
    std::size_t close = text.find('>', after);
    if (close == std::string_view::npos) return std::nullopt;
    return close + 1;
  }
}

std::size_t artifact_script_position(std::string_view body) {
  const std::string lower = ascii_lower(body);
  if (auto end = find_tag_end(lower, "<head")) return *end;
  if (auto end = find_tag_end(lower, "<html")) return *end;
  std::size_t start = 0;
  while (start < lower.size() && is_blank(lower[start])) ++start;
  // The script must follow the doctype, because an element before it would put the browser into
  // quirks mode. "<!doctype html><p>" gives 15; a doctype that is not closed gives 0.
  if (std::string_view(lower).substr(start).starts_with("<!doctype")) {
    std::size_t close = lower.find('>', start);
    return close == std::string::npos ? 0 : close + 1;
  }
  return 0;
}

framework::UriSchemeResponse artifact_page_response(session_store::SessionStore* store, std::string_view path) {
  // The query goes first, then the leading slashes, so "/abc?x=1" and "abc" name the same
  // artifact.
  if (std::size_t query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (!session_store::is_store_id(path) || !store) return not_found();
  auto read = store->with_writer([&](sqlite::Connection& conn) { return artifacts_store_read(conn, path); });
  // The order matters: the result must be good before the optional is looked at, and the optional
  // filled before its kind is read.
  if (!read.ok() || !*read || (*read)->kind != ArtifactKind::html) return not_found();

  const std::string& body = (*read)->body;
  const std::size_t at = artifact_script_position(body);
  framework::UriSchemeResponse response;
  response.status = 200;
  response.content_type = "text/html; charset=utf-8";
  response.headers = {{"Content-Security-Policy", kArtifactPagePolicy},
                      {"Cache-Control", "no-store"},
                      {"X-Content-Type-Options", "nosniff"}};
  response.body.reserve(body.size() + kScript.size());
  // The body is split at `at` and otherwise copied unchanged; at 0 the script comes first.
  response.body.append(body, 0, at);
  response.body.append(kScript);
  response.body.append(body, at, std::string::npos);
  return response;
}

}  // namespace orvex::artifacts
