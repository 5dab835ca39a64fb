#include "resources/local_servers.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "commands/command.h"
#include "common/atomic_file.h"
#include "mobile_access/listing_filters.h"
#include "platform/process_snapshot.h"

namespace orvex::resources {

namespace {

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

template <class T>
bool parse_hex(std::string_view text, T& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

// The kernel prints each 32-bit word of an address as the native value of
// its network-order bytes; copying the word back gives those bytes.
bool address_bytes(std::string_view hex, unsigned char* out, std::size_t words) {
  if (hex.size() != words * 8) return false;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint32_t word = 0;
    if (!parse_hex(hex.substr(w * 8, 8), word)) return false;
    std::memcpy(out + w * 4, &word, 4);
  }
  return true;
}

bool served_address(std::string_view hex, bool ipv6) {
  if (!ipv6) {
    unsigned char b[4];
    if (!address_bytes(hex, b, 1)) return false;
    return (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) || b[0] == 127;
  }
  unsigned char b[16];
  if (!address_bytes(hex, b, 4)) return false;
  for (int i = 0; i < 15; ++i)
    if (b[i] != 0) return false;
  return b[15] == 0 || b[15] == 1;
}

// Socket inode → owning pid, for the inodes asked about only.
std::unordered_map<std::uint64_t, std::uint32_t> socket_owners(const std::string& proc_root,
                                                               const std::vector<std::uint32_t>& pids,
                                                               std::unordered_set<std::uint64_t> wanted) {
  std::unordered_map<std::uint64_t, std::uint32_t> owners;
  for (auto pid : pids) {
    if (wanted.empty()) break;
    std::string folder = proc_root + "/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    while (auto* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      char target[64];
      ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target - 1);
      if (n <= 8) continue;
      std::string_view link(target, static_cast<std::size_t>(n));
      if (link.substr(0, 8) != "socket:[" || link.back() != ']') continue;
      std::uint64_t inode = 0;
      auto digits = link.substr(8, link.size() - 9);
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
      if (ec != std::errc() || end != digits.data() + digits.size()) continue;
      if (wanted.erase(inode)) owners.emplace(inode, pid);
    }
    ::closedir(dir);
  }
  return owners;
}

}  // namespace

std::vector<TcpListener> parse_proc_net_listeners(std::string_view table, bool ipv6) {
  std::vector<TcpListener> out;
  std::size_t start = 0;
  while (start < table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    auto fields = fields_of(table.substr(start, end - start));
    start = end + 1;
    if (fields.size() < 10 || fields[3] != "0A") continue;
    auto colon = fields[1].find(':');
    if (colon == std::string_view::npos || !served_address(fields[1].substr(0, colon), ipv6)) continue;
    std::uint16_t port = 0;
    std::uint64_t inode = 0;
    if (!parse_hex(fields[1].substr(colon + 1), port)) continue;
    auto [e, ec] = std::from_chars(fields[9].data(), fields[9].data() + fields[9].size(), inode);
    if (ec != std::errc() || inode == 0) continue;
    out.push_back({port, inode});
  }
  return out;
}

std::vector<records::LocalServer> browser_local_servers(const std::string& proc_root) {
  auto snapshot = platform::process_snapshot_list();
  if (!snapshot.ok()) return {};
  std::unordered_map<std::uint32_t, std::string> names;
  std::vector<std::uint32_t> pids;
  for (auto& entry : *snapshot) {
    pids.push_back(entry.pid);
    names.emplace(entry.pid, std::move(entry.name));
  }
  std::vector<TcpListener> listeners;
  for (bool ipv6 : {false, true}) {
    auto text = read_file_if_exists(proc_root + (ipv6 ? "/net/tcp6" : "/net/tcp"));
    if (!text.ok() || !*text) continue;
    for (auto& l : parse_proc_net_listeners(**text, ipv6))
      if (l.port >= 1024) listeners.push_back(l);
  }
  std::unordered_set<std::uint64_t> wanted;
  for (const auto& l : listeners) wanted.insert(l.inode);
  auto owners = socket_owners(proc_root, pids, std::move(wanted));

  std::vector<records::LocalServer> rows;
  for (const auto& l : listeners) {
    auto owner = owners.find(l.inode);
    if (owner == owners.end()) continue;
    if (auto entry = mobile_access::local_dev_server_entry(names, {l.port, owner->second}))
      rows.push_back({entry->port, std::move(entry->name)});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.port < b.port; });
  rows.erase(std::unique(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.port == b.port; }),
             rows.end());
  return rows;
}

namespace {

using namespace orvex::commands;

// Reading /proc is blocking work: it waits on the blocking pool.
ORVEX_COMMAND(browser_local_servers, async, params(),
              []() -> asio::awaitable<Result<std::vector<records::LocalServer>>> {
                co_return co_await background_work::run_blocking_work([] { return browser_local_servers(); });
              });

}  // namespace
}  // namespace orvex::resources
