/*
 * Compares the TypeScript declarations generated from the command table with the checked-in file,
 * then searches that text for single lines that show how keys, optional arguments and commands
 * without arguments are written.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands/typescript.h"

namespace orvex::commands {
namespace {

// The front end type-checks its calls against the checked-in file; it must be
// what the command table gives today.
TEST(CommandTypes, TheFrontEndsFileIsWrittenFromTheTable) {
  std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/ui/src/bridge/commands.generated.ts", std::ios::binary);
  ASSERT_TRUE(in) << "ui/src/bridge/commands.generated.ts is missing";
  std::stringstream text;
  text << in.rdbuf();
  // The comparison is byte for byte, line ends included, and uses EXPECT_TRUE so that a mismatch
  // prints the short hint and not both texts.
  EXPECT_TRUE(text.str() == command_types_typescript())
      << "ui/src/bridge/commands.generated.ts is stale: run cmake --build build --target command_types";
}

TEST(CommandTypes, ArgumentsCarryTheirKeysTypesAndOptionality) {
  const std::string ts = command_types_typescript();
  EXPECT_NE(ts.find("  pty_resize: { id: string; cols: number; rows: number; };\n"), std::string::npos);
  EXPECT_NE(ts.find("  harness_resolve_claude: { overridePath?: string | null; };\n"), std::string::npos);
  EXPECT_NE(ts.find("  home_dir: Record<string, never>;\n"), std::string::npos);
  EXPECT_NE(ts.find("  tasks_upsert: { task: JsonRecord; };\n"), std::string::npos);
  // home_dir has no arguments, so args may be left out; pty_kill must be given its args.
  EXPECT_NE(ts.find("<T = unknown>(name: \"home_dir\", args?: CommandArgs[\"home_dir\"]): Promise<T>;"),
            std::string::npos);
  EXPECT_NE(ts.find("<T = unknown>(name: \"pty_kill\", args: CommandArgs[\"pty_kill\"]): Promise<T>;"),
            std::string::npos);
}

}  // namespace
}  // namespace orvex::commands
