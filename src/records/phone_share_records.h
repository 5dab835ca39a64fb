// Share history entries, mirrored phone notifications, the phone's program
// launcher (phone-apps.json) and the minimal mode's saved state
// (phone-minimal.json).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace orvex::records {

enum class ShareDirection { in, out };
ORVEX_JSON_ENUM_NAMED(ShareDirection, "Direction", {ShareDirection::in, "in"}, {ShareDirection::out, "out"});

enum class ShareKind { text, link, clipboard, file };
ORVEX_JSON_ENUM_NAMED(ShareKind, "Kind", {ShareKind::text, "text"}, {ShareKind::link, "link"},
                      {ShareKind::clipboard, "clipboard"}, {ShareKind::file, "file"});

enum class ShareStatus { queued, done };
ORVEX_JSON_ENUM_NAMED(ShareStatus, "Status", {ShareStatus::queued, "queued"}, {ShareStatus::done, "done"});

// One item of share-history.json.
struct Entry {
  std::string id;
  ShareDirection direction = ShareDirection::out;
  ShareKind kind = ShareKind::text;
  std::optional<std::string> text;
  std::optional<std::string> name;
  std::optional<std::uint64_t> size;
  std::optional<std::string> mime_type;
  std::optional<std::string> path;
  std::optional<std::string> device;
  std::uint64_t at = 0;
  ShareStatus status = ShareStatus::queued;
  std::optional<std::string> group_id;
  bool pinned = false;
  bool saved = false;
};
ORVEX_JSON_RECORD(Entry,
    json::field("id", &Entry::id),
    json::field("direction", &Entry::direction),
    json::field("kind", &Entry::kind),
    json::field("text", &Entry::text, json::omit_absent),
    json::field("name", &Entry::name, json::omit_absent),
    json::field("size", &Entry::size, json::omit_absent),
    json::field("mimeType", &Entry::mime_type, json::omit_absent),
    json::field("path", &Entry::path, json::omit_absent),
    json::field("device", &Entry::device, json::omit_absent),
    json::field("at", &Entry::at),
    json::field("status", &Entry::status),
    json::field("groupId", &Entry::group_id, json::defaulted | json::omit_absent),
    json::field("pinned", &Entry::pinned, json::defaulted | json::omit_false),
    json::field("saved", &Entry::saved, json::defaulted | json::omit_false));

// Written only, into a value tree.
struct PhoneNotification {
  std::string key;
  std::string package;
  std::string app;
  std::string title;
  std::string text;
  std::uint64_t posted_at = 0;
};
ORVEX_JSON_RECORD(PhoneNotification,
    json::field("key", &PhoneNotification::key),
    json::field("package", &PhoneNotification::package),
    json::field("app", &PhoneNotification::app),
    json::field("title", &PhoneNotification::title),
    json::field("text", &PhoneNotification::text),
    json::field("postedAt", &PhoneNotification::posted_at));

// A launcher entry: `id`, `name` and the members of its target, tagged by
// `kind` ("self", "store" with `package` and `exe`, "path" with `path`), all
// in one object. Object form only.
struct Shortcut {
  enum class Target { myself, store, path };
  std::string id;
  std::string name;
  Target target = Target::myself;
  std::string package;  // store
  std::string exe;      // store
  std::string path;     // path
};

struct PickedApp {
  std::string name;
  std::string exe;
};
ORVEX_JSON_RECORD(PickedApp, json::field("name", &PickedApp::name), json::field("exe", &PickedApp::exe));

struct MinimalActive {
  std::optional<std::string> previous_mode;
  std::vector<std::string> closed;
  std::uint64_t since = 0;
};
ORVEX_JSON_RECORD_NAMED(MinimalActive, "Active",
    json::field("previousMode", &MinimalActive::previous_mode, json::defaulted),
    json::field("closed", &MinimalActive::closed),
    json::field("since", &MinimalActive::since));

// phone-minimal.json.
struct MinimalSaved {
  std::vector<PickedApp> apps;
  std::optional<MinimalActive> active;
};
ORVEX_JSON_RECORD_NAMED(MinimalSaved, "Saved",
    json::field("apps", &MinimalSaved::apps, json::defaulted),
    json::field("active", &MinimalSaved::active, json::defaulted));

// phone-apps.json: the list, or `defaults` when the file is missing or does
// not read (one bad entry is enough). A file that exists but does not read is
// kept as "{name}.bad".
std::vector<Shortcut> load_phone_apps(const std::filesystem::path& file, std::vector<Shortcut> defaults);

// phone-minimal.json: no apps and no active mode when the file is missing or
// does not read; a file that exists but does not read is kept as "{name}.bad".
MinimalSaved load_minimal_saved(const std::filesystem::path& file);

}  // namespace orvex::records

namespace orvex::json {

template <>
struct Codec<records::Shortcut> {
  static std::string expecting() { return "struct Shortcut"; }
  static Status read(TextReader& r, records::Shortcut& out);
  static Status read(const Value& v, records::Shortcut& out);
  static void write(Writer& w, const records::Shortcut& v);
  static Value to_value(const records::Shortcut& v, TreeSink& sink);
};

}  // namespace orvex::json
