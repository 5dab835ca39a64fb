#include "app/entry.h"

#include <cstdio>

namespace orvex::app {

int main_entry(int argc, char** argv) {
  std::fprintf(stderr, "orvex: not yet built\n");
  return 1;
}

}  // namespace orvex::app
