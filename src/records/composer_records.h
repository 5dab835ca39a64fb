// The quick composer's launch request, the git popup's request, the share
// bar's saved frame (share-bar.json) and the window records of zen mode and
// the glass effect.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"
#include "records/browser_records.h"

namespace orvex::records {

// Carries the file's path and size, not its bytes, so the file must still be there when the path
// is used.
struct QuickAttachment {
  std::string id;
  std::string name;
  std::string mime_type;
  std::string kind;  // "image", "audio" or "file"
  std::uint64_t size = 0;
  std::string path;
};
ORVEX_JSON_RECORD(QuickAttachment,
    json::field("id", &QuickAttachment::id),
    json::field("name", &QuickAttachment::name),
    json::field("mimeType", &QuickAttachment::mime_type),
    json::field("kind", &QuickAttachment::kind),
    json::field("size", &QuickAttachment::size),
    json::field("path", &QuickAttachment::path));

struct QuickLaunch {
  std::string prompt;
  bool draft = false;
  std::optional<std::string> intent;
  std::string cwd;
  std::string harness;
  std::optional<std::string> model;
  std::map<std::string, std::string> model_settings;
  std::optional<std::string> runtime_mode;
  // Three states: absent is not the same as false, and only absent drops the key. `draft` has two,
  // as missing and false read alike.
  std::optional<bool> remote_control;
  std::optional<std::string> workspace_mode;
  std::optional<std::string> worktree_base;
  std::optional<std::string> worktree_cwd;
  std::vector<QuickAttachment> attachments;
  bool reveal = false;
};
// `prompt`, `cwd`, `harness` and `reveal` must be in the JSON; the others may be missing. On
// writing, `draft` appears only when true and `attachments` only when there are some, while
// `model` and `modelSettings` are written even when absent or empty.
ORVEX_JSON_RECORD(QuickLaunch,
    json::field("prompt", &QuickLaunch::prompt),
    json::field("draft", &QuickLaunch::draft, json::defaulted | json::omit_false),
    json::field("intent", &QuickLaunch::intent, json::defaulted | json::omit_absent),
    json::field("cwd", &QuickLaunch::cwd),
    json::field("harness", &QuickLaunch::harness),
    json::field("model", &QuickLaunch::model, json::defaulted),
    json::field("modelSettings", &QuickLaunch::model_settings, json::defaulted),
    json::field("runtimeMode", &QuickLaunch::runtime_mode, json::defaulted | json::omit_absent),
    json::field("remoteControl", &QuickLaunch::remote_control, json::defaulted | json::omit_absent),
    json::field("workspaceMode", &QuickLaunch::workspace_mode, json::defaulted | json::omit_absent),
    json::field("worktreeBase", &QuickLaunch::worktree_base, json::defaulted | json::omit_absent),
    json::field("worktreeCwd", &QuickLaunch::worktree_cwd, json::defaulted | json::omit_absent),
    json::field("attachments", &QuickLaunch::attachments, json::defaulted | json::omit_empty),
    json::field("reveal", &QuickLaunch::reveal));

struct PendingQuickLaunch {
  // Belongs to the launch as a whole, apart from the ids of its attachments.
  std::string id;
  QuickLaunch request;
};
ORVEX_JSON_RECORD(PendingQuickLaunch,
    json::field("id", &PendingQuickLaunch::id),
    json::field("request", &PendingQuickLaunch::request));

// A kind added here also needs its text in the list below, or it has no JSON form.
enum class PickerKind { workspace, base, branch };
ORVEX_JSON_ENUM(PickerKind, {PickerKind::workspace, "workspace"}, {PickerKind::base, "base"},
                {PickerKind::branch, "branch"});

// What the git popup is to show.
struct GitPopupRequest {
  std::string id;
  PickerKind kind = PickerKind::workspace;
  // Kept as raw JSON: reading the request does not check its shape, so the code that uses it must.
  json::Value choice;
  std::optional<json::Value> branches;
  Anchor anchor;
};
ORVEX_JSON_RECORD_NAMED(GitPopupRequest, "Request",
    json::field("id", &GitPopupRequest::id),
    json::field("kind", &GitPopupRequest::kind),
    json::field("choice", &GitPopupRequest::choice),
    json::field("branches", &GitPopupRequest::branches, json::defaulted | json::omit_absent),
    json::field("anchor", &GitPopupRequest::anchor));

// The position is signed, as a window left of or above the main screen can have negative
// coordinates, while the size is unsigned. Widen both to std::int64_t before adding them: x = -400
// plus width 300 otherwise gives 4294967196 and not -100.
struct Frame {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
ORVEX_JSON_RECORD(Frame,
    json::field("x", &Frame::x),
    json::field("y", &Frame::y),
    json::field("width", &Frame::width),
    json::field("height", &Frame::height));

// share-bar.json: a missing `frame` (also an empty array) is the same as null.
struct ShareBarSettings {
  std::optional<Frame> frame;
};
ORVEX_JSON_RECORD_NAMED(ShareBarSettings, "Saved", json::field("frame", &ShareBarSettings::frame, json::defaulted));

// quick-composer.json: the program that puts a screen region the user picks
// on the clipboard, as an argument vector (no shell); missing or null means
// the first installed of the known region tools.
struct QuickComposerSettings {
  // Absent and empty differ: an empty list is a command with no program in it, not a request for
  // the default.
  std::optional<std::vector<std::string>> region_capture_command;
};
ORVEX_JSON_RECORD_NAMED(QuickComposerSettings, "Saved",
                        json::field("regionCaptureCommand", &QuickComposerSettings::region_capture_command, json::defaulted));

// Both are unsigned, so `after - before` wraps when `after` is smaller: 800 - 1000 gives
// 4294967096. Compare before subtracting.
struct ZenWiden {
  std::uint32_t before = 0;
  std::uint32_t after = 0;
};
ORVEX_JSON_RECORD(ZenWiden, json::field("before", &ZenWiden::before), json::field("after", &ZenWiden::after));

// One byte a channel, 0 to 255. Arithmetic on the members is done in int, so 200 + 100 is 300
// until it is stored back, where it becomes 44.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};
ORVEX_JSON_RECORD(Rgb, json::field("r", &Rgb::r), json::field("g", &Rgb::g), json::field("b", &Rgb::b));

}  // namespace orvex::records
