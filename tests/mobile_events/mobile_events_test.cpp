// The phone outbox against a real file in a temporary folder, the phone's
// own items through the router's handler, and the row builders.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "background_work/wake_signal.h"
#include "common/clock.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_events/event_stream.h"
#include "mobile_events/mobile_events.h"
#include "records/phone_rows.h"
#include "support/temp_dir.h"

namespace orvex::mobile_events {
namespace {

namespace fs = std::filesystem;

const std::string kPhone = std::string(64, 'a');
const std::string kOther = std::string(64, 'b');

struct Outboxes {
  test::TempDir dir;
  fs::path file = dir / "mobile-events.json";
  Outboxes() {
    mobile_events_reset_for_test();
    EXPECT_TRUE(mobile_events_load_file(file).ok());
  }
  ~Outboxes() { mobile_events_reset_for_test(); }
  void restart() { EXPECT_TRUE(mobile_events_load_file(file).ok()); }
};

json::Value parse(const std::string& text) { return json::parse(text).value(); }

// A string payload whose compact JSON is exactly `bytes` long.
json::Value payload_of(std::size_t bytes) { return json::Value(std::string(bytes - 2, 'x')); }

TEST(PhoneOutbox, PayloadLimitRetentionAndSequenceAcrossRestarts) {
  Outboxes o;
  EXPECT_TRUE(mobile_events_append(kPhone, "share", payload_of(65536)).ok());
  auto big = mobile_events_append(kPhone, "share", payload_of(65537));
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "Item too large");
  EXPECT_EQ(mobile_events_outbox(kPhone)->items.size(), 1u);

  mobile_events_append(kOther, "ring", json::Object{{"action", "start"}}).value();
  for (int i = 0; i < 200; ++i) mobile_events_append(kPhone, "ring", json::Value(i)).value();
  auto mine = mobile_events_outbox(kPhone).value();
  ASSERT_EQ(mine.items.size(), 200u);
  EXPECT_EQ(mine.items.front().seq, 2u);  // the 201st dropped only the oldest
  EXPECT_EQ(mine.items.back().seq, 201u);
  EXPECT_EQ(mobile_events_outbox(kOther)->items.size(), 1u);

  // Compact, members in the file's order, through "{name}.tmp".
  std::string text = test::read_file(o.file);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_LT(text.find("\"epoch\""), text.find("\"nextSeq\""));
  EXPECT_LT(text.find("\"nextSeq\""), text.find("\"items\""));
  EXPECT_LT(text.find("\"items\""), text.find("\"seen\""));
  EXPECT_NE(text.find(R"({"seq":2,"id":")"), std::string::npos);
  EXPECT_FALSE(fs::exists(o.dir / "mobile-events.json.tmp"));

  const std::string epoch = mine.epoch;
  o.restart();
  EXPECT_EQ(mobile_events_append(kPhone, "ring", nullptr).value().seq, 202u);
  EXPECT_EQ(mobile_events_outbox(kPhone)->epoch, epoch);

  mobile_events_forget(kPhone);
  EXPECT_FALSE(mobile_events_outbox(kPhone).has_value());
  auto fresh = mobile_events_append(kPhone, "ring", nullptr).value();
  EXPECT_EQ(fresh.seq, 1u);
  EXPECT_NE(mobile_events_outbox(kPhone)->epoch, epoch);
}

TEST(PhoneOutbox, AgeRuleKeepsSevenDaysAndFutureEvents) {
  Outboxes o;
  const std::uint64_t now = unix_now_ms();
  // Written a little ahead, so the append a moment later still sees the
  // first event at most seven days old.
  auto file_with = [&](std::uint64_t kept_at, std::uint64_t gone_at) {
    return R"({")" + kPhone + R"(":{"epoch":"e","nextSeq":4,"items":[)" +
           R"({"seq":1,"id":"a","kind":"k","at":)" + std::to_string(gone_at) + R"(,"payload":1},)" +
           R"({"seq":2,"id":"b","kind":"k","at":)" + std::to_string(kept_at) + R"(,"payload":2},)" +
           R"({"seq":3,"id":"c","kind":"k","at":)" + std::to_string(now + 3600000) + R"(,"payload":3}],"seen":[]}})";
  };
  test::write_file(o.file, file_with(now - 604'800'000 + 60'000, now - 604'800'000 - 60'000));
  o.restart();
  mobile_events_append(kPhone, "k", 4).value();
  std::vector<std::uint64_t> seqs;
  const records::Outbox box_now = mobile_events_outbox(kPhone).value();
  for (const auto& item : box_now.items) seqs.push_back(item.seq);
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{2, 3, 4}));

