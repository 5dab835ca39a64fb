// The computer's own counters for the phone's status card (processor and
// network totals, memory, uptime) and the network cards that can wake it,
// read from /proc, /sys and the interface list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::platform {

// Jiffies since start-up: idle (idle + iowait) and total (every state).
struct CpuTimes {
  std::uint64_t idle = 0;
  std::uint64_t total = 0;
};
std::optional<CpuTimes> system_cpu_times();
std::optional<CpuTimes> parse_cpu_times(std::string_view proc_stat);

struct NetworkTotals {
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
};
// Over the interfaces that are up, not loopback and backed by a device;
// each sum stops at the largest value instead of wrapping.
std::optional<NetworkTotals> network_byte_totals();
// The sums of /proc/net/dev's rows whose interface `counts`.
std::optional<NetworkTotals> parse_network_totals(std::string_view proc_net_dev, bool (*counts)(const std::string& name));

struct MemoryTotals {
  std::uint64_t used = 0;  // MemTotal − MemAvailable
  std::uint64_t total = 0;
};
struct KernelMemory {
  std::uint64_t paged = 0;     // SReclaimable
  std::uint64_t nonpaged = 0;  // SUnreclaim + KernelStack + PageTables
  std::uint64_t handles = 0;   // open files, /proc/sys/fs/file-nr
};
std::optional<MemoryTotals> memory_totals();
std::optional<MemoryTotals> parse_memory_totals(std::string_view meminfo);
std::optional<KernelMemory> kernel_memory_detail();
std::optional<KernelMemory> parse_kernel_memory(std::string_view meminfo, std::string_view file_nr);

// Whole seconds since start-up.
std::optional<std::uint64_t> uptime_seconds();

struct WakeInfoCard {
  std::string name;
  std::string mac;        // "AA:BB:CC:DD:EE:FF"
  std::string broadcast;  // "192.168.1.255"
  bool wifi = false;
};
// Cards that are up, Ethernet or Wi-Fi, with a 6-byte address and an IPv4
// address outside 169.254.0.0/16, in the system's order.
std::vector<WakeInfoCard> wake_info_cards();
// The directed broadcast of an address (host byte order) with its prefix.
std::string ipv4_broadcast(std::uint32_t address, unsigned prefix);

}  // namespace orvex::platform
