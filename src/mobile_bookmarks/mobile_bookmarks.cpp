/*
 * Toggles, adds and lists the transcript bookmarks a phone asks for, working on the "bookmarks"
 * array inside a conversation's stored side-panel JSON. The router's handler passes a call to
 * mobile_bookmarks_handle, which loads the panel, changes the array and writes the whole panel
 * back within one hold of the store's writer, so two calls cannot overwrite each other's change.
 * The windows are told after that hold, and not when nothing was saved. Block id and quote
 * together decide whether two entries are the same; an entry without a quote stands for the whole
 * reply.
 */
#include "mobile_bookmarks/mobile_bookmarks.h"

#include <mutex>

#include "common/clock.h"
#include "common/text.h"
#include "framework/events.h"
#include "framework/state.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_access/request_router.h"
#include "session_panel/session_panel_store.h"
#include "session_store/session_store.h"

namespace orvex::mobile_bookmarks {

namespace {

std::string text_member(const json::Value& params, std::string_view key) {
  const json::Value* v = params.is_object() ? params.as_object().find(key) : nullptr;
  return v && v->is_string() ? v->as_string() : std::string();
}

// Digits are put in front, lowest first: 71 gives "z" (35) and then "1", so "1z". The body runs
// once before the test, so 0 comes out as "0" and not as an empty text.
std::string base36(std::uint64_t n) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[n % 36]);
    n /= 36;
  } while (n);
  return out;
}

// The stored panel, or a fresh one when there is none or it is not an object;
// its "bookmarks" always an array.
json::Value panel_of(const std::optional<records::SessionPanel>& stored) {
  json::Value panel;
  if (stored) {
    // Text that does not parse is treated like a missing panel and replaced by the fresh one
    // below; a parsed object keeps its other members.
    if (auto parsed = json::parse(stored->data); parsed && parsed->is_object()) panel = std::move(*parsed);
  }
  if (!panel.is_object()) panel = json::Value(json::Object{{"points", json::Array{}}, {"version", 1}});
  json::Object& object = panel.as_object();
  if (const json::Value* list = object.find("bookmarks"); !list || !list->is_array()) object.set("bookmarks", json::Array{});
  return panel;
}

std::string quote_of(const json::Value& bookmark) {
  const json::Value* q = bookmark.find("quote");
  return q && q->is_string() ? q->as_string() : std::string();
}

bool is_block(const json::Value& bookmark, const std::string& block) {
  const json::Value* b = bookmark.find("blockId");
  return b && b->is_string() && b->as_string() == block;
}

json::Value plain_block_ids(const json::Array& list) {
  json::Array ids;
  for (const json::Value& b : list) {
    const json::Value* block = b.find("blockId");
    if (quote_of(b).empty() && block && block->is_string()) ids.push_back(*block);
  }
  return json::Value(std::move(ids));
}

void add_bookmark(json::Array& list, const std::string& block, std::string_view text, const std::string& quote,
                  std::int64_t at) {
  // An equal entry is dropped first, so bookmarking a passage again moves it to the end with a new
  // time. The id below counts what is left: with 5 held and 1 of them equal, it ends in "-p4".
  std::erase_if(list, [&](const json::Value& b) { return is_block(b, block) && quote_of(b) == quote; });
  json::Object bookmark{{"at", json::Value::integer(at)},
                        {"blockId", block},
                        {"id", bookmark_id(at, list.size())},
                        {"text", clip_words(text, kTextChars)}};
  if (!quote.empty()) bookmark.set("quote", quote);
  list.push_back(json::Value(std::move(bookmark)));
  // The front holds the entries added longest ago, so those go first: a 301st entry pushes out
  // one.
  if (list.size() > kMaxBookmarks) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - kMaxBookmarks));
}

Result<std::string> block_of(const json::Value& params) {
  std::string block = text_member(params, "blockId");
  // Trimming serves the test alone; the id is returned as sent, because is_block compares ids
  // exactly.
  if (trim_unicode_space(block).empty()) return make_error("Missing blockId");
  return block;
}

}  // namespace

bool mobile_bookmarks_is_method(std::string_view method) {
  return method == "bookmarks.toggle" || method == "bookmarks.quote" || method == "bookmarks.list";
}

