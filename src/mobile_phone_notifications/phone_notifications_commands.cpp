// The webview commands of the phone notification mirror.
#include "commands/command.h"
#include "mobile_access/mobile_access.h"
#include "mobile_phone_notifications/phone_notifications.h"

namespace orvex::mobile_phone_notifications {

using namespace orvex::commands;

namespace {

// Keeps the fingerprints and drops the names, as the listing compares fingerprints only.
std::vector<std::string> paired_fingerprints(framework::App& app) {
  std::vector<std::string> out;
  for (auto& [fingerprint, name] : mobile_access::mobile_access_paired_phones(app.states()))
    out.push_back(std::move(fingerprint));
  return out;
}

}  // namespace

ORVEX_COMMAND(mobile_phone_notifications_list, sync, params(window(), commands::app()),
              [](CallingWindow w, AppHandle handle) {
                // The paired phones are gathered as an argument, so this is finished before the
                // listing starts and takes its lock.
                return mobile_phone_notifications_list(w.label, paired_fingerprints(*handle.app()));
              });

ORVEX_COMMAND(mobile_phone_notification_dismiss, sync, params(window(), commands::app(), arg<std::string>("key")),
              [](CallingWindow w, AppHandle handle, std::string key) {
                // The app itself serves as the event emitter. A key in neither list is no error:
                // nothing is removed and the change event still goes out.
                return mobile_phone_notification_dismiss(*handle.app(), w.label, key);
              });

ORVEX_COMMAND(mobile_phone_notifications_clear, sync, params(window(), commands::app()),
              [](CallingWindow w, AppHandle handle) {
                return mobile_phone_notifications_clear(*handle.app(), w.label);
              });

}  // namespace orvex::mobile_phone_notifications
