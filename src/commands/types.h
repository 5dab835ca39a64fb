// What the command bridge knows about a command besides its body: its mode,
// its use of the calling window and its JSON arguments.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvex::commands {

enum class Mode : std::uint8_t {
  Sync,      // body on the main thread, answered before the dispatch returns
  Async,     // body in a command task on the asynchronous workers
  Blocking,  // a command task that hands its body to the blocking pool
  GitRead,   // the same, through the git-read gate of four
};

enum class WindowUse : std::uint8_t {
  None,
  AnyWindow,      // the calling window, whatever it holds
  WebviewWindow,  // the calling window, which must be a webview window
};

// The value types of JSON arguments. Records, arrays of records and enums
// carry their type's name beside.
enum class ArgType : std::uint8_t {
  String,
  Bool,
  U8,
  U16,
  U32,
  U64,
  I64,
  F64,
  StringArray,
  StringMap,
  Any,
  Record,
  RecordArray,
  Enum,
};

struct ArgSpec {
  std::string_view key;
  bool optional = false;
  ArgType type = ArgType::String;
  std::string_view type_name;  // for Record, RecordArray and Enum
};

std::string_view mode_name(Mode mode);
std::string_view arg_type_name(ArgType type);

}  // namespace orvex::commands
