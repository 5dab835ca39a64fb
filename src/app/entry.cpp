#include "app/entry.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/clients.h"
#include "common/process_args.h"
#include "platform/heap.h"

namespace orvex::app {

namespace {

// Loads the desktop program's library and runs it; returns only when that
// fails (with the exit code, the reason on standard error).
int run_desktop_library() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "Orvex could not find its own program file: %s\n", ec.message().c_str());
    return 1;
  }
  std::string library = (exe.parent_path() / kDesktopLibrary).string();
  // Global, as when the libraries were the executable's own: modules GTK and
  // its kin load later resolve against them.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
  void* entry = handle ? dlsym(handle, kDesktopEntry) : nullptr;
  if (!entry) {
    const char* reason = dlerror();
    std::fprintf(stderr, "Orvex could not load its desktop program (%s): %s\n", library.c_str(),
                 reason ? reason : "no entry");
    return 1;
  }
  reinterpret_cast<void (*)()>(entry)();
  return 0;
}

}  // namespace

Role choose_role(const std::vector<std::string>& args, std::vector<std::string>& client_args) {
  client_args.clear();
  if (args.size() >= 2 && (args[1] == "control" || args[1] == "app")) {
    client_args.assign(args.begin() + 2, args.end());
    return args[1] == "control" ? Role::Control : Role::App;
  }
  return Role::Desktop;
}

int main_entry(int argc, char** argv) {
  std::vector<std::string> args = args_from_argv(argc, argv);
  if (auto code = askpass_client_main(args)) return *code;
  std::vector<std::string> client_args;
  switch (choose_role(args, client_args)) {
    case Role::Control:
      return control_cli_main(client_args);
    case Role::App:
      return app_cli_main(client_args);
    case Role::Desktop:
      break;
  }
  platform::keep_freed_heap();
  return run_desktop_library();
}

}  // namespace orvex::app
