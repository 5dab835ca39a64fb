// The reference list of every webview command the program answers (461),
// fixed at build time. Features register their commands beside their code
// (see command.h); a test holds the registrations to this list, and the front
// end's command types are generated from it.
#pragma once

#include <span>
#include <string_view>

#include "commands/types.h"

namespace orvex::commands {

struct TableEntry {
  std::string_view name;
  int subsystem;  // the owning subsystem's number
  Mode mode;
  WindowUse window;
  std::span<const ArgSpec> args;  // JSON arguments in reading order
};

// Sorted by name.
std::span<const TableEntry> command_table();

// The entry of `name`, or nullptr.
const TableEntry* find_table_entry(std::string_view name);

// Shortest and longest command names, in bytes.
inline constexpr std::size_t kMinNameLength = 7;
inline constexpr std::size_t kMaxNameLength = 36;

}  // namespace orvex::commands
