/*
 * Reads system figures from /proc, /sys and the interface list. For CPU, network, memory and
 * kernel memory, a thin reader fetches the text and a separate parser turns it into numbers, so
 * the parsers also work on text from elsewhere. A source file that cannot be read gives nullopt.
 * wake_info_cards instead merges the system's interface entries into one record per card and keeps
 * the cards whose record is complete.
 */
#include "platform/system_counters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

namespace orvex::platform {

namespace {

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The kB value of a /proc/meminfo line, in bytes.
std::optional<std::uint64_t> meminfo_bytes(std::string_view meminfo, std::string_view key) {
  std::istringstream in{std::string(meminfo)};
  std::string name;
  std::uint64_t kb = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    if (!(fields >> name >> kb)) continue;
    // The field has to be the key plus one colon, so a longer name that begins with the key does
    // not match. "MemTotal: 2048 kB" gives 2048 * 1024 = 2097152 bytes.
    if (name.size() == key.size() + 1 && name.back() == ':' && name.compare(0, key.size(), key) == 0) return kb * 1024;
  }
  return std::nullopt;
}

bool counts_for_network(const std::string& name) {
  const std::string base = "/sys/class/net/" + name;
  // An interface backed by a device has this entry in sysfs; bridges and the loopback have none,
  // and adding a bridge to its ports could count the same traffic twice.
  if (!std::filesystem::exists(base + "/device")) return false;
  auto flags = read_text(base + "/flags");
  if (!flags) return false;
  // The file holds hexadecimal text such as 0x1003: bit 0x1 (up) is set and bit 0x8 (loopback) is
  // not, so that interface counts.
  unsigned long value = std::strtoul(flags->c_str(), nullptr, 16);
  return (value & IFF_UP) && !(value & IFF_LOOPBACK);
}

}  // namespace

std::optional<CpuTimes> parse_cpu_times(std::string_view proc_stat) {
  std::istringstream in{std::string(proc_stat)};
  std::string label;
  // The line summed over all processors has the plain label; "cpu0" is refused.
  if (!(in >> label) || label != "cpu") return std::nullopt;
  CpuTimes t;
  std::uint64_t value = 0;
  // user nice system idle iowait irq softirq steal (guest time is inside user)
  for (int i = 0; i < 8 && in >> value; ++i) {
    t.total += value;
    // Idle and iowait both count as idle: "cpu 100 0 50 800 50 0 0 0" gives a total of 1000 and
    // 850 idle. The counters run since boot, so a current load needs the difference of two
    // readings.
    if (i == 3 || i == 4) t.idle += value;
  }
  if (t.total == 0) return std::nullopt;
  return t;
}

std::optional<CpuTimes> system_cpu_times() {
  auto text = read_text("/proc/stat");
  return text ? parse_cpu_times(*text) : std::nullopt;
}

std::optional<NetworkTotals> parse_network_totals(std::string_view proc_net_dev, bool (*counts)(const std::string&)) {
  std::istringstream in{std::string(proc_net_dev)};
  std::string line;
  NetworkTotals totals;
  bool any_line = false;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;  // the two heading lines
    any_line = true;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    if (!counts(name)) continue;
    std::istringstream fields(line.substr(colon + 1));
    // The first value after the colon is bytes received, the ninth bytes sent; a line with fewer
    // than nine numbers adds nothing.
    std::uint64_t v[9] = {};
    for (auto& f : v) fields >> f;
    if (!fields) continue;
    totals.received = saturating_add(totals.received, v[0]);
    totals.sent = saturating_add(totals.sent, v[8]);
  }
  if (!any_line && proc_net_dev.empty()) return std::nullopt;
  return totals;
}

std::optional<NetworkTotals> network_byte_totals() {
  auto text = read_text("/proc/net/dev");
  return text ? parse_network_totals(*text, counts_for_network) : std::nullopt;
}

std::optional<MemoryTotals> parse_memory_totals(std::string_view meminfo) {
  auto total = meminfo_bytes(meminfo, "MemTotal");
  auto available = meminfo_bytes(meminfo, "MemAvailable");
  if (!total || !available) return std::nullopt;
  // The values are unsigned, so an available figure above the total would wrap to a huge use
  // without the check. 1000 in total with 400 available gives 600 used.
  return MemoryTotals{*total > *available ? *total - *available : 0, *total};
}

