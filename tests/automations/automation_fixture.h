// Shared set-up of the automation store tests: a real orvex.db in a private
// folder, an emitter that keeps the change events, and a valid definition.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "automations/automation_claims.h"
#include "automations/automation_recovery.h"
#include "automations/automation_runs.h"
#include "automations/automations_store.h"
#include "json/codec.h"
#include "session_store/store_fixture.h"
#include "support/recording_emitter.h"

namespace orvex::automations::testing {

// A fixed clock for the saves; runs and claims take their times as arguments.
inline constexpr int64_t kNow = 1'700'000'000'000;

class AutomationTest : public session_store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open_store();
  }

  // A daily automation with every rule met, next due a minute after kNow.
  static AutomationUpsert upsert(const std::string& id = "a1") {
    AutomationUpsert a;
    a.id = id;
    a.name = "Nightly";
    a.prompt = "Check the build";
    a.harness = "claude";
    a.model = "sonnet";
    a.cwd = "/p";
    a.workspace_mode = "current";
    a.runtime_mode = "auto";
    a.schedule_kind = "daily";
    a.time = "09:00";
    a.day_of_week = 1;
    a.missed_run_grace_minutes = 30;
    a.next_run_at = kNow + 60'000;
    return a;
  }

  Result<Automation> save(const AutomationUpsert& a, int64_t now = kNow) {
    return automations_store_upsert(&events_, *store_, a, now);
  }
  Automation saved(const AutomationUpsert& a, int64_t now = kNow) {
    auto result = save(a, now);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : Automation();
  }
  std::string error_of_save(const AutomationUpsert& a) {
    auto result = save(a);
    return result.ok() ? "saved" : result.error();
  }
  size_t changes() const { return events_.named(kAutomationsChanged).size(); }

  test::RecordingEmitter events_;
};

template <class T>
std::string json_of(const T& value) {
  auto text = json::to_json(value);
  return text.ok() ? text.value() : "err " + text.error();
}

}  // namespace orvex::automations::testing
