// A share flow with its state in a temporary folder: a real event log file,
// share-history.json there, Downloads in the folder, a settable clock, the
// paired phones as given and recorders for what leaves the program
// (window events, notifications, opened links, the clipboard).
#pragma once

#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "json/value.h"
#include "mobile_events/mobile_events.h"
#include "mobile_share/share_history.h"
#include "support/recording_emitter.h"
#include "support/temp_dir.h"

namespace orvex::mobile_share::share_test {

inline const std::string kPhoneA(64, 'a');
inline const std::string kPhoneB(64, 'b');

struct ShareFixture {
  orvex::test::TempDir dir;
  orvex::test::RecordingEmitter windows;
  std::vector<std::pair<std::string, std::string>> phones{{kPhoneA, "Pixel"}};
  std::uint64_t now = 1'800'000'000'000;
  std::optional<std::uint64_t> free_space;
  std::optional<std::string> clipboard_text;
  std::mutex lock;
  std::vector<std::tuple<std::string, std::string, std::string>> toasts;  // click id, title, body
  std::vector<std::string> opened;
  std::vector<std::string> clipboard_set;

  ShareServices saved = share_services();

  ShareFixture() {
    share_reset_for_test();
    mobile_events::mobile_events_reset_for_test();
    (void)mobile_events::mobile_events_load_file(dir / "mobile-events.json");
    std::filesystem::create_directories(dir / "Downloads");
    (void)restore_share_history(dir.path());
    ShareServices& s = share_services();
    s.events = &windows;
    s.paired_phones = [this] { return phones; };
    s.downloads = [this]() -> Result<std::filesystem::path> { return dir / "Downloads"; };
    s.now_ms = [this] { return now; };
    s.open_url = [this](const std::string& url) -> Status {
      std::lock_guard g(lock);
      opened.push_back(url);
      return ok_status();
    };
    s.set_clipboard = [this](const std::string& text) -> Status {
      std::lock_guard g(lock);
      clipboard_set.push_back(text);
      return ok_status();
    };
    s.read_clipboard = [this] { return clipboard_text; };
    s.notify = [this](const std::string& id, const std::string& title, const std::string& body) {
      std::lock_guard g(lock);
      toasts.emplace_back(id, title, body);
    };
    s.free_bytes = [this](const std::filesystem::path&) { return free_space; };
  }
  ~ShareFixture() {
    share_services() = saved;
    share_reset_for_test();
    mobile_events::mobile_events_reset_for_test();
  }

  std::filesystem::path orvex_downloads() const { return dir / "Downloads" / "Orvex"; }
  std::vector<records::Entry> history() { return share_state_lock().lock_anyway()->history; }
  // The payloads of the "share" events in the phone's log, oldest first.
  std::vector<json::Value> sent_to(const std::string& phone) {
    std::vector<json::Value> out;
    if (auto box = mobile_events::mobile_events_outbox(phone))
      for (auto& item : box->items)
        if (item.kind == "share") out.push_back(item.payload);
    return out;
  }
  std::size_t changed_events() { return windows.named(std::string(kChangedEvent)).size(); }
  std::vector<std::tuple<std::string, std::string, std::string>> shown() {
    std::lock_guard g(lock);
    return toasts;
  }
};

}  // namespace orvex::mobile_share::share_test
