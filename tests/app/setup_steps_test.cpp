// The setup hook's table: the order of its fifteen steps, stopping steps
// that end start-up, logging steps that write one line and go on.
#include "app/setup_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_services/launch_args.h"

namespace orvex::app {
namespace {

// The numbers of the steps that ran, in order. The list outlives a single test, so each test that
// runs steps clears it first.
std::vector<int>& ran() {
  static std::vector<int> steps;
  return steps;
}

// The number is a template argument because the step functions take only the app: each instance is
// a separate function that knows its own number.
template <int N>
Status succeeds(framework::App&) {
  ran().push_back(N);
  return ok_status();
}

template <int N>
Status fails(framework::App&) {
  // Recorded before the error is returned, so a failing step also appears among those that ran.
  ran().push_back(N);
  return make_error("failure " + std::to_string(N));
}

framework::AppConfig config() {
  framework::AppConfig c;
  c.product_name = "Orvex";
  c.identifier = "com.orvex.desktop";
  c.runtime_workers = 1;
  return c;
}

TEST(SetupSteps, FifteenStepsInOrderWithTheirFailureRules) {
  auto steps = setup_steps();
  // Has to stop the test on a wrong size, since fixed positions up to 14 are read below.
  ASSERT_EQ(steps.size(), 15u);
  // The number is the index plus one, so steps[2] below is step 3.
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].number, static_cast<int>(i + 1));
  std::vector<int> logging;
  for (const SetupStep& s : steps)
    if (s.on_failure == OnStepFailure::log) logging.push_back(s.number);
  EXPECT_EQ(logging, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(steps[2].log_prefix, "orvex: phone outbox: ");
  EXPECT_EQ(steps[3].log_prefix, "orvex: Share history: ");
  EXPECT_EQ(steps[4].log_prefix, "orvex: phone apps: ");
  EXPECT_NE(steps[0].run, nullptr);
  EXPECT_NE(steps[14].run, nullptr);
}

TEST(SetupSteps, StoppingFailureEndsTheRunWithItsText) {
  framework::App app(config());
  // Step 2 has no function and is passed over without an error. Step 3 fails and stops the run, so
  // step 4 is not reached and the record is 1, 3.
  const SetupStep steps[] = {
      {1, "one", OnStepFailure::stop, "", succeeds<1>},
      {2, "two", OnStepFailure::stop, "", nullptr},
      {3, "three", OnStepFailure::stop, "", fails<3>},
      {4, "four", OnStepFailure::stop, "", succeeds<4>},
  };
  ran().clear();
  Status status = run_setup_steps(app, steps);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "failure 3");
  EXPECT_EQ(ran(), (std::vector<int>{1, 3}));
}

TEST(SetupSteps, LoggingFailureWritesOneLineAndGoesOn) {
  framework::App app(config());
  const SetupStep steps[] = {
      {3, "three", OnStepFailure::log, "orvex: phone outbox: ", fails<3>},
      {4, "four", OnStepFailure::log, "orvex: Share history: ", succeeds<4>},
      {5, "five", OnStepFailure::log, "orvex: phone apps: ", fails<5>},
  };
  ran().clear();
  testing::internal::CaptureStderr();
  Status status = run_setup_steps(app, steps);
  std::string err = testing::internal::GetCapturedStderr();
  // Failures that are only logged leave the overall result a success.
  EXPECT_TRUE(status);
  EXPECT_EQ(ran(), (std::vector<int>{3, 4, 5}));
  // Each line is the step's prefix, its error text and a line break; step 4 succeeded and so
  // writes nothing.
  EXPECT_EQ(err, "orvex: phone outbox: failure 3\norvex: phone apps: failure 5\n");
}

TEST(LaunchArgs, ShareAndAutostart) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(share_args({"orvex"}), std::nullopt);
  EXPECT_EQ(share_args({"orvex", "--share", "a", "b"}), (Args{"a", "b"}));
  EXPECT_EQ(share_args({"orvex", "--share", "", "/tmp/x"}), (Args{"/tmp/x"}));
  // An empty list is not the same as no value: sharing was asked for, but without any path.
  EXPECT_EQ(share_args({"orvex", "--share"}), Args{});
  // Only the first --share is the flag. What stands before it is ignored, and a second one after
  // it is taken as a path.
  EXPECT_EQ(share_args({"orvex", "x", "--share", "--share", "y"}), (Args{"--share", "y"}));
  EXPECT_TRUE(launched_by_autostart({"orvex", "--autostart"}));
  EXPECT_FALSE(launched_by_autostart({"orvex", "--Autostart"}));
  EXPECT_FALSE(launched_by_autostart({"orvex", "--autostart=1"}));
  EXPECT_FALSE(launched_by_autostart({}));
}

}  // namespace
}  // namespace orvex::app
