#include "commands/typescript.h"

#include "commands/command_table.h"

namespace orvex::commands {

namespace {

std::string ts_type(const ArgSpec& arg) {
  switch (arg.type) {
    case ArgType::String: return "string";
    case ArgType::Bool: return "boolean";
    case ArgType::U8:
    case ArgType::U16:
    case ArgType::U32:
    case ArgType::U64:
    case ArgType::I64:
    case ArgType::F64: return "number";
    case ArgType::StringArray: return "string[]";
    case ArgType::StringMap: return "Record<string, string>";
    case ArgType::Any: return "unknown";
    case ArgType::Record: return "JsonRecord";
    case ArgType::RecordArray: return "JsonRecord[]";
    case ArgType::Enum: return "string";
  }
  return "unknown";
}

}  // namespace

std::string command_types_typescript() {
  std::string out =
      "// Generated from the command table (src/commands/command_table.cpp); do not edit.\n"
      "// Regenerate with: cmake --build build --target command_types\n"
      "\n"
      "/** A record argument: an object of its fields, or an array of them in order. */\n"
      "export type JsonRecord = object;\n"
      "\n"
      "/** Every command's JSON arguments; an optional key may be missing or null. */\n"
      "export interface CommandArgs {\n";
  for (const TableEntry& e : command_table()) {
    out += "  " + std::string(e.name) + ": ";
    if (e.args.empty()) {
      out += "Record<string, never>;\n";
      continue;
    }
    out += "{ ";
    for (const ArgSpec& a : e.args) {
      out += std::string(a.key);
      out += a.optional ? "?: " + ts_type(a) + " | null; " : ": " + ts_type(a) + "; ";
    }
    out += "};\n";
  }
  out +=
      "}\n"
      "\n"
      "export type CommandName = keyof CommandArgs;\n"
      "\n"
      "/** The commands whose arguments may all be left out. */\n"
      "export type CommandWithoutArgs = {\n"
      "  [K in CommandName]: {} extends CommandArgs[K] ? K : never;\n"
      "}[CommandName];\n"
      "\n"
      "export const COMMAND_NAMES: readonly CommandName[] = [\n";
  for (const TableEntry& e : command_table()) out += "  \"" + std::string(e.name) + "\",\n";
  out +=
      "];\n"
      "\n"
      "/** The framework's own commands, outside the table. */\n"
      "export type PluginCommandName = `plugin:${string}`;\n"
      "\n"
      "/**\n"
      " * invoke(name, args): one signature per command, so that a misspelt name\n"
      " * or argument key, or a value of the wrong type, fails the type check.\n"
      " * The type argument names the expected answer.\n"
      " */\n"
      "export interface Invoke {\n";
  for (const TableEntry& e : command_table()) {
    bool all_optional = true;
    for (const ArgSpec& a : e.args) all_optional = all_optional && a.optional;
    out += "  <T = unknown>(name: \"" + std::string(e.name) + "\", args" + (all_optional ? "?" : "") +
           ": CommandArgs[\"" + std::string(e.name) + "\"]): Promise<T>;\n";
  }
  out +=
      "  <T = unknown>(name: CommandWithoutArgs, args?: Record<string, never>): Promise<T>;\n"
      "  <T = unknown>(name: PluginCommandName, args?: unknown): Promise<T>;\n"
      "}\n";
  return out;
}

}  // namespace orvex::commands
