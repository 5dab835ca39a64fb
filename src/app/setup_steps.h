// The setup hook's start-up steps, in their fixed order, as one table: each
// step either stops start-up with its error or writes one line to standard
// error ("{prefix}{error}") and lets the next step run. A step whose service
// is not part of this build yet has no body and is passed over.
#pragma once

#include <span>
#include <string_view>

#include "common/result.h"
#include "framework/app.h"

namespace orvex::app {

enum class OnStepFailure { stop, log };

struct SetupStep {
  int number = 0;
  std::string_view name;
  OnStepFailure on_failure = OnStepFailure::stop;
  // The start of the standard-error line of a logging step.
  std::string_view log_prefix;
  // nullptr: the service joins here once it exists.
  Status (*run)(framework::App&) = nullptr;
};

// The program's fifteen steps.
std::span<const SetupStep> setup_steps();

// Runs `steps` in order. The first stopping step that fails ends the run
// with its error; no later step runs.
Status run_setup_steps(framework::App& app, std::span<const SetupStep> steps);

}  // namespace orvex::app
