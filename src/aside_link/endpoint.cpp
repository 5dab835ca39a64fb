/*
 * Answers one HTTP request per connection, checking the key before the path. A chat is entered in
 * the shared pending map under a new id and sent as an event to the attached window; the request
 * thread then waits on the reply channel, either gathering the parts into one JSON answer or
 * passing them on as stream events. However a relayed chat ends, its entry must leave the map, or
 * it would keep taking up a place. The lock covers the checks and the hand-over, never the wait
 * for a reply.
 */
#include "aside_link/endpoint.h"

#include <chrono>
#include <cstdio>

#include "common/utf8.h"
#include "common/uuid.h"
#include "json/reader.h"
#include "json/writer.h"

namespace orvex::aside_link {

namespace {

using namespace std::chrono_literals;

// Applies to each wait for a part, not to the whole answer: 20 minutes without a part ends the
// chat.
constexpr auto kReplyWait = std::chrono::milliseconds(1200s);
constexpr auto kKeepAlive = 5s;
constexpr auto kStreamIdleLimit = std::chrono::milliseconds(1200s);
// A stream looks for a client that hung up this often while it waits.
constexpr auto kHangUpCheck = 500ms;

constexpr std::string_view kStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
    "Transfer-Encoding: chunked\r\n\r\n";
// An edit that changes the length of the head stops the build until this number is changed too.
static_assert(kStreamHead.size() == 105);

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Compares the whole length whatever differs first.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Equal bytes XOR to 0 and OR keeps a difference once seen, so diff ends at 0 only when all
  // pairs match.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// "/v1/models/?limit=5" loses its query first and its slash second, giving "/v1/models"; in the
// other order the slash would stay. A bare "/" becomes empty and matches no route.
std::string request_path(std::string_view target) {
  target = target.substr(0, target.find('?'));
  while (!target.empty() && target.back() == '/') target.remove_suffix(1);
  return std::string(target);
}

void answer_error(HttpConnection& connection, int status, std::string_view message) {
  connection.respond_json(status, aside_error_body(message));
}

std::string models_list(const std::vector<std::string>& names) {
  json::Array data;
  for (const std::string& name : names)
    data.push_back(json::Object{{"id", name}, {"object", "model"}, {"owned_by", "orvex"}});
  return json::to_text(json::Object{{"data", std::move(data)}, {"object", "list"}});
}

using SharedState = std::shared_ptr<BreakableLock<AsideLinkState>>;

// Removes the chat's entry; true when it was still there.
bool remove_pending(const SharedState& shared, const std::string& id) {
  auto state = shared->lock_anyway();
  return state->pending.erase(id) > 0;
}

// Joins the parts before parsing, since a part need not be valid JSON alone: "[1," and "2]" parse
// only together. A timeout or a channel closed without an end marker leaves complete false and
// gives a 502, as does a joined text that does not parse.
void collect_reply(HttpConnection& connection, const SharedState& shared, const std::string& id,
                   ReplyReceiver& reply) {
  std::string whole, part;
  bool complete = false;
  while (true) {
    auto outcome = reply.next(kReplyWait, part);
    if (outcome == ReplyReceiver::Outcome::Part) {
      whole += part;
      continue;
    }
    complete = outcome == ReplyReceiver::Outcome::End;
    break;
  }
  remove_pending(shared, id);
  if (complete) {
    if (auto value = json::parse(trim(whole)); value.ok()) {
      connection.respond_json(200, json::to_text(*value));
      return;
    }
  }
  answer_error(connection, 502, "Orvex did not answer");
}

// Frames one HTTP chunk: the size in hexadecimal, the bytes, then a line end. The 14 bytes of the
// [DONE] event go out under the size line "e".
bool write_chunk(HttpConnection& connection, std::string_view event) {
  char size[32];
  int n = std::snprintf(size, sizeof size, "%zx\r\n", event.size());
  std::string chunk(size, static_cast<std::size_t>(n));
  chunk.append(event);
  chunk.append("\r\n");
  return connection.write_all(chunk);
}

// Passes parts on as they come and fills silences with comment lines, which event-stream clients
// ignore. The flag gone records that the client has left, which decides at the end whether the
// window is told to cancel.
void stream_reply(HttpConnection& connection, const SharedState& shared, framework::EventEmitter& events,
                  const std::string& id, const std::string& window, ReplyReceiver& reply) {
  bool gone = !connection.write_all(kStreamHead);
  std::chrono::milliseconds idle{0};
  while (!gone) {
    std::string part, event;
    bool last = false;
    // The keep-alive wait, in slices that notice a client hanging up.
    auto outcome = ReplyReceiver::Outcome::TimedOut;
    // Ten slices of 500 ms make up one round of 5 s. A part ends the round at once. The hang-up
    // check runs only after an empty slice; while parts flow, a failed write shows that the client
    // has left.
    for (auto waited = std::chrono::milliseconds(0); waited < kKeepAlive; waited += kHangUpCheck) {
      outcome = reply.next(kHangUpCheck, part);
      if (outcome != ReplyReceiver::Outcome::TimedOut) break;
      if (connection.wait_hang_up(std::chrono::milliseconds(0))) {
        gone = true;
        break;
      }
    }
    if (gone) break;
    switch (outcome) {
      case ReplyReceiver::Outcome::Part:
        event = "data: " + part + "\n\n";
        idle = std::chrono::milliseconds(0);
        break;
      case ReplyReceiver::Outcome::TimedOut:
        // Only a whole silent round gets here, so idle reaches the 1200 s limit at the 240th such
        // round in a row; a part sets it back to 0.
        idle += kKeepAlive;
        last = idle >= kStreamIdleLimit;
        event = last ? "data: [DONE]\n\n" : ": keepalive\n\n";
        break;
      case ReplyReceiver::Outcome::End:
      // A channel closed without an end marker, as after stop() or detach(), still gives the
      // client a regular end of stream.
      case ReplyReceiver::Outcome::Closed:
        event = "data: [DONE]\n\n";
        last = true;
        break;
    }
    if (!write_chunk(connection, event)) {
      gone = true;
      break;
    }
    if (last) {
      // The empty chunk ends the chunked body; without it the client would see the answer as cut
      // off.
      gone = !connection.write_all("0\r\n\r\n");
      break;
    }
  }
  // When stop(), detach() or a refused send has already removed the entry, no cancel event goes
  // out.
  bool still_pending = remove_pending(shared, id);
  if (gone && still_pending) events.emit_to(window, kCancelEvent, json::to_text(json::Object{{"id", id}}));
}

void serve_chat(HttpConnection& connection, const HttpRequest& request, const SharedState& shared,
                framework::EventEmitter& events) {
  std::string text;
  switch (connection.read_body(request, kMaxChatBytes, text)) {
    case HttpConnection::Body::Failed: return answer_error(connection, 400, "Could not read the request");
    case HttpConnection::Body::TooLarge: return answer_error(connection, 413, "The chat is too large");
    case HttpConnection::Body::Read: break;
  }
  auto body = json::parse(text);
  text.clear();
  if (!body.ok() || !body->is_object()) return answer_error(connection, 400, "Expected a JSON object");
  const json::Value* stream_member = body->find("stream");
  // Only a literal true asks for a stream; a missing member or another type counts as false. This
  // is read before the body is moved into the payload, because the pointer leads into it.
  bool stream = stream_member && stream_member->is_bool() && stream_member->as_bool();
  std::optional<std::string> affinity = aside_session_affinity(request);

  std::string id = new_uuid_v4();
  std::string window;
  auto [sender, reply] = make_reply_channel();
  {
    // The checks and the insertion share one lock, so two requests cannot both take the last of
    // the 8 places.
    auto state = shared->lock();
    if (!state) return answer_error(connection, 503, kUnavailable);
    if (!(*state)->attached) return answer_error(connection, 503, "Open Orvex to use its models");
    if ((*state)->pending.size() >= kMaxPending) return answer_error(connection, 429, "Orvex is busy; try again");
    // The entry, with the label that send_part compares, goes in before the event goes out, so
    // that even a quick answer finds its id.
    window = *(*state)->attached;
    (*state)->pending.emplace(id, PendingAsideRequest{std::move(sender), window});
    json::Object payload;
    payload.set("body", std::move(*body));
    payload.set("id", id);
    payload.set("session", affinity ? json::Value(*affinity) : json::Value(nullptr));
    payload.set("stream", stream);
    if (!events.emit_to(window, kRequestEvent, json::to_text(json::Value(std::move(payload))))) {
      // The attached window has gone without detaching: nobody would answer.
      (*state)->pending.erase(id);
      return answer_error(connection, 503, "Orvex window is unavailable");
    }
  }
  if (stream) stream_reply(connection, shared, events, id, window, reply);
  else collect_reply(connection, shared, id, reply);
}

}  // namespace

bool aside_authorized(const HttpRequest& request, const std::string& key) {
  // Two empty strings compare equal, so without this an unset key would match a blank token.
  if (key.empty()) return false;
  for (const auto& [name, value] : request.headers) {
    if (!ascii_iequals(name, "Authorization")) continue;
    // The scheme is matched with its case, so "bearer abc" is passed over. The loop goes on, as a
    // later Authorization header may still match.
    if (value.size() < 7 || value.compare(0, 7, "Bearer ") != 0) continue;
    if (same_secret(trim(std::string_view(value).substr(7)), key)) return true;
  }
  return false;
}

// A value that is too long or holds another character counts as absent: the chat still goes
// through, with null as its session.
std::optional<std::string> aside_session_affinity(const HttpRequest& request) {
  const std::string* header = first_header(request, "x-session-affinity");
  if (!header) return std::nullopt;
  std::string_view value = trim(*header);
  if (value.empty() || value.size() > 128) return std::nullopt;
  for (char c : value) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '.' || c == ':' || c == '_';
    if (!allowed) return std::nullopt;
  }
  return std::string(value);
}

std::string aside_error_body(std::string_view message) {
  return json::to_text(
      json::Object{{"error", json::Object{{"message", std::string(message)}, {"type", "orvex_error"}}}});
}

void serve_connection(const SharedState& shared, framework::EventEmitter& events, int fd) {
  HttpConnection connection(fd);
  auto request = connection.read_head();
  if (!request) return answer_error(connection, 400, "Could not read the request");
  std::string key;
  std::vector<std::string> models;
  {
    // Copies are taken so that the lock is not held while answers go out on the network.
    auto state = shared->lock_anyway();
    key = state->key;
    models = state->models;
  }
  // Checked before the path, so a caller without the key gets 401 for known and unknown paths
  // alike.
  if (!aside_authorized(*request, key)) return answer_error(connection, 401, "Invalid Orvex key");
  std::string path = request_path(request->target);
  if (request->method == "GET" && path == "/v1/models") return connection.respond_json(200, models_list(models));
  if (request->method == "POST" && path == "/v1/chat/completions") return serve_chat(connection, *request, shared, events);
  answer_error(connection, 404, "Not found");
}

}  // namespace orvex::aside_link
