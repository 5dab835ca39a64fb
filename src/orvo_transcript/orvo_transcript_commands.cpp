// The webview commands of the orvo transcript store, each run on the
// blocking pool over the session store's connections.
#include <optional>
#include <string>

#include "commands/command.h"
#include "orvo_transcript/orvo_transcript_store.h"

namespace orvex::commands {
namespace {

using session_store::SessionStore;
using session_store::SessionUpsert;
using OptText = std::optional<std::string>;

}  // namespace

// The braces fill OrvoUpsert by position, and the two optional block ids have the same type, so
// swapping them would compile and cut the transcript at the wrong place. Both ids may be absent;
// cut_position in the store decides which of the hints wins.
ORVEX_COMMAND(orvo_session_upsert, blocking,
              params(state<SessionStore>("store"), arg<SessionUpsert>("session"), arg<OptText>("afterBlockId"),
                     arg<OptText>("fromBlockId"), arg<bool>("blocksChanged"), arg<bool>("appendOnly")),
              [](SessionStore& store, SessionUpsert session, OptText after, OptText from, bool blocks_changed,
                 bool append_only) {
                return orvo_transcript::orvo_transcript_store_upsert(
                    store, {std::move(session), std::move(after), std::move(from), blocks_changed, append_only});
              });

// Not a pure read: the first get of a session may move its blocks into the transcript tables. An
// unknown session gives nothing rather than an error.
ORVEX_COMMAND(orvo_session_get, blocking, params(state<SessionStore>("store"), arg<std::string>("sessionId")),
              [](SessionStore& store, std::string session_id) {
                return orvo_transcript::orvo_transcript_store_get(store, session_id);
              });

// Of the three ways to place the page, `aroundBlockId` wins over `beforeBlockId`, which wins over
// `before`. With none of them the newest page is returned.
ORVEX_COMMAND(orvo_session_page, blocking,
              params(state<SessionStore>("store"), arg<std::string>("sessionId"), arg<std::optional<int64_t>>("before"),
                     arg<OptText>("beforeBlockId"), arg<OptText>("aroundBlockId")),
              [](SessionStore& store, std::string session_id, std::optional<int64_t> before, OptText before_block,
                 OptText around_block) {
                return orvo_transcript::orvo_transcript_store_page(store, session_id, before, before_block,
                                                                   around_block);
              });

// Gives block ids, not blocks; the page command can then be asked for the page around one of them.
ORVEX_COMMAND(orvo_session_find, blocking,
              params(state<SessionStore>("store"), arg<std::string>("sessionId"), arg<std::string>("query")),
              [](SessionStore& store, std::string session_id, std::string query) {
                return orvo_transcript::orvo_transcript_store_find(store, session_id, query);
              });

}  // namespace orvex::commands