  // The exact boundary on the record itself: 604,800,000 ms old stays, 1 ms more goes.
  records::Outbox box{"e", 3, {{1, "a", "k", 1000, 1}, {2, "b", "k", 1001, 2}}, {}};
  box.trim(1001 + records::Outbox::kMaxAgeMs);
  ASSERT_EQ(box.items.size(), 1u);
  EXPECT_EQ(box.items.front().seq, 2u);
}

TEST(PhoneOutbox, AFileThatDoesNotReadStartsEmptyAndIsKept) {
  Outboxes o;
  const std::string broken = R"({")" + kPhone + R"(":{"epoch":"e","nextSeq":2,"items":[]}})";  // no "seen"
  test::write_file(o.file, broken);
  o.restart();
  EXPECT_FALSE(mobile_events_outbox(kPhone).has_value());
  EXPECT_EQ(test::read_file(o.dir / "mobile-events.json.bad"), broken);
  auto fresh = mobile_events_append(kPhone, "ring", nullptr).value();
  EXPECT_EQ(fresh.seq, 1u);
  EXPECT_NE(mobile_events_outbox(kPhone)->epoch, "e");

  fs::remove(o.file);
  o.restart();  // a missing file is no error
  EXPECT_FALSE(mobile_events_outbox(kPhone).has_value());
}

TEST(PhoneOutbox, AcknowledgementsRemoveUpToTheSequenceOfTheirOwnEpoch) {
  Outboxes o;
  std::vector<std::pair<std::string, json::Array>> told;
  set_share_acknowledged_handler([&](const std::string& phone, json::Array payloads) {
    told.emplace_back(phone, std::move(payloads));
  });
  mobile_events_append(kPhone, "share", json::Object{{"n", 1}}).value();
  mobile_events_append(kPhone, "ring", json::Object{{"n", 2}}).value();
  mobile_events_append(kPhone, "share", json::Object{{"n", 3}}).value();
  const std::string epoch = mobile_events_outbox(kPhone)->epoch;
  const auto written = fs::last_write_time(o.file);
  const std::string before = test::read_file(o.file);

  struct Case {
    std::string params;
    std::string answer;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"seq":3})", "err Missing epoch"},
           {R"({"epoch":5,"seq":3})", "err Missing epoch"},
           {R"({"epoch":"x"})", "err Missing sequence"},
           {R"({"epoch":"x","seq":-1})", "err Missing sequence"},
           {R"({"epoch":"x","seq":1.5})", "err Missing sequence"},
           {R"({"epoch":"other","seq":99})", R"(ok {"ok":true})"},
           {R"({"epoch":")" + epoch + R"(","seq":0})", R"(ok {"ok":true})"},
       }) {
    auto r = mobile_events_handle(kPhone, "events.ack", parse(c.params));
    EXPECT_EQ(r.ok() ? "ok " + json::to_text(*r) : "err " + r.error(), c.answer) << c.params;
  }
  EXPECT_EQ(mobile_events_outbox(kPhone)->items.size(), 3u);
  EXPECT_EQ(test::read_file(o.file), before);
  EXPECT_EQ(fs::last_write_time(o.file), written);
  EXPECT_TRUE(told.empty());

  EXPECT_TRUE(mobile_events_handle(kOther, "events.ack", parse(R"({"epoch":"x","seq":1})")).ok());
  EXPECT_TRUE(mobile_events_handle(kPhone, "events.ack", parse(R"({"epoch":")" + epoch + R"(","seq":99})")).ok());
  EXPECT_TRUE(mobile_events_outbox(kPhone)->items.empty());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, kPhone);
  EXPECT_EQ(json::to_text(json::Value(told[0].second)), R"([{"n":1},{"n":3}])");
  set_share_acknowledged_handler({});
}

