// Results of the listings of what other tools left on the machine: recorded
// conversations by folder, Antigravity agents and installed editors. Written
// only, every key always.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"

namespace orvex::records {

// The tools whose recorded conversations the scan reads, in this order.
inline constexpr std::array<std::string_view, 6> kExternalSessionSources = {
    "claude", "codex", "opencode", "zcode", "cline", "antigravity"};

struct ExternalSession {
  std::string id;
  std::string title;
  std::optional<std::string> updated_at;  // null when unknown
  std::uint32_t message_count = 0;
  std::string source;
  std::string cwd;
  std::string file;
};
ORVEX_JSON_RECORD(ExternalSession,
    json::field("id", &ExternalSession::id),
    json::field("title", &ExternalSession::title),
    json::field("updatedAt", &ExternalSession::updated_at),
    json::field("messageCount", &ExternalSession::message_count),
    json::field("source", &ExternalSession::source),
    json::field("cwd", &ExternalSession::cwd),
    json::field("file", &ExternalSession::file));

struct ExternalSessionGroup {
  std::string workspace_path;
  std::uint64_t session_count = 0;
  std::vector<std::string> sources;
  std::vector<ExternalSession> sessions;
};
ORVEX_JSON_RECORD(ExternalSessionGroup,
    json::field("workspacePath", &ExternalSessionGroup::workspace_path),
    json::field("sessionCount", &ExternalSessionGroup::session_count),
    json::field("sources", &ExternalSessionGroup::sources),
    json::field("sessions", &ExternalSessionGroup::sessions));

struct AntigravityAgent {
  std::string id;
  std::string scope;  // "user" or "project"
};
ORVEX_JSON_RECORD(AntigravityAgent,
    json::field("id", &AntigravityAgent::id),
    json::field("scope", &AntigravityAgent::scope));

struct ExternalEditor {
  std::string id;
  std::string name;
};
ORVEX_JSON_RECORD(ExternalEditor, json::field("id", &ExternalEditor::id), json::field("name", &ExternalEditor::name));

// An editor the listing looks for: its install locations (an environment
// variable naming a folder, and the path below it) and program names.
struct KnownEditor {
  std::string_view id;
  std::string_view name;
  std::array<std::string_view, 2> programs;  // empty when unused
  struct Location {
    std::string_view variable;
    std::string_view path;
  };
  std::array<Location, 3> locations;  // empty variable when unused
};

// The seven editors, in the order they are listed when found.
inline constexpr std::array<KnownEditor, 7> kKnownEditors = {{
    {"vscode", "Visual Studio Code", {"code", ""},
     {{{"LOCALAPPDATA", "Programs/Microsoft VS Code/Code.exe"},
       {"ProgramFiles", "Microsoft VS Code/Code.exe"},
       {"ProgramFiles(x86)", "Microsoft VS Code/Code.exe"}}}},
    {"vscode-insiders", "Visual Studio Code Insiders", {"code-insiders", ""},
     {{{"LOCALAPPDATA", "Programs/Microsoft VS Code Insiders/Code - Insiders.exe"},
       {"ProgramFiles", "Microsoft VS Code Insiders/Code - Insiders.exe"},
       {"ProgramFiles(x86)", "Microsoft VS Code Insiders/Code - Insiders.exe"}}}},
    {"vscodium", "VSCodium", {"codium", ""},
     {{{"LOCALAPPDATA", "Programs/VSCodium/VSCodium.exe"},
       {"ProgramFiles", "VSCodium/VSCodium.exe"},
       {"ProgramFiles(x86)", "VSCodium/VSCodium.exe"}}}},
    {"cursor", "Cursor", {"cursor", ""},
     {{{"LOCALAPPDATA", "Programs/cursor/Cursor.exe"},
       {"ProgramFiles", "Cursor/Cursor.exe"},
       {"ProgramFiles(x86)", "Cursor/Cursor.exe"}}}},
    {"zed", "Zed", {"zed", ""},
     {{{"LOCALAPPDATA", "Programs/Zed/Zed.exe"}, {"ProgramFiles", "Zed/Zed.exe"}, {"", ""}}}},
    {"windsurf", "Windsurf", {"windsurf", ""},
     {{{"LOCALAPPDATA", "Programs/Windsurf/Windsurf.exe"}, {"ProgramFiles", "Windsurf/Windsurf.exe"}, {"", ""}}}},
    {"sublime-text", "Sublime Text", {"subl", "sublime_text"},
     {{{"ProgramFiles", "Sublime Text/sublime_text.exe"},
       {"ProgramFiles(x86)", "Sublime Text/sublime_text.exe"},
       {"", ""}}}},
}};

}  // namespace orvex::records
