// DNS rebinding: a name that resolves to a public address, and to 127.0.0.1
// when asked again, is fetched from the address the guard vetted. The test
// runs in a child process inside network and mount namespaces of its own: a
// public-range address on its loopback device for the page server, a small
// DNS responder on 127.0.0.1:53 and a resolv.conf pointing at it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "link_preview/link_preview.h"

namespace orvex::link_preview {
namespace {

constexpr const char* kPublic = "93.184.216.34";
constexpr const char* kName = "pages.rebind.test";
constexpr int kSkip = 77;

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// Enters fresh user, mount and network namespaces with root inside, the
// loopback device up and the public address on it, and this resolv.conf.
bool enter_namespaces(const std::string& resolv) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) return false;
  write_file("/proc/self/setgroups", "deny");
  if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")) return false;
  if (!write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return false;
  const std::string up = std::string("ip link set lo up && ip addr add ") + kPublic + "/32 dev lo 2>/dev/null";
  return std::system(up.c_str()) == 0;
}

// Answers A questions for every name: the public address the first time,
// 127.0.0.1 afterwards; other questions get no answer.
class RebindingResolver {
 public:
  bool start() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return false;
    thread_ = std::thread([this] { serve(); });
    return true;
  }
  void stop() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  int a_questions() const { return a_questions_; }

 private:
  void serve() {
    unsigned char q[512];
    for (;;) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fd_, q, sizeof q, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 12) return;
      std::size_t end = 12;
      while (end < static_cast<std::size_t>(n) && q[end] != 0) end += q[end] + 1;
      if (end + 5 > static_cast<std::size_t>(n)) continue;
      end += 5;  // the root label, the type and the class
      const bool a = q[end - 4] == 0 && q[end - 3] == 1;
      std::string r(reinterpret_cast<char*>(q), end);
      r[2] = static_cast<char>(0x81);
      r[3] = static_cast<char>(0x80);
      r[6] = 0, r[7] = a ? 1 : 0;  // answers
      r[8] = r[9] = r[10] = r[11] = 0;
      if (a) {
        const char* address = a_questions_++ == 0 ? kPublic : "127.0.0.1";
        in_addr ip{};
        inet_pton(AF_INET, address, &ip);
        const unsigned char answer[] = {0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 0, 0, 4};
        r.append(reinterpret_cast<const char*>(answer), sizeof answer);
        r.append(reinterpret_cast<const char*>(&ip), 4);
      }
      sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }
  int fd_ = -1;
  std::thread thread_;
  std::atomic<int> a_questions_{0};
};

// Runs in the child: every failed check is one line on `out`.
void check_rebinding(FILE* out) {
  RebindingResolver dns;
  if (!dns.start()) {
    std::fprintf(out, "the DNS responder could not start\n");
    return;
  }
  httplib::Server page;
  httplib::Server loopback;
  std::atomic<int> loopback_hits{0};
  page.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("<title>Public page</title>", "text/html"); });
  loopback.Get("/", [&](const httplib::Request&, httplib::Response& res) {
    ++loopback_hits;
    res.set_content("<title>Loopback page</title>", "text/html");
  });
  const int port = page.bind_to_any_port(kPublic);
  if (port <= 0 || !loopback.bind_to_port("127.0.0.1", port)) {
    std::fprintf(out, "the page servers could not bind\n");
    dns.stop();
    return;
  }
  std::thread a([&] { page.listen_after_bind(); });
  std::thread b([&] { loopback.listen_after_bind(); });
  while (!page.is_running() || !loopback.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const std::string url = std::string("http://") + kName + ":" + std::to_string(port) + "/";
  auto got = link_preview_fetch(url, false);
  if (!got.ok()) std::fprintf(out, "fetch failed: %s\n", got.error().c_str());
  else if (got->title != "Public page") std::fprintf(out, "fetched title: %s\n", got->title ? got->title->c_str() : "(none)");
  if (loopback_hits != 0) std::fprintf(out, "the loopback server was reached %d times\n", loopback_hits.load());
  if (dns.a_questions() < 1) std::fprintf(out, "the name was never resolved\n");
  // The name now resolves to the loopback address: the guard refuses it.
  auto again = link_preview_check_target(url);
  if (again.ok() || again.error() != kPrivateRefused)
    std::fprintf(out, "second resolution: %s\n", again.ok() ? again->c_str() : again.error().c_str());

  page.stop();
  loopback.stop();
  a.join();
  b.join();
  dns.stop();
}

TEST(LinkPreviewRebinding, FetchesFromTheVettedAddressOnly) {
  const auto dir = std::filesystem::temp_directory_path() / ("orvex-rebind-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string resolv = (dir / "resolv.conf").string();
  ASSERT_TRUE(write_file(resolv, "nameserver 127.0.0.1\noptions timeout:2 attempts:2\n"));
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    if (!enter_namespaces(resolv)) _exit(kSkip);
    FILE* out = fdopen(pipe_fds[1], "w");
    check_rebinding(out);
    std::fclose(out);
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::filesystem::remove_all(dir);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kSkip) GTEST_SKIP() << "this system gives no network namespaces to tests";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace orvex::link_preview
