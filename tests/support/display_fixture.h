// A test with real windows on the process's shared private X display (skipped
// where Xvfb is not available), in a home and data folder of its own, and the
// program built there with one main window when the test asks for it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "framework/app.h"
#include "support/app_config.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::test {

class DisplayFixture : public ::testing::Test {
 protected:
  // A test's own SetUp calls this first and returns when IsSkipped().
  void SetUp() override {
    if (!open_display()) GTEST_SKIP() << missing_display();
    env_.set("HOME", dir_.path().string());
    env_.set("XDG_DATA_HOME", (dir_ / "xdg-data").string());
  }

  // Builds the program into `app_` with `main` as its only window; a failed
  // build fails the test (check HasFatalFailure() after).
  void build_app(framework::WindowConfig main) {
    framework::AppConfig config = app_config(dir_.path());
    config.windows.push_back(std::move(main));
    app_.emplace(std::move(config));
    ASSERT_TRUE(app_->build());
  }

  // The display the test's windows go on.
  virtual bool open_display() { return use_shared_display(env_); }
  virtual const char* missing_display() const { return "Xvfb is not available"; }

  EnvGuard env_;
  TempDir dir_;
  std::optional<framework::App> app_;
};

}  // namespace orvex::test