TEST(PhoneOutbox, PhoneItemsRunOnceAndOnlySuccessIsRemembered) {
  Outboxes o;
  std::atomic<int> runs{0};
  std::atomic<bool> fail{true};
  register_phone_item_handler("tasks.update", [&](const std::string&, std::string_view, const json::Value&) -> Status {
    ++runs;
    if (fail) return make_error("Task not found");
    return ok_status();
  });
  register_phone_item_handler("notes.save", [&](const std::string&, std::string_view, const json::Value&) -> Status {
    ++runs;
    return ok_status();
  });
  auto send = [&](const std::string& items) {
    auto r = mobile_events_handle(kPhone, "events.send", parse(R"({"items":)" + items + "}"));
    return r.ok() ? json::to_text(*r) : "err " + r.error();
  };
  EXPECT_EQ(send(R"([{"id":"n1","kind":"notes.save","payload":{}},{"id":"n1","kind":"notes.save"}])"),
            R"({"accepted":["n1","n1"],"rejected":[]})");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(send(R"([{"id":"n1","kind":"notes.save"}])"), R"({"accepted":["n1"],"rejected":[]})");
  EXPECT_EQ(runs, 1);

  // A failed item is carried out when the phone sends it again.
  EXPECT_EQ(send(R"([{"id":"t1","kind":"tasks.update"}])"),
            R"({"accepted":[],"rejected":[{"error":"Task not found","id":"t1"}]})");
  fail = false;
  EXPECT_EQ(send(R"([{"id":"t1","kind":"tasks.update"}])"), R"({"accepted":["t1"],"rejected":[]})");
  EXPECT_EQ(runs, 3);

  const std::string kind65(65, 'k');
  EXPECT_EQ(send(R"([{"id":"u1","kind":")" + kind65 + R"("},{"id":"u2"},{"id":"u3","kind":"ring"},)"
                 R"({"id":"","kind":"notes.save"},{"kind":"notes.save"},{"id":")" + std::string(129, 'i') +
                 R"(","kind":"notes.save"},{"id":7,"kind":"notes.save"},"loose"])"),
            R"({"accepted":[],"rejected":[{"error":"Unsupported item","id":"u1"},)"
            R"({"error":"Unsupported item","id":"u2"},{"error":"Unsupported item","id":"u3"}]})");
  // Rejected ids are not remembered: a resend is judged again.
  EXPECT_EQ(send(R"([{"id":"u3","kind":"ring"}])"), R"({"accepted":[],"rejected":[{"error":"Unsupported item","id":"u3"}]})");
  EXPECT_EQ(runs, 3);

  std::string many = "[";
  for (int i = 0; i < 51; ++i) many += std::string(i ? "," : "") + R"({"id":"m)" + std::to_string(i) + R"(","kind":"notes.save"})";
  EXPECT_EQ(send(many + "]"), "err Too many items");
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(send(R"({"id":"x"})"), "err Missing items");
  EXPECT_EQ(mobile_events_outbox(kPhone)->seen, (std::vector<std::string>{"n1", "t1"}));
}

// The log a phone's first request makes is on disk before its epoch is
// handed out: a phone that sends first (even an item that is refused) and
// watches after keeps its epoch over a restart that no later save preceded.
TEST(PhoneOutbox, TheLogAFirstSendMakesIsSavedLikeOneAWatchMakes) {
  for (const std::string first : {"events.send", "watch"}) {
    Outboxes o;
    if (first == "events.send") {
      auto sent = mobile_events_handle(kPhone, "events.send", parse(R"({"items":[{"id":"b1","kind":"bogus.kind"}]})"));
      ASSERT_TRUE(sent.ok()) << sent.error();
      EXPECT_EQ(json::to_text(*sent), R"({"accepted":[],"rejected":[{"error":"Unsupported item","id":"b1"}]})");
    }
    auto wake = background_work::WakeSignal::make();
    const std::uint64_t registration = mobile_events_register(kPhone, wake).value();
    const std::string epoch = mobile_events_outbox(kPhone).value().epoch;
    mobile_events_unwatch(kPhone, registration);
    ASSERT_TRUE(fs::exists(o.file)) << first;
    EXPECT_NE(test::read_file(o.file).find(epoch), std::string::npos) << first;
    o.restart();
    EXPECT_EQ(mobile_events_outbox(kPhone).value().epoch, epoch) << first;
  }
}

