#include "support/command_invoke.h"

#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "commands/registry.h"
#include "framework/app.h"
#include "json/reader.h"
#include "support/main_loop.h"

namespace orvex::test {

CommandAnswer invoke_command(const framework::StateRegistry& states, const std::string& name, const std::string& body) {
  return invoke_command_from(states, "main", name, body);
}

namespace {

// Dispatches the call as `window` would; the answer arrives on the future.
std::future<CommandAnswer> dispatch(framework::App* app, const framework::StateRegistry& states,
                                    const std::string& window, const std::string& name, const std::string& body) {
  auto promise = std::make_shared<std::promise<CommandAnswer>>();
  std::future<CommandAnswer> future = promise->get_future();
  framework::InvokeRequest request;
  request.command = name;
  request.window_label = window;
  request.body = body;
  commands::handle_invoke(app, &states, std::move(request), framework::Responder([promise](bool ok, std::string json) {
                            promise->set_value(CommandAnswer{ok, std::move(json)});
                          }));
  return future;
}

}  // namespace

CommandAnswer invoke_command_from(const framework::StateRegistry& states, const std::string& window,
                                  const std::string& name, const std::string& body) {
  std::future<CommandAnswer> future = dispatch(nullptr, states, window, name, body);
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer to " << name;
    return {};
  }
  return future.get();
}

std::future<CommandAnswer> start_command_in(framework::App& app, const std::string& window, const std::string& name,
                                            const std::string& body) {
  return dispatch(&app, app.states(), window, name, body);
}

CommandAnswer answer_of(std::future<CommandAnswer>& future, const std::string& name) {
  if (!pump_until([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20)) {
    ADD_FAILURE() << "no answer to " << name;
    return {};
  }
  return future.get();
}

CommandAnswer invoke_command_in(framework::App& app, const std::string& window, const std::string& name,
                                const std::string& body) {
  std::future<CommandAnswer> future = start_command_in(app, window, name, body);
  return answer_of(future, name);
}

std::string invoke_error(const framework::StateRegistry& states, const std::string& name, const std::string& body) {
  CommandAnswer answer = invoke_command(states, name, body);
  EXPECT_FALSE(answer.ok) << name << " " << body << ": " << answer.json;
  auto parsed = json::parse(answer.json);
  return parsed.ok() && parsed->is_string() ? parsed->as_string() : answer.json;
}

}  // namespace orvex::test
