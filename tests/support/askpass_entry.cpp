// Every test binary starts the way the program does: when ssh runs it as
// its askpass program (a set-up job's ssh children name the running
// executable), it is the askpass helper and nothing else.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "remote_ssh/askpass.h"

namespace orvex::test {
namespace {

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
    args.push_back(all.substr(start, end - start));
  return args;
}

[[maybe_unused]] const bool kAskpassHandled = [] {
  if (auto code = remote_ssh::askpass_client_main(own_arguments())) ::_exit(*code);
  return false;
}();

}  // namespace
}  // namespace orvex::test