TEST(PhoneOutbox, AnIdBeingCarriedOutMakesTheSameIdWaitForItsVerdict) {
  Outboxes o;
  std::atomic<int> runs{0};
  std::atomic<bool> release{false};
  register_phone_item_handler("share", [&](const std::string&, std::string_view, const json::Value&) -> Status {
    ++runs;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ok_status();
  });
  const json::Value items = parse(R"({"items":[{"id":"s1","kind":"share"}]})");
  std::string first;
  std::thread a([&] { first = json::to_text(mobile_events_handle(kPhone, "events.send", items).value()); });
  while (runs == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string second;
  std::thread b([&] { second = json::to_text(mobile_events_handle(kPhone, "events.send", items).value()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release = true;
  a.join();
  b.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(first, R"({"accepted":["s1"],"rejected":[]})");
  EXPECT_EQ(second, first);
}

TEST(PhoneOutbox, WatcherBatchesHoldThirtyTwoItemsAndTheLatestSignalOfEachKind) {
  Outboxes o;
  auto wake = background_work::WakeSignal::make();
  std::uint64_t reg = mobile_events_register(kPhone, wake).value();
  const std::string epoch = mobile_events_outbox(kPhone)->epoch;
  for (int i = 0; i < 40; ++i) mobile_events_append(kPhone, "ring", i).value();
  for (int i = 1; i <= 3; ++i) mobile_events_signal("tasks.changed", json::Object{{"at", i}});

  auto first = mobile_events_collect(kPhone, reg, epoch, 0, {}).value();
  ASSERT_EQ(first.items.size(), 32u);
  EXPECT_EQ(first.items.back().seq, 32u);
  ASSERT_EQ(first.signals.size(), 1u);
  EXPECT_EQ(json::to_text(first.signals[0].payload), R"({"at":3})");
  auto second = mobile_events_collect(kPhone, reg, epoch, 32, {{"tasks.changed", first.signals[0].change}}).value();
  EXPECT_EQ(second.items.size(), 8u);
  EXPECT_TRUE(second.signals.empty());
  // Another epoch starts from the oldest.
  EXPECT_EQ(mobile_events_collect(kPhone, reg, "old", 32, {})->items.front().seq, 1u);

  // A newer watch replaces this one; forgetting the phone ends the newer.
  std::uint64_t newer = mobile_events_register(kPhone, background_work::WakeSignal::make()).value();
  EXPECT_FALSE(mobile_events_collect(kPhone, reg, epoch, 0, {}).has_value());
  mobile_events_forget(kPhone);
  EXPECT_FALSE(mobile_events_collect(kPhone, newer, epoch, 0, {}).has_value());
}

TEST(PhoneRows, EachBuilderKeepsOrderAndWritesSortedKeys) {
  using namespace records;
  std::vector<Item> events{{1, "a", "share", 10, json::Object{{"n", 1}}}, {2, "b", "ring", 11, 2},
                           {3, "c", "share", 12, json::Object{{"n", 3}}}, {4, "d", "Share", 13, 4}};
  std::map<std::string, PhoneStats> latest{{"p1", PhoneStats{77, json::Object{{"battery", 50}}}}};
  struct Case {
    std::string name;
    json::Array rows;
    std::string written;
  };
  for (const Case& c : std::vector<Case>{
           {"empty", share_payloads({}), "[]"},
           {"empty items", event_stream_items({}), "[]"},
           {"shares", share_payloads(events), R"([{"n":1},{"n":3}])"},
           {"item", event_stream_items({events[1]}),
            R"([{"item":{"at":11,"id":"b","kind":"ring","payload":2,"seq":2},"type":"item"}])"},
           {"stats", phone_stats_rows({{"p1", "Pixel"}, {"p2", "Other"}}, latest),
            R"([{"at":77,"name":"Pixel","peer":"p1","stats":{"battery":50}},{"at":null,"name":"Other","peer":"p2","stats":null}])"},
           {"bluetooth", bluetooth_device_rows({{"Buds", true}}), R"([{"connected":true,"name":"Buds"}])"},
           {"usage", phone_app_usage_rows({{"Maps", -5}, {"Mail", 9}}), R"([{"app":"Maps","ms":-5},{"app":"Mail","ms":9}])"},
           {"drives", phone_drive_entries({{"C:", 1, 2}}),
            R"([{"dir":true,"drive":true,"free":1,"name":"C:","path":"C:\\","total":2}])"},
           {"space", drive_space_rows({{"D:", 3, 4}}), R"([{"free":3,"name":"D:","total":4}])"},
       })
    EXPECT_EQ(json::to_text(json::Value(c.rows)), c.written) << c.name;
}

}  // namespace
}  // namespace orvex::mobile_events
