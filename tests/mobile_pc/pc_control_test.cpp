// The phone's computer controls: the freshness guard and the method table
// through the handler, power actions over the real phone link against
// logind's stand-in on a private system bus, the status card's counters, the
// phone's own status, and the desktop's windows under a private X server.
#include "mobile_pc/mobile_pc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/clock.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_access/invitations.h"
#include "mobile_access/mobile_access.h"
#include "mobile_events/mobile_events.h"
#include "mobile_pc/idle_hibernate.h"
#include "mobile_pc/mobile_pc_extra.h"
#include "framework/events.h"
#include "framework/state.h"
#include "support/command_invoke.h"
#include "mobile_pc/pc_control_state.h"
#include "platform/desktop_windows.h"
#include "platform/process_snapshot.h"
#include "platform/session_power.h"
#include "platform/system_counters.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/phone_link.h"
#include "support/private_bus.h"
#include "support/secret_service_session.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::mobile_pc {
namespace {

using mobile_access::MobileAccessHost;
using mobile_link::test::Phone;

json::Value parse(const std::string& text) { return json::parse(text).value(); }
std::string text(const json::Value& v) { return json::to_text(v); }

// One computer as the phone sees it, with its settings in a folder of its own. The folder is
// declared before the host because make() already uses it while the host is being initialised.
struct Desktop {
  test::TempDir dir;
  MobileAccessHost host = make();
  MobileAccessHost make() {
    mobile_access::MobileAccessOptions options;
    options.settings_path = dir / "mobile-access.json";
    // Port 0 lets the system pick a free port, so tests can run side by side; a test that connects
    // reads the real port from the endpoint.
    options.port = 0;
    // A fixed address list keeps the host independent of the machine's real network cards.
    options.interfaces = [] { return std::vector<std::string>{"192.168.1.20"}; };
    return MobileAccessHost::load(std::move(options)).value();
  }
  // "ok {json}" or "err {text}".
  std::string call(const std::string& method, const std::string& params) {
    // Each call comes from the same peer, 64 times "c". Tests that look for a phone's stored
    // report use that id as the key.
    auto r = mobile_pc_handle_request(host, std::string(64, 'c'), method, parse(params));
    return r.ok() ? "ok " + text(*r) : "err " + r.error();
  }
};

// What a camera query answers here: the desktop's switch as read, or its
// absence.
std::string camera_read_answer() {
  // Reads the switch on the machine at hand, so the expected answer follows whatever this desktop
  // has, including an error.
  auto allowed = camera_access_read();
  return allowed.ok() ? std::string("ok {\"allowed\":") + (*allowed ? "true" : "false") + "}" : "err " + allowed.error();
}

// Both texts carry the "err " that Desktop::call puts in front. Tests that see the bare error cut
// these four characters off with substr(4).
const std::string kNoTime = "err This command has no time; update Orvex on the phone";
const std::string kTooOld = "err This command is too old, so it wasn't run. Try again.";

TEST(PcControl, TheGuardRunsBeforeTheActionAndOnlyWhereTheTableSaysSo) {
  Desktop d;
  // Read once, so that all offsets in the table count from the same moment.
  const std::uint64_t now = unix_now_ms();
  auto at = [&](std::int64_t offset) { return std::to_string(static_cast<std::int64_t>(now) + offset); };
  // The offsets leave room for the time the test itself takes. A command 59 s old has one second
  // left before the 60 s limit, and one 61 s ahead stays too far ahead for the first second. One
  // 60,002 ms old can only get older, so it needs no such room.
  struct Case {
    std::string method, params, want;
  } cases[] = {
      // "Lock" passes a fresh guard and is then refused: the guard's verdict shows.
      // (The exact limits are held by the next test, at a fixed time.)
      {"pc.power", R"({"action":"Lock","sentAt":)" + at(-59'000) + "}", "err Unsupported action"},
      {"pc.power", R"({"action":"Lock","sentAt":)" + at(59'000) + "}", "err Unsupported action"},
      {"pc.power", R"({"sentAt":)" + at(0) + "}", "err Unsupported action"},
      {"pc.power", R"({"action":"Lock","sentAt":)" + at(-60'002) + "}", kTooOld},
      {"pc.power", R"({"action":"Lock","sentAt":)" + at(61'000) + "}", kTooOld},
      {"pc.power", R"({"action":"lock","sentAt":1.7E12})", kNoTime},
      {"pc.power", R"({"action":"lock","sentAt":-5})", kNoTime},
      {"pc.power", R"({"action":"lock","sentAt":"123"})", kNoTime},
      {"pc.power", R"({"action":"lock","sentAt":null})", kNoTime},
      {"pc.power", R"({"action":"lock"})", kNoTime},
      {"pc.app", R"({"pid":4,"identity":"4:1","action":"end"})", kNoTime},
      {"pc.files.offer", R"({"path":"/etc/hostname"})", kNoTime},
      {"pc.shortcut", R"({"id":"orvex","action":"open"})", kNoTime},
      // "pc.app" checks its target after the guard.
      {"pc.app", R"({"pid":4,"identity":"4:1","sentAt":)" + at(0) + "}", "err That's part of Windows"},
      {"pc.app", R"({"pid":4294967296,"identity":"x","sentAt":)" + at(0) + "}", "err Missing app"},
      {"pc.app", R"({"pid":"77","identity":"x","sentAt":)" + at(0) + "}", "err Missing app"},
      {"pc.app", R"({"pid":77,"sentAt":)" + at(0) + "}", "err Missing app"},
      // if-key methods: a query without the keys needs no time.
      {"pc.dim", R"({})", "err Computer controls unavailable"},  // no application in this test
      {"pc.dim", R"({"level":null})", "err Computer controls unavailable"},
      {"pc.dim", R"({"level":40})", kNoTime},
      {"pc.audio", R"({"output":"x"})", kNoTime},
      {"pc.audio", R"({"output":"x","volume":0.5,"sentAt":)" + at(-70'000) + "}", kTooOld},
      {"pc.media", R"({"action":"next"})", kNoTime},
      {"pc.camera", R"({"allowed":true})", kNoTime},
      {"pc.camera", R"({})", camera_read_answer()},
      {"pc.bluetooth", R"({"on":true})", kNoTime},
      {"pc.minimal", R"({"on":true})", kNoTime},
      {"pc.idleHibernate", R"({"armed":true})", kNoTime},
      {"pc.Apps", R"({})", "err Unsupported mobile operation"},
      {"pc.power ", R"({})", "err Unsupported mobile operation"},
  };
  // A time that is a float, negative, text or null counts as no time at all, not as an old one.
  // The pid 4294967296 is 2^32, one past the largest 32-bit value, and is refused like a pid sent
  // as text. Method names must match exactly: a capital letter or a trailing space makes them
  // unknown.
  for (const Case& c : cases) EXPECT_EQ(d.call(c.method, c.params), c.want) << c.method << " " << c.params;
  EXPECT_TRUE(mobile_pc_is_pc_method("pc.files.list"));
  EXPECT_FALSE(mobile_pc_is_pc_method("pc.Apps"));
  EXPECT_FALSE(mobile_pc_is_pc_method("share.upload"));
}

TEST(PcControl, TheGuardsBoundariesAreExact) {
  // The current time is passed in, so the limits can be tested to the millisecond. 1,000,000 plus
  // or minus 60,000 is still accepted, and one millisecond further on either side is refused.
  const json::Value at_limit = parse(R"({"sentAt":1000000})");
  EXPECT_TRUE(mobile_pc_check_sent_at(at_limit, 1'060'000).ok());
  EXPECT_TRUE(mobile_pc_check_sent_at(at_limit, 940'000).ok());
  EXPECT_EQ(mobile_pc_check_sent_at(at_limit, 1'060'001).error(), kTooOld.substr(4));
  EXPECT_EQ(mobile_pc_check_sent_at(at_limit, 939'999).error(), kTooOld.substr(4));
}

TEST(PcControl, StatusCountersReadTheKernelsTexts) {
  // Idle time is the idle and the I/O wait columns together: 800 + 20 = 820. The total is the sum
  // of the columns, 100 + 5 + 50 + 800 + 20 + 3 + 2 + 1 = 981. The line of the single core "cpu0"
  // must not be added.
  auto cpu = platform::parse_cpu_times("cpu  100 5 50 800 20 3 2 1 0 0\ncpu0 1 2 3 4\n");
  ASSERT_TRUE(cpu);
  EXPECT_EQ(cpu->idle, 820u);
  EXPECT_EQ(cpu->total, 981u);
  // Without the summary line there is no reading, which is different from a reading of zero.
  EXPECT_FALSE(platform::parse_cpu_times("intr 5\n"));

  const std::string dev =
      "Inter-|   Receive                            |  Transmit\n"
      " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets\n"
      "    lo: 9000 1 0 0 0 0 0 0 9000 1 0 0 0 0 0 0\n"
      "  eth0: 1000 1 0 0 0 0 0 0 2000 1 0 0 0 0 0 0\n"
      " wlan0: 18446744073709551615 1 0 0 0 0 0 0 5 1 0 0 0 0 0 0\n";
  // The callback picks the cards that count, so the 9000 bytes of "lo" are in neither sum. Sent is
  // 2000 + 5 = 2005. Received would be 1000 more than 64 bits can hold and stays at the maximum;
  // wrapping round would give 999.
  auto totals = platform::parse_network_totals(dev, [](const std::string& name) { return name != "lo"; });
  ASSERT_TRUE(totals);
  EXPECT_EQ(totals->received, 18446744073709551615ull) << "stops at the largest value";
  EXPECT_EQ(totals->sent, 2005u);

  const std::string meminfo =
      "MemTotal:       16000 kB\nMemFree:  1 kB\nMemAvailable:    6000 kB\nSReclaimable: 300 kB\n"
      "SUnreclaim: 200 kB\nKernelStack: 20 kB\nPageTables: 30 kB\n";
  auto memory = platform::parse_memory_totals(meminfo);
  ASSERT_TRUE(memory);
  // Used memory is the total less what is available, 16000 - 6000 = 10000 kB. MemFree is 1 kB here
  // so that a mix-up of the two would show.
  EXPECT_EQ(memory->used, 10000u * 1024);
  EXPECT_EQ(memory->total, 16000u * 1024);
  // The paged part is the reclaimable slab, 300 kB. The nonpaged part adds the unreclaimable slab,
  // the kernel stacks and the page tables: 200 + 20 + 30 = 250 kB. The handle count is the first
  // number of the second text.
  auto kernel = platform::parse_kernel_memory(meminfo, "4128\t0\t9223372036854775807\n");
  ASSERT_TRUE(kernel);
  EXPECT_EQ(kernel->paged, 300u * 1024);
  EXPECT_EQ(kernel->nonpaged, 250u * 1024);
  EXPECT_EQ(kernel->handles, 4128u);

  // The address is a number with its first octet in the highest byte, so 0xC0A80114 is
  // 192.168.1.20.
  struct Case {
    std::uint32_t address;
    unsigned prefix;
    std::string want;
  } cases[] = {{0xC0A80114, 24, "192.168.1.255"}, {0x0A000005, 8, "10.255.255.255"},
               {0x0A000005, 32, "10.0.0.5"},       {0x0A000005, 0, "255.255.255.255"},
               {0xAC100A01, 20, "172.16.15.255"}};
  for (const Case& c : cases) EXPECT_EQ(platform::ipv4_broadcast(c.address, c.prefix), c.want) << c.prefix;
}

// In a network namespace of its own (this test program again, as a child):
// a veth pair, one end with 192.168.1.20/24, the other link-local only.
TEST(PcControl, WakeCardsOfANetworkNamespace) {
  // The branch taken by the child: it prints its cards on one marked line, which the parent can
  // find among the test framework's own output, and returns before it could start another child.
  if (std::getenv("ORVEX_WAKE_CARDS_CHILD")) {
    std::printf("CARDS %s\n", text(mobile_pc_handle_request(Desktop().host, "p", "pc.wakeInfo", parse("{}")).value()).c_str());
    return;
  }
  // Creating a network namespace needs rights that the test may not have, so this is tried with a
  // harmless command first.
  if (test::run_child({"/usr/bin/unshare", "-n", "true"}).exit_code != 0) GTEST_SKIP() << "no network namespaces here";
  // The steps are joined with &&, so if one fails the child never starts and no CARDS line
  // appears. "$0" is the path of this program, handed over as the argument after the script.
  const std::string script =
      "ip link add v0 address 02:ab:cd:0e:0f:01 type veth peer name v1 address 02:ab:cd:0e:0f:02 && "
      "ip addr add 192.168.1.20/24 dev v0 && ip addr add 169.254.3.4/16 dev v1 && "
      "ip link set v1 up && ip link set v0 up && sleep 0.2 && "
      "ORVEX_WAKE_CARDS_CHILD=1 exec \"$0\" --gtest_filter=PcControl.WakeCardsOfANetworkNamespace";
  // Resolved here in the parent, because within the shell /proc/self/exe would name the shell.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto r = test::run_child({"/usr/bin/unshare", "-n", "/bin/sh", "-c", script, self});
  auto at = r.out.find("CARDS ");
  // On failure both outputs are shown, since the reason may be an ip command's error and not the
  // handler's answer.
  ASSERT_NE(at, std::string::npos) << r.out << r.err;
  // Six characters skip "CARDS ", and the text then runs to the end of that line. Only v0 is
  // offered: the loopback and v1, with its link-local address, are left out. The MAC address comes
  // back in capitals.
  EXPECT_EQ(r.out.substr(at + 6, r.out.find('\n', at) - at - 6),
            R"({"cards":[{"broadcast":"192.168.1.255","mac":"02:AB:CD:0E:0F:01","name":"v0","wifi":false}]})");
}

TEST(PcControl, StatsPrimeOnceThenMeasureBetweenCalls) {
  // Drops the samples of earlier tests; with one left over, the first call here would have
  // something to measure against and would not wait.
  reset_pc_control_state_for_test();
  Desktop d;
  // Gives the answer together with the time it took. A failed call is noted and becomes null, so
  // the test goes on to its other checks.
  auto timed = [&] {
    auto start = std::chrono::steady_clock::now();
    auto r = mobile_pc_handle_request(d.host, "p", "pc.stats", parse("{}"));
    EXPECT_TRUE(r.ok()) << r.error();
    return std::make_pair(r.value_or(nullptr), std::chrono::steady_clock::now() - start);
  };
  auto [first, first_took] = timed();
  // A rate needs two samples, so a call with nothing earlier to compare with has to take both
  // itself, some time apart.
  EXPECT_GE(first_took, std::chrono::milliseconds(400)) << "the first call primes and waits";
  auto [second, second_took] = timed();
  EXPECT_LT(second_took, std::chrono::milliseconds(400)) << "a call soon after measures against the first";
  // Each key must be there even when this machine has no value for it, for instance without a GPU.
  for (const char* key : {"cpu", "gpu", "memory", "memoryDetail", "disks", "network", "uptime", "monitorOff", "minimal"})
    EXPECT_TRUE(second.as_object().contains(key)) << key;
  EXPECT_TRUE(first["cpu"].is_number()) << text(first);
  const double cpu = first["cpu"].as_double();
  EXPECT_GE(cpu, 0.0);
  EXPECT_LE(cpu, 100.0);
  // The kernel gives kB, so awk multiplies by 1024. The %.0f format keeps a large number from
  // being printed with an exponent, as the comparison is between texts.
  auto meminfo = test::run_child({"/bin/sh", "-c", "awk '/^MemTotal:/{printf \"%.0f\\n\", $2*1024}' /proc/meminfo"});
  EXPECT_EQ(text(second["memory"]["total"]) + "\n", meminfo.out);
  auto uptime = test::run_child({"/bin/sh", "-c", "cut -d. -f1 /proc/uptime"});
  const auto reported = second["uptime"].as_uint();
  const auto expected = std::stoull(uptime.out);
  // The kernel's uptime is read after the answer, so it can't be smaller than the reported one.
  // Two seconds are allowed for the time between: a reported 100 passes with 100, 101 or 102.
  EXPECT_LE(reported, expected);
  EXPECT_GE(reported + 2, expected);
  EXPECT_EQ(second["monitorOff"], json::Value(false));
  EXPECT_EQ(second["minimal"], json::Value(false));
}

TEST(PcControl, APhonesReportIsSanitisedAndKept) {
  reset_pc_control_state_for_test();
  Desktop d;
  // Each value is judged by itself, so one bad field doesn't cost the others. Battery 1.5, 200
  // degrees, the network "5g" and a fractional byte count become null, while charging and the
  // total are kept.
  EXPECT_EQ(d.call("phone.stats", R"({"battery":1.5,"temperature":200,"network":"5g","charging":true,)"
                                  R"("storageFree":12.5,"storageTotal":64000000000})"),
            R"(ok {"ok":true})");
  // The lock is held until the test ends, so the handler isn't called again below this line.
  auto state = pc_control_state().lock();
  ASSERT_TRUE(state.ok());
  // Reports are stored under the peer's id with the time they came in, which is why a pair is read
  // here.
  const auto& [at, report] = (*state)->phone_reports.at(std::string(64, 'c'));
  EXPECT_GT(at, 0u);
  EXPECT_EQ(text(report), R"({"battery":null,"charging":true,"network":null,"storageFree":null,)"
                          R"("storageTotal":64000000000,"temperature":null})");
  // The accepted edges: a full battery of 1 and -40 degrees are valid and come back as floats. A
  // free space of 0 is a value, not a missing one, and stays a whole number.
  EXPECT_EQ(text(phone_stats_report(parse(R"({"battery":1,"temperature":-40,"network":"wifi","storageFree":0})"))),
            R"({"battery":1.0,"charging":null,"network":"wifi","storageFree":0,"storageTotal":null,"temperature":-40.0})");
}

TEST(PcControl, PhonesAreAskedForStatusAndRungThroughTheirEventLogs) {
  reset_pc_control_state_for_test();
  // The event logs are shared by the whole process, so they are emptied here and then loaded from
  // this test's own folder.
  mobile_events::mobile_events_reset_for_test();
  test::TempDir dir;
  ASSERT_TRUE(mobile_events::mobile_events_load_file(dir / "mobile-events.json").ok());
  Desktop d;
  // The first id is the one Desktop::call uses, so the report sent below belongs to "Pixel"; the
  // other phone never reports.
  const std::string reported(64, 'c'), quiet(64, 'd');
  ASSERT_TRUE(d.call("phone.stats", R"({"battery":0.5})").starts_with("ok"));
  const std::vector<std::pair<std::string, std::string>> phones = {{reported, "Pixel"}, {quiet, "Other"}};
  // Taken before the call, so that together with the time after it the "until" of each request can
  // be bounded from both sides.
  const std::uint64_t before = unix_now_ms();
  auto answer = mobile_pc_phone_stats("main", phones);
  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto& list = (*answer)["phones"].as_array();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], json::Value("Pixel"));
  EXPECT_EQ(list[0]["stats"]["battery"], json::Value(0.5));
  // A phone that has not reported yet is still listed, with null for its time and its values.
  EXPECT_EQ(text(list[1]), R"({"at":null,"name":"Other","peer":")" + quiet + R"(","stats":null})");
  // Both phones are asked for fresh values, including the one whose report was just returned.
  for (const std::string& phone : {reported, quiet}) {
    auto outbox = mobile_events::mobile_events_outbox(phone);
    ASSERT_TRUE(outbox && !outbox->items.empty());
    EXPECT_EQ(outbox->items.back().kind, "stats.want");
    const std::uint64_t until = outbox->items.back().payload["until"].as_uint();
    // The request holds for 60 s from the moment of the call, which lies between the two clock
    // readings.
    EXPECT_GE(until, before + 60'000);
    EXPECT_LE(until, unix_now_ms() + 60'000);
  }
  ASSERT_TRUE(mobile_pc_ring("main", phones, true).ok());
  EXPECT_EQ(mobile_events::mobile_events_outbox(quiet)->items.back().payload["action"], json::Value("start"));
  // Ringing without a phone is an error, while asking for the status of no phones, further down,
  // gives an empty list.
  EXPECT_EQ(mobile_pc_ring("main", {}, true).error(), "Pair a phone first");
  // The first argument names the calling window. Other windows are refused even though phones are
  // paired.
  EXPECT_EQ(mobile_pc_ring("quick-composer", phones, false).error(), "Only workspace windows can do this");
  EXPECT_EQ(mobile_pc_phone_stats("share-bar", phones).error(), "Only workspace windows can do this");
  EXPECT_EQ(text(*mobile_pc_phone_stats("main", {})), R"({"phones":[]})");
  // Leaves no log behind for later tests, as this one's folder is about to be removed.
  mobile_events::mobile_events_reset_for_test();
}

// logind's stand-in on a private system bus: the calls it received.
class PowerOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bus_.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
    if (test::run_child({"/usr/bin/python3", "-c", "import dbusmock"}).exit_code != 0)
      GTEST_SKIP() << "python3-dbusmock is not installed";
    env_.set("DBUS_SYSTEM_BUS_ADDRESS", bus_.address());
    // Without a session id a lock goes to all sessions (LockSessions); a test that wants a single
    // one sets the variable itself.
    env_.unset("XDG_SESSION_ID");
    logind_ = std::make_unique<test::RunningChild>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"});
    // The process runs before it owns its name on the bus, and a call made in between would find
    // no one.
    ASSERT_TRUE(bus_.wait_for_name("org.freedesktop.login1"));
  }
  std::string calls() {
    return test::run_child({"/usr/bin/dbus-send", "--bus=" + bus_.address(), "--print-reply",
                            "--dest=org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.DBus.Mock.GetCalls"})
        .out;
  }
  test::PrivateBus bus_;
  test::EnvGuard env_;
  std::unique_ptr<test::RunningChild> logind_;
};

// Over the real link: a paired phone locks the session; the answer comes
// first and logind's lock about 500 ms later.
TEST_F(PowerOnBus, ThePhoneLocksTheSessionAfterTheAnswer) {
  test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  Desktop d;
  ASSERT_TRUE(mobile_access::mobile_configure(d.host, true, false, "").ok());
  std::uint16_t port = 0;
  {
    // The lock is held only for this block, because the invitation below uses the same host again.
    auto guard = d.host.lock();
    // The endpoint may be missing; port 0 then makes the connection below fail.
    port = (*guard)->endpoint ? (*guard)->endpoint->local_port() : 0;
  }
  std::string url = mobile_access::mobile_invite_create(d.host).value()["url"].as_string();
  // The first connection only pairs. It saves its certificate and key in the test's folder, and
  // the second connection proves itself with them as an already paired phone.
  Phone pairing({"--pair", url, "--host", "::1", "--port", std::to_string(port), "--save-identity", d.dir.path().string()});
  ASSERT_TRUE(pairing.next_of_stream(0)["frame"]["ok"].as_bool());
  pairing.send(R"({"peer":"close"})");
  Phone phone({"--host", "::1", "--port", std::to_string(port), "--cert", (d.dir / "phone.crt").string(), "--key",
               (d.dir / "phone.key").string()});
  ASSERT_TRUE(phone.next()["connected"].as_bool());

  phone.send(R"({"version":1,"method":"pc.power","params":{"action":"lock","sentAt":)" + std::to_string(unix_now_ms()) + "}}");
  EXPECT_EQ(text(phone.next_of_stream(0)["frame"]), R"({"ok":true,"result":{"done":true}})");
  // The record is read right after the answer, within the roughly 500 ms that the action is held
  // back.
  EXPECT_EQ(calls().find("LockSessions"), std::string::npos) << "not before the answer";
  std::string seen;
  // Asks again every 50 ms for up to 100 rounds and stops as soon as the call appears, so a slow
  // machine doesn't fail the test.
  for (int i = 0; i < 100 && seen.find("LockSessions") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen = calls();
  }
  EXPECT_NE(seen.find("LockSessions"), std::string::npos) << seen;

  // Each request travels on a stream of its own, numbered from 0, so the answers below are read
  // from streams 1, 2 and 3.
  phone.send(R"({"version":1,"method":"pc.power","params":{"action":"Lock","sentAt":)" + std::to_string(unix_now_ms()) + "}}");
  EXPECT_EQ(text(phone.next_of_stream(1)["frame"]), R"({"error":"Unsupported action","ok":false})");
  // A time of 5 is a valid number, 5 ms after the start of 1970, so it is refused as too old and
  // not as missing.
  phone.send(R"({"version":1,"method":"pc.power","params":{"action":"restart","sentAt":5}})");
  EXPECT_EQ(text(phone.next_of_stream(2)["frame"]), R"({"error":")" + kTooOld.substr(4) + R"(","ok":false})");
  phone.send(R"({"version":1,"method":"pc.restart","params":{}})");
  EXPECT_EQ(text(phone.next_of_stream(3)["frame"]), R"({"error":"Unsupported mobile operation","ok":false})");
  // Longer than the delay before an action, so a restart that had been scheduled in spite of the
  // refusal would be on record by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(calls().find("Reboot"), std::string::npos) << "a refused command never runs";
  phone.send(R"({"peer":"close"})");
}

TEST_F(PowerOnBus, RestartShutDownAndHibernateAskLogindWithoutInteraction) {
  // These calls go straight to the platform layer, without the guard and the delay that the
  // phone's path adds.
  ASSERT_TRUE(platform::power_restart().ok());
  ASSERT_TRUE(platform::power_shut_down().ok());
  ASSERT_TRUE(platform::power_hibernate().ok());
  // With a session id only that session is locked, so both the method LockSession and the argument
  // "c7" must show up in the record.
  env_.set("XDG_SESSION_ID", "c7");
  ASSERT_TRUE(platform::lock_session().ok());
  const std::string seen = calls();
  for (const char* method : {"Reboot", "PowerOff", "Hibernate", "LockSession", "c7"})
    EXPECT_NE(seen.find(method), std::string::npos) << method;
  // Restart, power-off and hibernate take one boolean that lets logind ask the user for a
  // password. Nobody may be at the computer to answer, so no call may carry true.
  EXPECT_EQ(seen.find("boolean true"), std::string::npos) << "never interactive";
}

// Records what the windows were told.
struct Windows : framework::EventEmitter {
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> seen;
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard g(lock);
    seen.emplace_back(std::string(event), std::move(payload));
  }
  // Records a message for one window like one for all of them. It leaves the locking to emit(), as
  // locking a std::mutex twice in one thread is undefined.
  bool emit_to(std::string_view, std::string_view event, std::string payload) override {
    emit(event, std::move(payload));
    return true;
  }
};

TEST_F(PowerOnBus, HibernateWhenIdleHibernatesOnceForTwoCallers) {
  Windows windows;
  framework::StateRegistry states;
  // The refused command must also leave the switch as it was, which the next line checks.
  EXPECT_NE(test::invoke_error(states, "idle_hibernate_set", R"({"armed":"true"})"), "") << "a text is no boolean";
  EXPECT_FALSE(idle_hibernate_armed());
  // While the switch is off the call fails before it reaches logind or the windows.
  EXPECT_EQ(mobile_pc_hibernate_if_armed(&windows).error(), "Hibernate on idle was turned off");
  EXPECT_TRUE(windows.seen.empty()) << "nothing announced while clear";
  EXPECT_TRUE(idle_hibernate_set(&windows, true));
  EXPECT_EQ(windows.seen.back(), (std::pair<std::string, std::string>{"orvex-idle-hibernate", "true"}));
  std::atomic<int> hibernated{0};
  std::vector<std::thread> callers;
  // Both threads may arrive while the switch is still on. Checking and clearing it has to be one
  // step, or both would hibernate; the one that comes second gets the error, so the count ends at
  // 1.
  for (int i = 0; i < 2; ++i)
    callers.emplace_back([&] {
      if (mobile_pc_hibernate_if_armed(&windows).ok()) ++hibernated;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(hibernated.load(), 1);
  EXPECT_FALSE(idle_hibernate_armed());
  // Using the switch up also turns it off for the windows, so that they don't go on showing it as
  // armed.
  EXPECT_EQ(windows.seen.back(), (std::pair<std::string, std::string>{"orvex-idle-hibernate", "false"}));
  const std::string seen = calls();
  // One call puts the name into the record once, so a second match after the first would mean a
  // second hibernation.
  const auto first = seen.find("Hibernate");
  ASSERT_NE(first, std::string::npos) << seen;
  EXPECT_EQ(seen.find("Hibernate", first + 1), std::string::npos) << "once";

  Desktop d;
  // Reading the switch needs no time, while changing it on the next line does.
  EXPECT_EQ(d.call("pc.idleHibernate", "{}"), R"(ok {"armed":false})");
  EXPECT_EQ(d.call("pc.idleHibernate", R"({"armed":true,"sentAt":)" + std::to_string(unix_now_ms()) + "}"),
            R"(ok {"armed":true})");
  EXPECT_TRUE(idle_hibernate_armed());
  // The switch belongs to the process, not to this test's host, so it is cleared for the tests
  // that follow.
  idle_hibernate_set(nullptr, false);
}

// A private X server with openbox and two xterm windows of one process
// family; the list, the actions, the display's power and the screenshot.
class DesktopUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/xterm", X_OK) != 0 ||
        access("/usr/bin/xprop", X_OK) != 0)
      GTEST_SKIP() << "openbox, xterm or xprop is missing";
    server_ = std::make_unique<test::XServer>(std::vector<std::string>{"Xvfb", "-screen", "0", "2560x1440x24", "-nolisten", "tcp"});
    if (server_->display().empty()) GTEST_SKIP() << "Xvfb did not start";
    // Set before the window manager starts, since it and the xterms inherit this variable.
    env_.set("DISPLAY", server_->display());
    wm_ = std::make_unique<test::RunningChild>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"});
    // Waits up to 100 rounds of 50 ms for the manager; windows opened before it is ready would not
    // be managed yet.
    for (int i = 0; i < 100 && !wm_ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A window manager that follows the desktop standard sets this property on the root window, and
  // xprop prints "window id" only when it is there.
  bool wm_ready() {
    return test::run_child({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
           std::string::npos;
  }
  // Gives up after 200 rounds of 50 ms and returns what it has, so callers must check the number
  // themselves. A count of 0 returns the current list at once, and a failed query counts as an
  // empty list.
  std::vector<platform::AppWindow> wait_windows(std::size_t count) {
    std::vector<platform::AppWindow> windows;
    for (int i = 0; i < 200; ++i) {
      windows = platform::app_windows().value_or(std::vector<platform::AppWindow>{});
      if (windows.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return windows;
  }
  // Destroyed in reverse order: the window manager stops before its X server goes away.
  std::unique_ptr<test::XServer> server_;
  test::EnvGuard env_;
  std::unique_ptr<test::RunningChild> wm_;
};

TEST_F(DesktopUnderX, AppsListActionsAndEnding) {
  reset_pc_control_state_for_test();
  Desktop d;
  test::RunningChild first({"/usr/bin/xterm", "-T", "First term", "-e", "sleep 600"});
  test::RunningChild second({"/usr/bin/xterm", "-T", "Second term", "-e", "sleep 600"});
  auto windows = wait_windows(2);
  ASSERT_EQ(windows.size(), 2u);
  // Cuts off "ok " and parses the rest.
  auto listed = parse(d.call("pc.apps", "{}").substr(3));
  ASSERT_EQ(listed["apps"].as_array().size(), 2u) << text(listed);
  json::Value entry;
  // The entry is looked up by pid because the order of the two windows isn't fixed.
  for (const auto& app : listed["apps"].as_array())
    if (app["pid"].as_uint() == static_cast<std::uint64_t>(first.pid())) entry = app;
  ASSERT_TRUE(entry.is_object()) << text(listed);
  EXPECT_EQ(entry["title"], json::Value("First term"));
  EXPECT_EQ(entry["windows"], json::Value(1));
  EXPECT_EQ(entry["name"], json::Value("xterm"));
  // Processor use is a difference between two samples, so the first list can't have it; the second
  // one below does.
  EXPECT_EQ(entry["cpu"], json::Value(nullptr)) << "no earlier sample";
  // The identity tells this process from a later one that gets the same pid, so a phone with an
  // old list can't hit the wrong program.
  EXPECT_EQ(entry["identity"], json::Value(*platform::process_identity(static_cast<std::uint32_t>(first.pid()))));
  EXPECT_EQ(entry["self"], json::Value(false));
  auto again = parse(d.call("pc.apps", "{}").substr(3));
  EXPECT_TRUE(again["apps"][0]["cpu"].is_number()) << text(again);

  // All actions below reuse this one time, so they have to be sent within the 60 s that the guard
  // allows.
  const std::string sent = std::to_string(unix_now_ms());
  // Always aims at the first xterm; only the identity and the action change.
  auto act = [&](const std::string& identity, const std::string& action) {
    return d.call("pc.app", R"({"pid":)" + std::to_string(first.pid()) + R"(,"identity":")" + identity +
                                R"(","action":")" + action + R"(","sentAt":)" + sent + "}");
  };
  const std::string identity = entry["identity"].as_string();
  // The right pid with a changed identity stands for a pid that now belongs to another process.
  EXPECT_EQ(act(identity + "1", "minimize"), "err This app closed or changed; refresh the list");
  EXPECT_EQ(act(identity, "shrink"), "err Unsupported action");
  EXPECT_EQ(act(identity, "minimize"), R"(ok {"done":true})");
  // xprop needs the window's number, which the phone's list doesn't give, so it is taken from the
  // platform's own list by pid.
  std::uint64_t window = 0;
  for (const auto& w : windows)
    if (w.pid == static_cast<std::uint32_t>(first.pid())) window = w.window;
  std::string state;
  // The answer only says that the window manager was asked. The state changes a little later, so
  // it is polled.
  for (int i = 0; i < 100 && state.find("HIDDEN") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state = test::run_child({"/usr/bin/xprop", "-id", std::to_string(window), "_NET_WM_STATE"}).out;
  }
  EXPECT_NE(state.find("_NET_WM_STATE_HIDDEN"), std::string::npos) << state;
  EXPECT_EQ(wait_windows(2).size(), 2u) << "a minimized window stays listed";

  // "end": the xterm's shell child first, then the xterm. An xterm that sees
  // its child go may leave by itself before its own signal comes: either way
  // it is gone.
  EXPECT_EQ(act(identity, "end"), R"(ok {"done":true})");
  first.wait_exit(10000);
  EXPECT_TRUE(first.ended()) << "the xterm still runs";
  // "close" asks the window manager to close the other one.
  const auto other = *platform::process_identity(static_cast<std::uint32_t>(second.pid()));
  // The second xterm needs its own pid and identity, so this call is written out and doesn't use
  // act().
  EXPECT_EQ(d.call("pc.app", R"({"pid":)" + std::to_string(second.pid()) + R"(,"identity":")" + other +
                                 R"(","action":"close","sentAt":)" + sent + "}"),
            R"(ok {"done":true})");
  EXPECT_NE(second.wait_exit(10000), 99);
  // The identity is right and the time is fresh, so only the check for the own process can refuse
  // this. If it didn't, the test program would end itself.
  EXPECT_EQ(d.call("pc.app", R"({"pid":)" + std::to_string(::getpid()) + R"(,"identity":")" +
                                 *platform::process_identity(static_cast<std::uint32_t>(::getpid())) +
                                 R"(","action":"end","sentAt":)" + sent + "}"),
            "err Orvex can't end itself from the phone; use Restart");
}

// The window manager may be closed from the phone but never ended: ending it
// would take every window's frame with it. The desktops' other managers,
// compositors and shells are kept the same way, by whole executable name.
TEST_F(DesktopUnderX, TheWindowManagerCannotBeEnded) {
  reset_pc_control_state_for_test();
  Desktop d;
  const auto pid = static_cast<std::uint32_t>(wm_->pid());
  const std::string identity = *platform::process_identity(pid);
  // The pid, identity and time are all valid, so the refusal can only come from the protection of
  // the window manager.
  EXPECT_EQ(d.call("pc.app", R"({"pid":)" + std::to_string(pid) + R"(,"identity":")" + identity +
                                 R"(","action":"end","sentAt":)" + std::to_string(unix_now_ms()) + "}"),
            "err That's part of Windows; use Close instead");
  // Leaves time for a signal sent in spite of the refusal to take effect before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Signal 0 delivers nothing and only tells whether the process exists.
  EXPECT_EQ(::kill(wm_->pid(), 0), 0) << "openbox still runs";
  EXPECT_TRUE(wm_ready());
  // "OpenBox" shows that letter case is ignored.
  for (const char* name : {"gnome-shell", "kwin_x11", "kwin_wayland", "plasmashell", "xfwm4", "xfdesktop",
                           "xfce4-panel", "cinnamon", "marco", "mate-panel", "metacity", "openbox", "lxpanel",
                           "lxqt-panel", "picom", "weston", "OpenBox", "dwm.exe"})
    EXPECT_TRUE(is_protected_process(name)) << name;
  // Names that only begin like a protected one, or are only the beginning of one such as "kwin",
  // must stay endable, so a prefix match would be wrong.
  for (const char* name : {"openbox-session", "gnome-shell-calendar-server", "xterm", "kwin", "weston-terminal", ""})
    EXPECT_FALSE(is_protected_process(name)) << name;
}

// The list agrees with wmctrl's view of the window manager's clients, less the
// windows a taskbar would not show: one entry per process, its window count and
// its topmost title.
TEST_F(DesktopUnderX, AppsListMatchesWmctrlLessSkipTaskbarWindows) {
  if (access("/usr/bin/wmctrl", X_OK) != 0) GTEST_SKIP() << "wmctrl is missing";
  reset_pc_control_state_for_test();
  Desktop d;
  test::RunningChild shown({"/usr/bin/xterm", "-T", "Shown term", "-e", "sleep 600"});
  test::RunningChild hidden({"/usr/bin/xterm", "-T", "Taskbar-less term", "-e", "sleep 600"});
  ASSERT_EQ(wait_windows(2).size(), 2u);
  // wmctrl picks the window by a part of its title, so the two titles must not contain each other.
  ASSERT_EQ(test::run_child({"/usr/bin/wmctrl", "-r", "Taskbar-less term", "-b", "add,skip_taskbar"}).exit_code, 0);
  // The window manager applies the change a little later; a count of 0 makes each round read the
  // list just once.
  for (int i = 0; i < 100 && wait_windows(0).size() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // wmctrl -lp: "<id> <desktop> <pid> <host> <title>", the clients in mapping order.
  std::map<std::uint64_t, std::pair<int, std::string>> expected;
  std::istringstream lines(test::run_child({"/usr/bin/wmctrl", "-lp"}).out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string id, desktop, host, title;
    std::uint64_t pid = 0;
    fields >> id >> desktop >> pid >> host;
    // Skips the padding after the host and then takes the rest of the line, because a title may
    // contain spaces.
    std::getline(fields >> std::ws, title);
    const auto state = test::run_child({"/usr/bin/xprop", "-id", id, "_NET_WM_STATE", "WM_TRANSIENT_FOR"}).out;
    // Left out are windows without a pid or a title, those kept off the taskbar, and dialogs that
    // belong to another window.
    if (pid == 0 || title.empty() || state.find("SKIP_TASKBAR") != std::string::npos ||
        state.find("WM_TRANSIENT_FOR(WINDOW)") != std::string::npos)
      continue;
    // The first look at a pid creates its entry with count 0, so only the first window sets the
    // title and later ones just raise the count.
    auto& [count, first] = expected[pid];
    if (count++ == 0) first = title;
  }
  // wmctrl itself still lists both windows, so exactly one left shows that the filter above worked
  // before the lists are compared.
  ASSERT_EQ(expected.size(), 1u) << "wmctrl saw the skip-taskbar window too";
  auto listed = parse(d.call("pc.apps", "{}").substr(3));
  std::map<std::uint64_t, std::pair<int, std::string>> got;
  for (const auto& app : listed["apps"].as_array())
    got[app["pid"].as_uint()] = {static_cast<int>(app["windows"].as_uint()), app["title"].as_string()};
  EXPECT_EQ(got, expected) << text(listed);
  EXPECT_EQ(got.count(static_cast<std::uint64_t>(shown.pid())), 1u);
  EXPECT_EQ(got.count(static_cast<std::uint64_t>(hidden.pid())), 0u);
}

TEST_F(DesktopUnderX, TheDisplayGoesOffUntilInputAndTheScreenIsCaptured) {
  reset_pc_control_state_for_test();
  Desktop d;
  EXPECT_EQ(d.call("pc.power", R"({"action":"monitorOff","sentAt":)" + std::to_string(unix_now_ms()) + "}"),
            R"(ok {"done":true})");
  // The answer comes before the display goes off. The marker is negative once it is off, so this
  // waits for that, up to 100 rounds of 20 ms.
  for (int i = 0; i < 100 && pc_monitor_off_marker() >= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_LT(pc_monitor_off_marker(), 0);
  EXPECT_EQ(parse(d.call("pc.stats", "{}").substr(3))["monitorOff"], json::Value(true));
  // Moving the pointer is input to the X server, which switches the display on again.
  test::run_child({"/usr/bin/xdotool", "mousemove", "100", "100"});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(parse(d.call("pc.stats", "{}").substr(3))["monitorOff"], json::Value(false));
  // Back at 0, the marker no longer claims that the display is off.
  EXPECT_EQ(pc_monitor_off_marker(), 0);

  test::TempDir shots;
  auto written = capture_screen_png(shots / "s.png");
  ASSERT_TRUE(written.ok()) << written.error();
  auto kind = test::run_child({"/usr/bin/file", "-b", (shots / "s.png").string()});
  // The size must be that of the whole screen the server was started with. The comma after RGB
  // matters: a picture with an alpha channel would read RGBA.
  EXPECT_NE(kind.out.find("PNG image data, 2560 x 1440, 8-bit/color RGB,"), std::string::npos) << kind.out;
}

}  // namespace
}  // namespace orvex::mobile_pc
