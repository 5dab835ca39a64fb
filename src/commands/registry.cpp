/*
 * Takes a webview call from the framework to the wrapper of the command it names, and words the
 * errors sent back on the way. Static registrations fill one program-wide table through add and
 * refuse_callers. After that, handle_invoke checks the calling window, finds the command and moves
 * the request and responder into its wrapper. ArgReader then fetches JSON arguments by key from a
 * body parsed at most once.
 */
#include "commands/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>

namespace orvex::commands {

// A name that cannot be demangled is returned as type.name() gives it. With the Itanium ABI, "i"
// comes out as "int".
std::string type_display_name(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = (status == 0 && demangled) ? demangled : type.name();
  // The demangler allocates its buffer with malloc, so it is freed here, after the copy into out;
  // free accepts the null left by a failure.
  std::free(demangled);
  return out;
}

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

std::string missing_key_message(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out.append(command).append(" missing required key ").append(key);
  return out;
}

std::string bytes_payload_message(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out.append(command)
      .append(" expected a value for key ")
      .append(key)
      .append(" but the IPC call used a bytes payload");
  return out;
}

std::string state_not_managed_message(std::string_view key, std::string_view command) {
  std::string out = "state not managed for field `";
  out.append(key)
      .append("` on command `")
      .append(command)
      .append("`. You must call `.manage()` before using this command");
  return out;
}

std::string not_found_message(std::string_view name) {
  std::string out = "Command ";
  out.append(name).append(" not found");
  return out;
}

// The first key asked for parses the body, and later keys reuse the tree or the same stored error.
// A bytes payload is refused before any parsing.
Result<const json::Value*> ArgReader::member(std::string_view key) {
  if (call_.request.body_kind == framework::BodyKind::Bytes) return make_error(bytes_payload_message(command_, key));
  if (!parsed_) {
    parsed_ = true;
    Result<json::ParsedBody> body = json::parse_body(call_.request.body);
    if (body.ok()) {
      body_ = std::move(body.value().value);
      repeated_ = std::move(body.value().repeated);
    } else {
      body_error_ = body.error();
    }
  }
  if (!body_) return make_error(body_error_);
  // A key given twice is refused rather than silently taking one of the values.
  if (repeated_ && repeated_->member == key) return make_error(json::duplicate_field(repeated_->key));
  return body_->find(key);  // nullptr when missing or when the body is no object
}

Registration::Registration(CommandEntry entry) { Registry::program().add(std::move(entry)); }

// The table is built on first use, so registrations in any source file may run in any order, and
// it is never destroyed.
Registry& Registry::program() {
  static Registry* registry = new Registry();  // used from static initialisers
  return *registry;
}

void Registry::add(CommandEntry entry) {
  const std::string_view name = entry.name;
  // This test also keeps name.size() within buckets_, whose last index is 36.
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) {
    std::fprintf(stderr, "orvex: command name \"%.*s\" is not 7 to 36 bytes long\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
  }
  if (find(name)) {
    std::fprintf(stderr, "orvex: command \"%.*s\" is registered twice\n", static_cast<int>(name.size()), name.data());
    std::abort();
  }
  entries_.push_back(std::move(entry));
  const CommandEntry& stored = entries_.back();
  // The slot points into the stored entry, because the argument has been moved from. The deque
  // keeps that address as it grows. The view's length is still good after the move, but its
  // characters may not be.
  buckets_[name.size()].push_back(Slot{head_word(stored.name), stored.name.data(), &stored});
}

void Registry::refuse_callers(std::string_view label_prefix, std::string_view message) {
  refusals_.push_back(Refusal{std::string(label_prefix), std::string(message)});
}

const std::string* Registry::refusal_for(std::string_view window_label) const {
  // The first matching prefix in registration order wins, and an empty prefix matches every label.
  for (const Refusal& r : refusals_)
    if (window_label.rfind(r.label_prefix, 0) == 0) return &r.message;
  return nullptr;
}

bool Registry::dispatch(CommandCall call) const {
  const CommandEntry* entry = find(call.request.command);
  if (!entry) return false;
  entry->run(std::move(call));
  return true;
}

bool dispatch_command(CommandCall call) { return Registry::program().dispatch(std::move(call)); }

void handle_invoke(framework::App* app, const framework::StateRegistry* states, framework::InvokeRequest request,
                   framework::Responder responder) {
  // The refusal and the lookup both read the request, so they come before it is moved into the
  // call.
  if (const std::string* refusal = Registry::program().refusal_for(request.window_label)) {
    responder.reject(json_io::quoted(*refusal));
    return;
  }
  const CommandEntry* entry = Registry::program().find(request.command);
  if (!entry) {
    responder.reject(json_io::quoted(not_found_message(request.command)));
    return;
  }
  entry->run(CommandCall{app, states, std::move(request), std::move(responder)});
}

}  // namespace orvex::commands
