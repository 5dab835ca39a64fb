/*
 * Gives the printable names of command modes and argument types, and finds a command's entry in
 * the reference table by binary search.
 */
#include <algorithm>

#include "commands/command_table.h"
#include "commands/types.h"

namespace orvex::commands {

std::string_view mode_name(Mode mode) {
  switch (mode) {
    case Mode::Sync: return "sync";
    case Mode::Async: return "async";
    case Mode::Blocking: return "blocking";
    case Mode::GitRead: return "git-read";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new mode lacks a name.
  return "?";
}

std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::String: return "string";
    case ArgType::Bool: return "bool";
    case ArgType::U8: return "u8";
    case ArgType::U16: return "u16";
    case ArgType::U32: return "u32";
    case ArgType::U64: return "u64";
    case ArgType::I64: return "i64";
    case ArgType::F64: return "f64";
    case ArgType::StringArray: return "string array";
    case ArgType::StringMap: return "string map";
    case ArgType::Any: return "any";
    case ArgType::Record: return "record";
    case ArgType::RecordArray: return "record array";
    case ArgType::Enum: return "enum";
  }
  return "?";
}

const TableEntry* find_table_entry(std::string_view name) {
  auto table = command_table();
  // The search relies on the table being sorted by name in byte order. An absent name lands on the
  // next greater entry or the end, hence both tests below, with the end checked before it is
  // dereferenced.
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const TableEntry& e, std::string_view n) { return e.name < n; });
  if (it == table.end() || it->name != name) return nullptr;
  return &*it;
}

}  // namespace orvex::commands
