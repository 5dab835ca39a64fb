// A real application on the shared test display with two workspace windows
// ("main" and a second one) showing a page of the program without the
// workspace, whose scripts record every "orvex-control-request"
// and answer it through the real `control_reply` when told what to answer;
// a ControlHost on loopback; and raw socket clients run off the main thread
// while the main loop is pumped.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "control/control_host.h"
#include "framework/app.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::test {

struct CallAnswer {
  bool ok = false;
  std::string json;  // the result, or the error as a JSON string
};

class ControlFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The endpoint's bounds for this test.
  virtual control::EndpointLimits limits() const;
  // Starts the host on the built application (before the second window opens).
  virtual void start_host();

  // A sync command from the window with this label.
  CallAnswer call(const std::string& window, const std::string& name, const std::string& body);
  // Sends `bytes` on a new connection (then ends the sending side unless
  // `keep_open`) and reads until the endpoint closes; the main loop is
  // served meanwhile.
  std::string exchange(const std::string& bytes, bool keep_open = false);
  // The same exchange left running; `finish` serves the main loop until it
  // ends and gives what the endpoint wrote.
  std::future<std::string> start_exchange(const std::string& bytes, bool keep_open = false);
  std::string finish(std::future<std::string>& client);
  // A connection made at once that sends nothing; the caller closes it.
  int connect_silent() const;
  // The token the session's agent would get ("" when none).
  std::string token_of(const std::string& session, const char* var) const;
  // A request line in the given namespace.
  static std::string line(const std::string& token, const std::string& ns, const std::string& action = "list",
                          const std::string& input = "{}", const std::string& request_id = "r1");

  // Page side: the requests a window received (a JSON array) and the
  // response it gives from now on (a JSON text; "" answers nothing).
  std::string requests(const std::string& window);
  void answer_with(const std::string& window, const std::string& response_json);
  // Waits until the window has received `count` requests.
  bool wait_for_requests(const std::string& window, std::size_t count);

  std::string second;  // the second window's label
  std::filesystem::path work;  // a project folder
  EnvGuard env;
  TempDir dir;
  std::optional<framework::App> app;
  std::shared_ptr<control::ControlHost> host;
};

}  // namespace orvex::test