std::optional<MemoryTotals> memory_totals() {
  auto text = read_text("/proc/meminfo");
  return text ? parse_memory_totals(*text) : std::nullopt;
}

std::optional<KernelMemory> parse_kernel_memory(std::string_view meminfo, std::string_view file_nr) {
  auto reclaimable = meminfo_bytes(meminfo, "SReclaimable");
  auto unreclaimable = meminfo_bytes(meminfo, "SUnreclaim");
  auto stack = meminfo_bytes(meminfo, "KernelStack");
  auto tables = meminfo_bytes(meminfo, "PageTables");
  std::istringstream in{std::string(file_nr)};
  std::uint64_t handles = 0;
  // Of file-nr only the first number, the allocated file handles, is read. One missing value fails
  // the whole.
  if (!reclaimable || !unreclaimable || !stack || !tables || !(in >> handles)) return std::nullopt;
  return KernelMemory{*reclaimable, *unreclaimable + *stack + *tables, handles};
}

std::optional<KernelMemory> kernel_memory_detail() {
  auto meminfo = read_text("/proc/meminfo");
  auto file_nr = read_text("/proc/sys/fs/file-nr");
  if (!meminfo || !file_nr) return std::nullopt;
  return parse_kernel_memory(*meminfo, *file_nr);
}

std::optional<std::uint64_t> uptime_seconds() {
  auto text = read_text("/proc/uptime");
  if (!text) return std::nullopt;
  // "4521.87 9000.10" ends at the first point and gives 4521; the fraction is dropped, not
  // rounded.
  std::size_t end = text->find_first_of(". ");
  std::uint64_t seconds = 0;
  auto [ptr, ec] = std::from_chars(text->data(), text->data() + (end == std::string::npos ? text->size() : end), seconds);
  if (ec != std::errc()) return std::nullopt;
  return seconds;
}

std::string ipv4_broadcast(std::uint32_t address, unsigned prefix) {
  // `address` is in host byte order. Prefix 20 gives host bits 0xFFFFFFFF >> 20 = 0xFFF, which are
  // all set in the result. A shift by 32 or more would be undefined, so from there on the address
  // itself comes back.
  const std::uint32_t host = prefix >= 32 ? 0 : (prefix == 0 ? 0xFFFFFFFFu : (0xFFFFFFFFu >> prefix));
  const std::uint32_t b = prefix == 0 ? 0xFFFFFFFFu : (address | host);
  return std::to_string(b >> 24) + "." + std::to_string((b >> 16) & 255) + "." + std::to_string((b >> 8) & 255) + "." +
         std::to_string(b & 255);
}

std::vector<WakeInfoCard> wake_info_cards() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  struct Card {
    std::string mac;
    std::optional<std::string> broadcast;
    bool up = false;
  };
  // getifaddrs gives an entry per address, so one card's data arrives over several rounds and is
  // gathered by name. The map sorts by name; `order` keeps the system's sequence.
  std::vector<std::string> order;
  std::map<std::string, Card> cards;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name || !a->ifa_addr) continue;
    const std::string name = a->ifa_name;
    if (!cards.contains(name)) order.push_back(name);
    Card& card = cards[name];
    if (a->ifa_addr->sa_family == AF_PACKET) {
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
      card.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK);
      if (ll->sll_hatype == ARPHRD_ETHER && ll->sll_halen == 6) {
        char text[18];
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", ll->sll_addr[0], ll->sll_addr[1],
                      ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
        card.mac = text;
      }
    } else if (a->ifa_addr->sa_family == AF_INET && !card.broadcast && a->ifa_netmask) {
      const std::uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
      // The broadcast stays unset here, so a later address of the same card can still fill it;
      // otherwise the first one wins.
      if ((address >> 16) == ((169u << 8) | 254u)) continue;  // link-local
      const std::uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
      // The number of set bits equals the prefix length, as the ones in a netmask are contiguous:
      // 0xFFFFFF00 gives 24.
      card.broadcast = ipv4_broadcast(address, static_cast<unsigned>(__builtin_popcount(mask)));
    }
  }
  freeifaddrs(list);
  std::vector<WakeInfoCard> out;
  for (const std::string& name : order) {
    const Card& card = cards[name];
    if (!card.up || card.mac.empty() || !card.broadcast) continue;
    const bool wifi = std::filesystem::exists("/sys/class/net/" + name + "/wireless");
    out.push_back({name, card.mac, *card.broadcast, wifi});
  }
  return out;
}

}  // namespace orvex::platform
