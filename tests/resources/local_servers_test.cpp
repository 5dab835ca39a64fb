/*
 * Checks the parser for the kernel's socket table on fixed text, then the whole listing against
 * real servers started as child processes. The live tests take a port number, start a program on
 * it and poll until the port shows up, because a child binds its port some time after it is
 * spawned. The rows are then compared with what `ss` reports for the same ports. Comparing before
 * the wait would give results that depend on how fast the child starts.
 */
#include "resources/local_servers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <set>

#include "support/child_process.h"
#include "support/spawned_tree.h"

namespace orvex::resources {
namespace {

TEST(ParseProcNetListeners, LoopbackAndUnspecifiedListenersOnly) {
  const std::string v4 =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1435 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 111 1 0\n"
      "   1: 00000000:1F40 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 112 1 0\n"
      "   2: 0A01A8C0:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 113 1 0\n"
      "   3: 0100007F:1436 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 114 1 0\n"
      "   4: 0200007F:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 115 1 0\n"
      "   5: garbage\n";
  auto listeners = parse_proc_net_listeners(v4, false);
  std::vector<std::pair<int, std::uint64_t>> got;
  for (auto& l : listeners) got.emplace_back(l.port, l.inode);
  // 192.168.1.10 (LAN) and an established connection are left out.
  EXPECT_EQ(got, (std::vector<std::pair<int, std::uint64_t>>{{5173, 111}, {8000, 112}, {80, 115}}));

  // An IPv6 address is four such words, each swapped on its own, so ::1 ends in 01000000. The last
  // row is a link-local fe80 address and must be dropped.
  const std::string v6 =
      "  sl  local_address                         remote_address                        st\n"
      "   0: 00000000000000000000000001000000:1435 00000000000000000000000000000000:0000 0A 0:0 0:0 0 0 0 221 1\n"
      "   1: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A 0:0 0:0 0 0 0 222 1\n"
      "   2: 000080FE00000000FF005450B6AD1DFE:1F91 00000000000000000000000000000000:0000 0A 0:0 0:0 0 0 0 223 1\n";
  got.clear();
  for (auto& l : parse_proc_net_listeners(v6, true)) got.emplace_back(l.port, l.inode);
  EXPECT_EQ(got, (std::vector<std::pair<int, std::uint64_t>>{{5173, 221}, {8080, 222}}));
}

// The zeroed sin_port makes the kernel choose a port, and getsockname reads the choice back. The
// socket is closed before returning, so the number is not reserved and the caller's program has to
// bind it itself.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Builds the whole listing again on each call, which lets wait_for poll it.
bool listed(int port) {
  for (const auto& row : browser_local_servers())
    if (row.port == port) return true;
  return false;
}

// The rows `ss -ltnpH` gives for the ports asked about, by the same rules.
std::set<std::pair<int, std::string>> ss_rows(const std::set<int>& ports) {
  auto ss = test::run_child({"/usr/bin/ss", "-ltnpH"});
  std::set<std::pair<int, std::string>> out;
  // The greedy address group runs to the last colon before the port, so "[::1]:5173" splits into
  // "[::1]" and "5173". The third group is the first program name. A line without a users part
  // does not match and is skipped.
  std::regex line(R"(LISTEN\s+\d+\s+\d+\s+(\S+):(\d+)\s+\S+\s+users:\(\(\"([^\"]+)\")");
  std::istringstream in(ss.out);
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    int port = std::stoi(m[2]);
    std::string address = m[1];
    // rfind with position 0 is a prefix test. The set then folds a program listening on both
    // loopback addresses into one pair.
    bool served = address == "0.0.0.0" || address.rfind("127.", 0) == 0 || address == "[::]" || address == "[::1]" ||
                  address == "*";
    if (served && ports.count(port)) out.emplace(port, m[3]);
  }
  return out;
}

TEST(BrowserLocalServers, RealDevServersOnLoopback) {
  const int node_port = free_port();
  const int python_port = free_port();
  // A development server on both loopback addresses, one on every address,
  // and a program that is no server.
  test::SpawnedTree node("exec node -e \"const h=require('http');for(const a of ['127.0.0.1','::1'])"
                         "h.createServer((q,s)=>s.end('ok')).listen(" + std::to_string(node_port) + ",a)\"");
  test::SpawnedTree python("exec python3 -m http.server --bind 0.0.0.0 " + std::to_string(python_port) +
                           " >/dev/null 2>&1");
  const int other_port = free_port();
  test::SpawnedTree other("exec perl -MIO::Socket::INET -e '$s=IO::Socket::INET->new(LocalAddr=>\"127.0.0.1\","
                          "LocalPort=>" + std::to_string(other_port) + ",Listen=>1,ReuseAddr=>1) or die; sleep 300'");
  ASSERT_TRUE(test::wait_for([&] { return listed(node_port) && listed(python_port); }, 20));
  // This program is expected to be missing from our listing, so only `ss` can tell when it is up.
  // Without this wait its absence would prove nothing.
  ASSERT_TRUE(test::wait_for([&] { return !ss_rows({other_port}).empty(); }, 20));

  std::set<std::pair<int, std::string>> ours;
  // Counted apart from the set, which would hide a second row for the same port and name.
  int node_rows = 0;
  for (const auto& row : browser_local_servers()) {
    if (row.port == node_port) ++node_rows;
    if (row.port == node_port || row.port == python_port || row.port == other_port) ours.emplace(row.port, row.name);
  }
  EXPECT_EQ(node_rows, 1) << "127.0.0.1 and ::1 give one row";
  EXPECT_EQ(ours, (std::set<std::pair<int, std::string>>{{node_port, "node"}, {python_port, "python3"}}));
  // other_port is left out of the question because `ss` does list that program.
  auto expected = ss_rows({node_port, python_port});
  EXPECT_EQ(ours, expected);

  auto rows = browser_local_servers();
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.port < b.port; }));
  for (const auto& row : rows) EXPECT_GE(row.port, 1024);
}

TEST(BrowserLocalServers, PortsBelow1024AreNeverListed) {
  if (::geteuid() != 0) GTEST_SKIP() << "binding a port below 1024 needs root";
  // The wait on `ss` proves that the server is listening before its absence is checked.
  test::SpawnedTree python("exec python3 -m http.server --bind 127.0.0.1 1009 >/dev/null 2>&1");
  ASSERT_TRUE(test::wait_for([&] { return !ss_rows({1009}).empty(); }, 20));
  EXPECT_FALSE(listed(1009));
}

}  // namespace
}  // namespace orvex::resources
