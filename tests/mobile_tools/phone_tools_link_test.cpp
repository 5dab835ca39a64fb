// The phone's tools, queued edits, bookmarks and usage sync as a paired
// phone (the phone test peer) reaches them over the real QUIC link on
// loopback, answered from a real orvex.db and activity.db.
#include <gtest/gtest.h>

#include "activity/store.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_access/invitations.h"
#include "mobile_access/mobile_access.h"
#include "mobile_access/request_router.h"
#include "mobile_access/usage_sync.h"
#include "mobile_bookmarks/mobile_bookmarks.h"
#include "mobile_events/mobile_events.h"
#include "mobile_tools/mobile_tools.h"
#include "support/phone_link.h"
#include "support/planning_fixture.h"
#include "support/recording_emitter.h"
#include "support/secret_service_session.h"

namespace orvex::mobile_tools {
namespace {

using mobile_link::test::Phone;

// Gives the whole answer as one string, so a single comparison covers each key and value. The
// expected literals below follow the writer's key order, for example "error" before "id".
std::string text(const json::Value& v) { return json::to_text(v); }

// The command state, the recorded events and the files under root_ belong to one test. The phone
// handlers are installed over the same states_ and windows_ that the test later inspects, so what
// the phone changes shows up in both.
class PhoneToolsLinkTest : public test::PlanningStoreTest {
 protected:
  void SetUp() override {
    PlanningStoreTest::SetUp();
    // A fatal failure here makes gtest skip the test body, so a keyring session that did not start
    // is reported as itself and not as a pairing error.
    ASSERT_EQ(keyring_.failure(), "");
    open();
    states_.manage(activity::activity_db_connect((data_dir() / "activity.db").string()));
    mobile_access::install_phone_request_handlers();
    mobile_tools_install(states_, &windows_);
    mobile_bookmarks::mobile_bookmarks_install(states_, &windows_);
    mobile_access::phone_usage_sync_install(states_, &windows_);
    // The event state is not a fixture member, so it is cleared first and then loaded from a path
    // under this test's own root_.
    mobile_events::mobile_events_reset_for_test();
    ASSERT_TRUE(mobile_events::mobile_events_load_file(root_ / "mobile-events.json").ok());
  }
  test::SecretServiceSession keyring_;
  test::RecordingEmitter windows_;
};

// Pairs with one peer process, reconnects with another, then sends one request after another and
// checks the answers, the window events and the stored row.
TEST_F(PhoneToolsLinkTest, APairedPhoneEditsTasksNotesBookmarksAndUsage) {
  mobile_access::MobileAccessOptions options;
  options.settings_path = root_ / "mobile-access.json";
  // Port 0 lets the system pick a free port; the number really bound is read from the endpoint
  // further down.
  options.port = 0;
  // A fixed address stands in for the machine's own interfaces. The peer still dials ::1, because
  // --host is passed to it separately.
  options.interfaces = [] { return std::vector<std::string>{"192.168.1.20"}; };
  options.events = &windows_;
  auto host = mobile_access::MobileAccessHost::load(std::move(options)).value();
  ASSERT_TRUE(mobile_access::mobile_configure(host, true, false, "").ok());
  // The guard lives only inside the lambda, so the host is unlocked again before the invite is
  // made. Without an endpoint the result is 0.
  const std::uint16_t port = [&] {
    auto guard = host.lock();
    return (*guard)->endpoint ? (*guard)->endpoint->local_port() : std::uint16_t{0};
  }();
  const std::string url = mobile_access::mobile_invite_create(host).value()["url"].as_string();
  {
    // The first peer spends the invite and saves its identity into root_, where the second one
    // picks up phone.crt and phone.key. The block ends this peer before the second connects.
    Phone pairing({"--pair", url, "--host", "::1", "--port", std::to_string(port), "--save-identity", root_.string()});
    pairing.next();
    ASSERT_TRUE(pairing.next_of_stream(0)["frame"]["ok"].as_bool());
    pairing.send(R"({"peer":"close"})");
  }
  Phone phone({"--host", "::1", "--port", std::to_string(port), "--cert", (root_ / "phone.crt").string(), "--key",
               (root_ / "phone.key").string()});
  ASSERT_TRUE(phone.next()["connected"].as_bool());
  int stream = 0;
  // Each request is answered on the next stream number, starting at 0, so the calls must run one
  // at a time and in order. The params text is pasted in unquoted and has to be valid JSON
  // already.
  auto ask = [&](const std::string& method, const std::string& params) {
    phone.send(R"({"version":1,"method":")" + method + R"(","params":)" + params + "}");
    return phone.next_of_stream(stream++)["frame"];
  };

  // The batch mixes a complete item with one that lacks editedAt. The answer is still ok and sorts
  // them by id: i1 accepted, i2 rejected with its reason.
  const std::string item = R"({"id":"i1","kind":"tasks.create","payload":{"id":"t-1","body":"Buy milk","editedAt":1}})";
  EXPECT_EQ(text(ask("events.send", "{\"items\":[" + item + "," +
                                        R"({"id":"i2","kind":"notes.save","payload":{"id":"n1","body":"x"}}]})")),
            R"({"ok":true,"result":{"accepted":["i1"],"rejected":[{"error":"Missing edit time","id":"i2"}]}})");
  json::Value tasks = ask("tasks.list", "{}");
  ASSERT_EQ(tasks["result"]["tasks"].as_array().size(), 1u) << text(tasks);
  EXPECT_EQ(tasks["result"]["tasks"][0]["title"].as_string(), "Buy milk");

  json::Value updated = ask("tasks.update", R"({"id":"t-1","status":"completed"})");
  EXPECT_EQ(updated["result"]["task"]["status"].as_string(), "completed") << text(updated);
  // Sent directly, a note needs no edit time, unlike the queued i2. Its title comes from the
  // body's heading, "# Hello" giving "Hello".
  EXPECT_EQ(text(ask("notes.save", R"({"id":"n1","body":"# Hello"})")["result"]["note"]["title"]), R"("Hello")");
  EXPECT_EQ(text(ask("bookmarks.toggle", R"({"sessionId":"s1","blockId":"b1","text":"reply"})")),
            R"({"ok":true,"result":{"blockIds":["b1"],"bookmarked":true}})");
  // The interval 7 is not an object, so it is counted as skipped while the request itself
  // succeeds.
  EXPECT_EQ(text(ask("phone.usage", R"({"device":"pixel-0001","intervals":[7]})")),
            R"({"ok":true,"result":{"skipped":1,"stored":0}})");

  std::size_t tasks_changed = 0, notes_changed = 0;
  for (const auto& e : windows_.events()) {
    // Each comparison adds 0 or 1, which makes the sums event counts.
    tasks_changed += e.name == "orvex://tasks-changed";
    notes_changed += e.name == "orvex://notes-changed";
  }
  EXPECT_EQ(tasks_changed, 2u);  // the queued create and the update
  // Only the direct save counts here; the rejected i2 raised no event.
  EXPECT_EQ(notes_changed, 1u);
  EXPECT_EQ(cli("SELECT status FROM tasks WHERE id = 't-1';"), "completed\n");
  phone.send(R"({"peer":"close"})");
  ASSERT_TRUE(mobile_access::mobile_configure(host, false, false, "").ok());
}

}  // namespace
}  // namespace orvex::mobile_tools
