// Writes the front end's command types (ui/src/bridge/commands.generated.ts)
// from the command table. Usage: orvex_command_types OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>

#include "commands/typescript.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.ts\n", argv[0]);
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << orvex::commands::command_types_typescript();
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
