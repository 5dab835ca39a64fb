// The table the dispatcher reads: every registered command, looked up by its
// exact name without allocating.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "commands/command_table.h"

namespace orvex::commands {

class Registry {
 public:
  // Adds a command. Registration happens before the first dispatch (static
  // objects, or a test's set-up), never alongside lookups. A name outside
  // 7..36 bytes or registered twice stops the program with a message.
  void add(CommandEntry entry);

  // The command named exactly `name`, or nullptr. One length test, then the
  // names of that length compared by their first 8 bytes and the rest.
  const CommandEntry* find(std::string_view name) const {
    const std::size_t n = name.size();
    if (n < kMinNameLength || n > kMaxNameLength) return nullptr;
    const std::uint64_t head = head_word(name);
    for (const Slot& slot : buckets_[n]) {
      if (slot.head == head && (n <= 8 || std::char_traits<char>::compare(slot.name + 8, name.data() + 8, n - 8) == 0))
        return slot.entry;
    }
    return nullptr;
  }

  // Moves the call into its command's wrapper and returns true; false (the
  // call released unanswered) when no command has the name.
  bool dispatch(CommandCall call) const;

  const std::deque<CommandEntry>& entries() const { return entries_; }

  // Windows whose labels begin with `label_prefix` may call no command: each
  // call from one is rejected with `message` before any lookup. Registered
  // like the commands, by the feature that owns such windows, before the
  // first dispatch.
  void refuse_callers(std::string_view label_prefix, std::string_view message);
  // The refusal for a call from the window, or nullptr when it may call.
  const std::string* refusal_for(std::string_view window_label) const;

  // The program's commands, filled by the static registrations.
  static Registry& program();

 private:
  struct Slot {
    std::uint64_t head;
    const char* name;
    const CommandEntry* entry;
  };
  static std::uint64_t head_word(std::string_view name) {
    std::uint64_t w = 0;
    std::char_traits<char>::copy(reinterpret_cast<char*>(&w), name.data(), name.size() < 8 ? name.size() : 8);
    return w;
  }

  struct Refusal {
    std::string label_prefix;
    std::string message;
  };

  std::deque<CommandEntry> entries_;  // stable addresses
  std::vector<Refusal> refusals_;
  std::array<std::vector<Slot>, kMaxNameLength + 1> buckets_{};
};

// A static registration of Registry::refuse_callers on the program's table.
struct CallerRefusal {
  CallerRefusal(std::string_view label_prefix, std::string_view message) {
    Registry::program().refuse_callers(label_prefix, message);
  }
};

// The program's dispatcher: the call goes to the registered command of its
// name; false when there is none (the framework then rejects the call with
// "Command {name} not found").
bool dispatch_command(CommandCall call);

// The handler to give the framework: dispatches each call and rejects the
// ones no command serves with "Command {name} not found".
void handle_invoke(framework::App* app, const framework::StateRegistry* states, framework::InvokeRequest request,
                   framework::Responder responder);

}  // namespace orvex::commands