std::string bookmark_id(std::int64_t at_ms, std::size_t held_before) {
  return "b-" + base36(static_cast<std::uint64_t>(at_ms < 0 ? 0 : at_ms)) + "-p" + base36(held_before);
}

std::string clip_words(std::string_view text, std::size_t limit) {
  std::string joined;
  std::size_t at = 0;
  while (at < text.size()) {
    // Words are the runs between Unicode white space; trimming each side of
    // the rest finds the next boundary.
    std::string_view rest = trim_unicode_space(text.substr(at));
    if (rest.empty()) break;
    // The trimmed view still points into `text`, so the difference gives the word's start. In "
    // ab  c" the words run from 2 to 4 and from 6 to 7, which gives "ab c".
    at = static_cast<std::size_t>(rest.data() - text.data());
    std::size_t end = at;
    while (end < text.size()) {
      // A character is taken with its UTF-8 continuation bytes, because white space of several
      // bytes is recognised only when whole.
      std::size_t next = end + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      if (trim_unicode_space(text.substr(end, next - end)).empty()) break;
      end = next;
    }
    if (!joined.empty()) joined.push_back(' ');
    joined.append(text.substr(at, end - at));
    at = end;
  }
  return first_chars(joined, limit);
}

Result<json::Value> mobile_bookmarks_handle(session_store::SessionStore& store, framework::EventEmitter* events,
                                            std::string_view method, const json::Value& params,
                                            std::int64_t now_ms) {
  if (!mobile_bookmarks_is_method(method)) return make_error("Unsupported mobile operation");
  const std::string session = text_member(params, "sessionId");
  bool saved = false;
  auto answer = store.with_writer([&](sqlite::Connection& conn) -> Result<json::Value> {
    TRY_STATUS(session_store::check_store_id(session, "session"));
    json::Value panel = panel_of(TRY(session_panel::session_panel_store_load(conn, session)));
    // panel_of has made sure the array exists, so this lookup is not null. `list` refers into
    // `panel`, so writing `panel` later saves the changes made through it.
    json::Array& list = panel.as_object().find("bookmarks")->as_array();
    // Listing returns ahead of the write, so it saves nothing and needs no blockId.
    if (method == "bookmarks.list") return json::Value(json::Object{{"blockIds", plain_block_ids(list)}});
    const std::string block = TRY(block_of(params));
    json::Object result;
    if (method == "bookmarks.toggle") {
      const std::size_t before = list.size();
      std::erase_if(list, [&](const json::Value& b) { return is_block(b, block) && quote_of(b).empty(); });
      // An unchanged size means the reply had no plain bookmark, so the toggle adds one; otherwise
      // the removal was the toggle. Passage bookmarks of the reply stay.
      const bool added = list.size() == before;
      if (added) add_bookmark(list, block, text_member(params, "text"), "", now_ms);
      result.set("bookmarked", added);
    } else {
      // Clipping comes before the comparison, so selections that differ only in white space, or
      // only beyond the limit, are one bookmark.
      std::string quote = clip_words(text_member(params, "quote"), kQuoteChars);
      if (quote.empty()) return make_error("Select some text to bookmark");
      add_bookmark(list, block, "", quote, now_ms);
      result.set("bookmarked", true);
    }
    if (method == "bookmarks.toggle") result.set("blockIds", plain_block_ids(list));
    TRY(session_panel::session_panel_store_write(conn, {session, json::to_text(panel)}));
    saved = true;
    return json::Value(std::move(result));
  });
  if (saved) session_panel::session_panel_announce(events, session);
  return answer;
}

void mobile_bookmarks_install(framework::StateRegistry& states, framework::EventEmitter* events) {
  framework::StateRegistry* registry = &states;
  {
    mobile_access::MobileMethodHandler handler;
    // The handler keeps bare pointers, so the registry and a non-null emitter must outlive its
    // registration.
    handler.plain = [registry, events](const mobile_access::MobileCall& call) -> Result<json::Value> {
      auto store = registry->get<session_store::SessionStore>();
      if (!store) return make_error("Session store is locked");
      return mobile_bookmarks_handle(*store, events, call.method, call.params, static_cast<std::int64_t>(unix_now_ms()));
    };
    for (std::string_view method : mobile_access::mobile_methods_of(mobile_access::MethodArea::Bookmarks))
      mobile_access::register_mobile_method(method, handler);
  }
}

}  // namespace orvex::mobile_bookmarks
