// Calls one webview command through the program's dispatcher, as a window
// would, and waits for its answer.
#pragma once

#include <future>
#include <string>

#include "framework/state.h"

namespace orvex::framework {
class App;
}

namespace orvex::test {

struct CommandAnswer {
  bool ok = false;
  std::string json;  // the result, or the error message as a JSON string
};

// Waits up to 20 s; a call left unanswered fails the running test.
CommandAnswer invoke_command(const framework::StateRegistry& states, const std::string& name, const std::string& body);
// The same call made by the window with this label ("main" above).
CommandAnswer invoke_command_from(const framework::StateRegistry& states, const std::string& window,
                                  const std::string& name, const std::string& body);

// The same call made by a window of a running program: the command gets the
// program and its managed state, and this thread (the main thread) serves
// the main loop until the answer comes.
CommandAnswer invoke_command_in(framework::App& app, const std::string& window, const std::string& name,
                                const std::string& body);
// The same call started only; its answer arrives on the future (serve the
// main loop meanwhile, e.g. with answer_of).
std::future<CommandAnswer> start_command_in(framework::App& app, const std::string& window, const std::string& name,
                                            const std::string& body);
// Serves the main loop until the started call answers (at most 20 s).
CommandAnswer answer_of(std::future<CommandAnswer>& future, const std::string& name);

// The error text of a call that must fail (the running test fails when it
// succeeds); the raw answer when it is no JSON string.
std::string invoke_error(const framework::StateRegistry& states, const std::string& name, const std::string& body);

}  // namespace orvex::test
