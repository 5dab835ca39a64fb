// The webview commands of phone sharing.
#include "commands/command.h"
#include "mobile_share/phone_share.h"
#include "mobile_share/share_history.h"
#include "mobile_share/share_send.h"

namespace orvex::mobile_share {

using namespace orvex::commands;

ORVEX_COMMAND(mobile_share_list, sync, params(), [] { return mobile_share_list(); });

ORVEX_COMMAND(mobile_share_storage, sync, params(), [] { return mobile_share_storage(); });

ORVEX_COMMAND(mobile_share_mark, sync,
              params(window(), arg<std::vector<std::string>>("ids"), arg<std::optional<bool>>("pinned"),
                     arg<std::optional<bool>>("saved")),
              [](CallingWindow w, std::vector<std::string> ids, std::optional<bool> pinned, std::optional<bool> saved) {
                return mobile_share_mark(w.label, ids, pinned, saved);
              });

ORVEX_COMMAND(mobile_share_remove, sync, params(window(), arg<std::optional<std::vector<std::string>>>("ids")),
              [](CallingWindow w, std::optional<std::vector<std::string>> ids) {
                return mobile_share_remove(w.label, ids);
              });

ORVEX_COMMAND(mobile_share_clear, sync, params(window()), [](CallingWindow w) { return mobile_share_clear(w.label); });

ORVEX_COMMAND(mobile_share_set_limit, sync, params(window(), arg<std::uint64_t>("limit")),
              [](CallingWindow w, std::uint64_t limit) -> Result<json::Value> {
                TRY(share_check_caller(w.label));
                return mobile_share_apply_limit(limit);
              });

ORVEX_COMMAND(mobile_share_send_text, sync,
              params(window(), arg<std::string>("text"), arg<bool>("clipboard"), arg<std::optional<bool>>("open")),
              [](CallingWindow w, std::string text, bool clipboard, std::optional<bool> open) -> Status {
                TRY(share_check_caller(w.label));
                return share_send_text(text, clipboard, open);
              });

// Reading the clipboard needs the main loop, so the body waits on the pool.
ORVEX_COMMAND(mobile_share_send_clipboard, blocking, params(window()), [](CallingWindow w) -> Status {
  TRY(share_check_caller(w.label));
  return share_send_clipboard();
});

ORVEX_COMMAND(mobile_share_send_files, sync,
              params(window(), arg<std::vector<std::string>>("paths"), arg<std::optional<std::string>>("caption")),
              [](CallingWindow w, std::vector<std::string> paths, std::optional<std::string> caption) -> Status {
                TRY(share_check_caller(w.label));
                return share_send_files(paths, caption);
              });

ORVEX_COMMAND(mobile_phone_files_list, blocking,
              params(window(), arg<std::optional<std::string>>("path"), arg<std::optional<std::uint32_t>>("offset")),
              [](CallingWindow w, std::optional<std::string> path,
                 std::optional<std::uint32_t> offset) -> Result<json::Value> {
                TRY(share_check_caller(w.label));
                return share_phone_files_list(path, offset);
              });

ORVEX_COMMAND(mobile_phone_files_send, sync, params(window(), arg<std::vector<std::string>>("paths")),
              [](CallingWindow w, std::vector<std::string> paths) -> Status {
                TRY(share_check_caller(w.label));
                return share_phone_files_send(paths);
              });

}  // namespace orvex::mobile_share
