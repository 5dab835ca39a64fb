// The development servers running on this machine, for the browser's
// address suggestions: TCP listeners on loopback or the unspecified address
// (from /proc/net/tcp and tcp6), owned through their socket inodes by a
// program known to serve pages during development.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/browser_records.h"

namespace orvex::resources {

// One listening socket of /proc/net/tcp{,6}.
struct TcpListener {
  std::uint16_t port = 0;
  std::uint64_t inode = 0;
};

// The listeners of one /proc/net table bound to 0.0.0.0, 127.0.0.0/8, :: or
// ::1, in table order; lines of another form are skipped.
std::vector<TcpListener> parse_proc_net_listeners(std::string_view table, bool ipv6);

// Rows sorted by port, one per port (an IPv4 row before an IPv6 one); never
// fails: what cannot be read only removes rows.
std::vector<records::LocalServer> browser_local_servers(const std::string& proc_root = "/proc");

}  // namespace orvex::resources
