#include "support/command_invoke.h"

#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "commands/registry.h"

namespace orvex::test {

CommandAnswer invoke_command(const framework::StateRegistry& states, const std::string& name, const std::string& body) {
  auto promise = std::make_shared<std::promise<CommandAnswer>>();
  auto future = promise->get_future();
  framework::InvokeRequest request;
  request.command = name;
  request.window_label = "main";
  request.body = body;
  commands::handle_invoke(nullptr, &states, std::move(request),
                          framework::Responder([promise](bool ok, std::string json) {
                            promise->set_value(CommandAnswer{ok, std::move(json)});
                          }));
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer to " << name;
    return {};
  }
  return future.get();
}

}  // namespace orvex::test
