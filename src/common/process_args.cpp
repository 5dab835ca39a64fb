/*
 * Builds argument lists as text, from argv or from the NUL-separated list the kernel offers under
 * /proc, passing each entry through utf8_lossy.
 */
#include "common/process_args.h"

#include "common/atomic_file.h"
#include "common/utf8.h"

namespace orvex {

std::vector<std::string> args_from_argv(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc && argv && argv[i]; ++i) out.push_back(utf8_lossy(argv[i]));
  return out;
}

std::vector<std::string> process_args() {
  // A failed read or an absent file gives an empty list, not an error.
  auto text = read_file_if_exists("/proc/self/cmdline");
  std::string all = text.ok() && text.value() ? *text.value() : std::string();
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    out.push_back(utf8_lossy(std::string_view(all).substr(start, end - start)));
    // Steps over the NUL, so empty arguments are kept and the final NUL adds no entry.
    start = end + 1;
  }
  return out;
}

}  // namespace orvex
