// One instance per user over a Unix socket: the hand-over of a later launch,
// a socket left by a crash, a path that is not our socket, and the release
// that lets a new instance take over.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::platform {
namespace {

namespace fs = std::filesystem;

// Launches the listener has been handed, in order.
struct Received {
  std::mutex m;
  std::condition_variable cv;
  std::vector<InstanceLaunch> launches;

  SingleInstance::Handler handler() {
    return [this](InstanceLaunch l) {
      std::lock_guard g(m);
      launches.push_back(std::move(l));
      cv.notify_all();
    };
  }
  bool wait_for(std::size_t n) {
    std::unique_lock g(m);
    return cv.wait_for(g, std::chrono::seconds(10), [&] { return launches.size() >= n; });
  }
};

TEST(SingleInstance, ALaterLaunchIsHandedToTheRunningOne) {
  test::TempDir dir;
  fs::path sock = dir / "orvex.sock";
  auto first = SingleInstance::acquire(sock, {{"orvex"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_NE(first->get(), nullptr);
  struct stat st {};
  ASSERT_EQ(::lstat(sock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u) << "only the owner may connect";
  Received got;
  (*first)->listen(got.handler());

  // Arguments travel as they are, including ones that are not plain ASCII.
  std::vector<std::string> args = {"/usr/bin/orvex", "--share", "a b", "", "caf\xc3\xa9", "\xef\xbf\xbd"};
  auto second = SingleInstance::acquire(sock, {args, "/work/here"});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->get(), nullptr);
  auto third = SingleInstance::acquire(sock, {{"orvex"}, "/"});
  ASSERT_TRUE(third);
  EXPECT_EQ(third->get(), nullptr);
  ASSERT_TRUE(got.wait_for(2));
  EXPECT_EQ(got.launches[0].args, args);
  EXPECT_EQ(got.launches[0].cwd, "/work/here");
  EXPECT_EQ(got.launches[1].args, std::vector<std::string>{"orvex"});

  // Released: the socket is gone and the next launch runs on its own.
  (*first)->release();
  EXPECT_FALSE(fs::exists(sock));
  auto next = SingleInstance::acquire(sock, {{"orvex"}, "/"});
  ASSERT_TRUE(next);
  EXPECT_NE(next->get(), nullptr);
}

TEST(SingleInstance, ASocketNobodyListensOnIsReplaced) {
  test::TempDir dir;
  fs::path sock = dir / "orvex.sock";
  {
    // A socket file left behind by an instance that crashed.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, sock.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
  }
  ASSERT_TRUE(fs::exists(sock));
  auto taken = SingleInstance::acquire(sock, {{"orvex"}, "/"});
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_NE(taken->get(), nullptr);
}

TEST(SingleInstance, APathThatIsNotASocketIsNeverTrusted) {
  test::TempDir dir;
  fs::path sock = dir / "orvex.sock";
  test::write_file(sock, "not a socket");
  auto refused = SingleInstance::acquire(sock, {{"orvex"}, "/"});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("it is not a socket of this user"), std::string::npos) << refused.error();
  EXPECT_EQ(test::read_file(sock), "not a socket");  // left alone
}

TEST(SingleInstance, TheSocketLivesInTheRuntimeFolderOrAPrivateOneOfOurOwn) {
  test::EnvGuard env;
  env.set("XDG_RUNTIME_DIR", "/run/user/1234");
  EXPECT_EQ(instance_socket_path("com.orvex.desktop").value(), fs::path("/run/user/1234/com.orvex.desktop.sock"));

  env.unset("XDG_RUNTIME_DIR");
  auto own = instance_socket_path("com.orvex.test-" + std::to_string(::getpid()));
  ASSERT_TRUE(own) << own.error();
  struct stat st {};
  ASSERT_EQ(::lstat(own->parent_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  // A folder open to others is refused rather than used.
  ::chmod(own->parent_path().c_str(), 0755);
  auto open = instance_socket_path("com.orvex.test-" + std::to_string(::getpid()));
  EXPECT_FALSE(open);
  fs::remove_all(own->parent_path());
}

}  // namespace
}  // namespace orvex::platform
