// The webview commands of phone sharing.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "commands/command.h"
#include "framework/app.h"
#include "framework/asset_protocol.h"
#include "mobile_share/phone_share.h"
#include "mobile_share/share_history.h"
#include "mobile_share/share_send.h"

namespace orvex::mobile_share {

using namespace orvex::commands;

namespace {

// The panel previews the pictures of the history: their real files (a link
// named like a picture leading elsewhere is none) join the asset scope.
void allow_share_pictures(framework::App& app, const json::Value& listed) {
  // Lower case, because the extension is lowered before the comparison: "A.PNG" matches ".png".
  static constexpr std::string_view kPictures[] = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".avif", ".bmp", ".ico"};
  for (const json::Value& item : listed["items"].as_array()) {
    const json::Value* path = item.find("path");
    if (!path || !path->is_string() || item["kind"] != json::Value("file")) continue;
    std::error_code ec;
    // Resolves links first, so the tests below and the scope entry concern the target: "cat.png"
    // leading to "notes.txt" is judged as ".txt". A file that no longer exists gives an error and
    // is skipped.
    std::filesystem::path real = std::filesystem::canonical(path->as_string(), ec);
    if (ec || !std::filesystem::is_regular_file(real, ec)) continue;
    std::string ext = real.extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes outside ASCII can have.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::find(std::begin(kPictures), std::end(kPictures), ext) != std::end(kPictures))
      (void)app.asset_scope().allow_file(real);
  }
}

}  // namespace

// The pictures join the scope before the list is returned, so the panel can load them as soon as
// it has the paths.
ORVEX_COMMAND(mobile_share_list, sync, params(commands::app()), [](AppHandle handle) -> Result<json::Value> {
  json::Value listed = TRY(mobile_share_list());
  if (framework::App* app = handle.app()) allow_share_pictures(*app, listed);
  return listed;
});

ORVEX_COMMAND(mobile_share_storage, sync, params(), [] { return mobile_share_storage(); });

// The window check is made inside mobile_share_mark. A flag left out stays unchanged on the
// entries.
ORVEX_COMMAND(mobile_share_mark, sync,
              params(window(), arg<std::vector<std::string>>("ids"), arg<std::optional<bool>>("pinned"),
                     arg<std::optional<bool>>("saved")),
              [](CallingWindow w, std::vector<std::string> ids, std::optional<bool> pinned, std::optional<bool> saved) {
                return mobile_share_mark(w.label, ids, pinned, saved);
              });

// Leaving out "ids" empties the history, while an empty list removes nothing. Received files stay
// on disk either way.
ORVEX_COMMAND(mobile_share_remove, sync, params(window(), arg<std::optional<std::vector<std::string>>>("ids")),
              [](CallingWindow w, std::optional<std::vector<std::string>> ids) {
                return mobile_share_remove(w.label, ids);
              });

// Unlike removal, this also deletes received files of the dropped entries and answers with the
// bytes freed.
ORVEX_COMMAND(mobile_share_clear, sync, params(window()), [](CallingWindow w) { return mobile_share_clear(w.label); });

// The caller is checked here because mobile_share_apply_limit also serves the phone's
// "share.limit" and knows no window.
ORVEX_COMMAND(mobile_share_set_limit, sync, params(window(), arg<std::uint64_t>("limit")),
              [](CallingWindow w, std::uint64_t limit) -> Result<json::Value> {
                TRY(share_check_caller(w.label));
                return mobile_share_apply_limit(limit);
              });

// share_send_text is not given the window, so the check has to come before it.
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

// Runs as a blocking command because the listing waits for the phone, by default up to 20 seconds.
ORVEX_COMMAND(mobile_phone_files_list, blocking,
              params(window(), arg<std::optional<std::string>>("path"), arg<std::optional<std::uint32_t>>("offset")),
              [](CallingWindow w, std::optional<std::string> path,
                 std::optional<std::uint32_t> offset) -> Result<json::Value> {
                TRY(share_check_caller(w.label));
                return share_phone_files_list(path, offset);
              });

// Can be sync, unlike the listing: it only puts the request in the event log and does not wait for
// the uploads.
ORVEX_COMMAND(mobile_phone_files_send, sync, params(window(), arg<std::vector<std::string>>("paths")),
              [](CallingWindow w, std::vector<std::string> paths) -> Status {
                TRY(share_check_caller(w.label));
                return share_phone_files_send(paths);
              });

}  // namespace orvex::mobile_share
