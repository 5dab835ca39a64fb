// Every test binary ends the way the program does: the shared runtime's
// workers and blocking pool stop before the process's static objects go
// away, so work a page started (a status read, a diff) cannot run into
// objects already destroyed.
#include <gtest/gtest.h>

#include "background_work/runtime.h"

namespace orvex::test {
namespace {

class StopSharedRuntime : public ::testing::Environment {
 public:
  void TearDown() override { background_work::Runtime::shared().shutdown(); }
};

[[maybe_unused]] ::testing::Environment* const kStopSharedRuntime =
    ::testing::AddGlobalTestEnvironment(new StopSharedRuntime);

}  // namespace
}  // namespace orvex::test
