#include "browser_view/page_processes.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "browser_view/page_process_message.h"
#include "platform/process_snapshot.h"

namespace orvex::browser_view {

std::filesystem::path web_extension_folder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  std::filesystem::path folder = exe.parent_path() / kWebExtensionFolder;
  if (!std::filesystem::is_regular_file(folder / kPageProcessExtension, ec)) return {};
  return folder;
}

bool accept_page_process(BrowserTabs& tabs, std::uint32_t tab, std::uint32_t pid) {
  auto stat = platform::read_proc_stat(pid);
  if (!stat || stat->parent_pid != static_cast<std::uint32_t>(::getpid())) return false;
  auto identity = platform::process_identity(pid);
  if (!identity) return false;
  std::lock_guard lock(tabs.mutex);
  tabs.page_processes[tab] = {pid, *identity};
  return true;
}

void forget_page_process(BrowserTabs& tabs, std::uint32_t tab) {
  std::lock_guard lock(tabs.mutex);
  tabs.page_processes.erase(tab);
}

std::vector<std::uint32_t> live_page_processes(BrowserTabs& tabs) {
  std::vector<PageProcess> reported;
  {
    std::lock_guard lock(tabs.mutex);
    for (const auto& [tab, process] : tabs.page_processes) reported.push_back(process);
  }
  std::vector<std::uint32_t> out;
  for (const auto& process : reported)
    if (std::find(out.begin(), out.end(), process.pid) == out.end() &&
        platform::process_identity(process.pid) == process.identity)
      out.push_back(process.pid);
  return out;
}

}  // namespace orvex::browser_view
