// The webview commands of the session board, each run on the blocking pool.
#include <string>
#include <vector>

#include "commands/command.h"
#include "session_board/session_board_store.h"
#include "session_store/session_store.h"

namespace orvex::commands {
namespace {

using Store = session_store::SessionStore;

}  // namespace

// The store comes from the application's state, not from the caller, and is passed by reference,
// so the board commands work on that shared object.
ORVEX_COMMAND(session_board_list, blocking, params(state<Store>("store")),
              [](Store& store) { return session_board::session_board_store_list(store); });

// The card is this call's own copy, built from the argument, so it can be moved on into the store
// call.
ORVEX_COMMAND(session_board_upsert, blocking, params(state<Store>("store"), arg<records::SessionBoardCard>("card")),
              [](Store& store, records::SessionBoardCard card) {
                return session_board::session_board_store_upsert(store, std::move(card));
              });

// One `hidden` value applies to the whole list, so a single call either hides or shows its cards,
// never a mix.
ORVEX_COMMAND(session_board_hide, blocking,
              params(state<Store>("store"), arg<std::vector<records::SessionBoardHideRequest>>("cards"),
                     arg<bool>("hidden")),
              [](Store& store, std::vector<records::SessionBoardHideRequest> cards, bool hidden) {
                return session_board::session_board_store_hide(store, cards, hidden);
              });

// The return type is spelled out so that the command answers a plain Status.
ORVEX_COMMAND(session_board_remove, blocking, params(state<Store>("store"), arg<std::string>("sessionId")),
              [](Store& store, std::string session_id) -> Status {
                return session_board::session_board_store_remove(store, session_id);
              });

}  // namespace orvex::commands
