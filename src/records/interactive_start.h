// What the front end sends to start an interactive Claude run and to hand it
// attachments. Read only, from the command's argument value; the value checks
// belong to the start command.
#pragma once

#include <optional>
#include <string>

#include "json/record.h"

namespace orvex::records {

struct ForkInput {
  std::string source_provider_session_id;
  std::optional<std::string> fork_point;
};
ORVEX_JSON_RECORD(ForkInput,
    json::field("sourceProviderSessionId", &ForkInput::source_provider_session_id),
    json::field("forkPoint", &ForkInput::fork_point));

struct LaunchPrompt {
  std::string submission_id;
  std::string text;
};
ORVEX_JSON_RECORD(LaunchPrompt,
    json::field("submissionId", &LaunchPrompt::submission_id),
    json::field("text", &LaunchPrompt::text));

struct StartInput {
  std::string session_id;
  std::string native_id;
  bool resume = false;
  std::string cwd;
  std::string binary;
  std::optional<std::string> account_id;
  std::string model;
  std::optional<std::string> effort;
  std::optional<std::string> thinking_display;
  std::string permission_mode;
  bool fast = false;
  std::optional<ForkInput> fork;
  std::optional<LaunchPrompt> prompt;
  bool trust_folder = false;
};
ORVEX_JSON_RECORD(StartInput,
    json::field("sessionId", &StartInput::session_id),
    json::field("nativeId", &StartInput::native_id),
    json::field("resume", &StartInput::resume),
    json::field("cwd", &StartInput::cwd),
    json::field("binary", &StartInput::binary),
    json::field("accountId", &StartInput::account_id),
    json::field("model", &StartInput::model),
    json::field("effort", &StartInput::effort),
    json::field("thinkingDisplay", &StartInput::thinking_display, json::defaulted),
    json::field("permissionMode", &StartInput::permission_mode),
    json::field("fast", &StartInput::fast),
    json::field("fork", &StartInput::fork),
    json::field("prompt", &StartInput::prompt),
    json::field("trustFolder", &StartInput::trust_folder, json::defaulted));

struct InteractiveAttachment {
  std::string name;
  std::string mime_type;
  std::string kind;  // "image" or "file"
  std::optional<std::string> data;
  std::optional<std::string> path;
  std::optional<std::string> copy_from_path;
};
ORVEX_JSON_RECORD(InteractiveAttachment,
    json::field("name", &InteractiveAttachment::name),
    json::field("mimeType", &InteractiveAttachment::mime_type),
    json::field("kind", &InteractiveAttachment::kind),
    json::field("data", &InteractiveAttachment::data),
    json::field("path", &InteractiveAttachment::path),
    json::field("copyFromPath", &InteractiveAttachment::copy_from_path));

}  // namespace orvex::records
