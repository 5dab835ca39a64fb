// Transcript bookmarks from the phone: the "bookmarks" list of a
// conversation's side-panel data, the same list the desktop's session side
// panel shows. Plain bookmarks mark a whole reply (at most one per reply);
// passage bookmarks carry a quote (one per distinct quote of a reply).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"

namespace orvex::framework {
class StateRegistry;
class EventEmitter;
}  // namespace orvex::framework
namespace orvex::session_store {
class SessionStore;
}

namespace orvex::mobile_bookmarks {

inline constexpr std::size_t kMaxBookmarks = 300;
inline constexpr std::size_t kTextChars = 400;
inline constexpr std::size_t kQuoteChars = 2000;

// True exactly for "bookmarks.toggle", "bookmarks.quote" and "bookmarks.list".
bool mobile_bookmarks_is_method(std::string_view method);

// "b-" + the time in base 36 + "-p" + the count held before, in base 36.
std::string bookmark_id(std::int64_t at_ms, std::size_t held_before);

// The text's words joined by single spaces, cut to `limit` characters.
std::string clip_words(std::string_view text, std::size_t limit);

// Carries out one of the three methods on the conversation "sessionId". The
// read, the change and the save run in one hold of the store's writer; the
// windows then get "orvex:session-panel-changed" (`events` may be null).
Result<json::Value> mobile_bookmarks_handle(session_store::SessionStore& store, framework::EventEmitter* events,
                                            std::string_view method, const json::Value& params,
                                            std::int64_t now_ms);

// Registers (replacing any earlier ones) the router's handlers of the three
// methods; each call finds the store in `states`.
void mobile_bookmarks_install(framework::StateRegistry& states, framework::EventEmitter* events);

}  // namespace orvex::mobile_bookmarks
