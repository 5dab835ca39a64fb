/*
 * Answers questions about sinks and sources, and changes them, by driving PulseAudio's
 * asynchronous client as if it were blocking. A method starts an operation whose callback fills a
 * wait object on the stack, and Connection::finish turns the main loop until the operation ends or
 * the time runs out. No thread runs the loop between calls, so callbacks happen only inside a
 * call. open brings the connection to its ready state first, and the other methods then share it.
 */
#include "platform/sound_devices.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

namespace orvex::platform {

namespace {

// Counts for each wait on its own: a method that asks several things in a row can take this long
// for each.
constexpr auto k_call_limit = std::chrono::seconds(5);

std::string server_message(int code) { return pa_strerror(code); }

}  // namespace

// A private main loop that runs only while a call waits for its answer.
struct SoundSession::Connection {
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;

  // The context works through the loop's API, so it has to go before the loop. Either pointer may
  // still be null when open gave up half way.
  ~Connection() {
    if (context) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop) pa_mainloop_free(loop);
  }

  std::string last_error() const { return server_message(context ? pa_context_errno(context) : PA_ERR_UNKNOWN); }

  // Runs the loop until `done` holds; false when the connection failed or
  // the time ran out.
  bool run_until(const std::function<bool()>& done, int* error) {
    auto until = std::chrono::steady_clock::now() + k_call_limit;
    while (!done()) {
      pa_context_state_t state = pa_context_get_state(context);
      if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        *error = pa_context_errno(context);
        return false;
      }
      // The time left is worked out anew on each round, so unrelated events cannot extend the
      // wait. 2 s left becomes a poll timeout of 2,000,000 µs, and the full 5 s still fits an int.
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        *error = PA_ERR_TIMEOUT;
        return false;
      }
      if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
          pa_mainloop_dispatch(loop) < 0) {
        *error = PA_ERR_INTERNAL;
        return false;
      }
    }
    return true;
  }

  // Waits for an operation; its own outcome is reported through `ok`.
  Status finish(pa_operation* operation, const bool& ok) {
    // `ok` is a reference because the callback sets it while the loop below runs; a copy would
    // hold the value from before the answer. A null operation means that the request could not
    // even be started.
    if (!operation) return make_error(last_error());
    int error = 0;
    bool ran = run_until([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, &error);
    pa_operation_unref(operation);
    if (!ran) return make_error(server_message(error));
    if (!ok) return make_error(last_error());
    return ok_status();
  }
};

namespace {

struct SuccessWait {
  bool ok = false;
  static void done(pa_context*, int success, void* self) { static_cast<SuccessWait*>(self)->ok = success != 0; }
};

// What one sink or source tells: enough for mute, volume and naming.
struct EndpointInfo {
  std::string name;
  std::string description;
  bool muted = false;
  pa_cvolume volume{};
  bool monitor = false;
};

template <class Info>
EndpointInfo endpoint_info_of(const Info& info) {
  EndpointInfo out;
  out.name = info.name ? info.name : "";
  out.description = info.description ? info.description : "";
  out.muted = info.mute != 0;
  out.volume = info.volume;
  return out;
}

// Collects the items of a list answer; `ok` turns false on an error item.
struct ListWait {
  std::vector<EndpointInfo> items;
  // Starts as true because a good list brings no success flag: items come with eol 0, the end with
  // a positive eol and an error with a negative one.
  bool ok = true;
  static void sink(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* me = static_cast<ListWait*>(self);
    if (eol < 0) me->ok = false;
    if (eol == 0 && info) me->items.push_back(endpoint_info_of(*info));
  }
  static void source(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* me = static_cast<ListWait*>(self);
    if (eol < 0) me->ok = false;
    if (eol == 0 && info) {
      me->items.push_back(endpoint_info_of(*info));
      // A monitor source records what a sink plays and carries that sink's index; a real input has
      // PA_INVALID_INDEX here.
      me->items.back().monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    }
  }
};

struct ServerWait {
  std::string default_sink, default_source;
  bool ok = false;
  static void done(pa_context*, const pa_server_info* info, void* self) {
    auto* me = static_cast<ServerWait*>(self);
    // A null info is the failure answer and leaves `ok` false. Missing names become empty below,
    // which default_endpoint reports as no device.
    if (!info) return;
    me->ok = true;
    me->default_sink = info->default_sink_name ? info->default_sink_name : "";
    me->default_source = info->default_source_name ? info->default_source_name : "";
  }
};

struct StreamWait {
  std::vector<std::uint32_t> streams;
  bool ok = true;
  static void done(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
    auto* me = static_cast<StreamWait*>(self);
    if (eol < 0) me->ok = false;
    if (eol == 0 && info) me->streams.push_back(info->index);
  }
};

// Looks up one sink or source by name. An error item makes finish fail with the server's message;
// the empty check covers an answer that ends without an item, since front on an empty vector is
// undefined.
Result<EndpointInfo> endpoint(SoundSession::Connection& c, SoundFlow flow, const std::string& name) {
  ListWait wait;
  pa_operation* op = flow == SoundFlow::render
                         ? pa_context_get_sink_info_by_name(c.context, name.c_str(), &ListWait::sink, &wait)
                         : pa_context_get_source_info_by_name(c.context, name.c_str(), &ListWait::source, &wait);
  TRY_STATUS(c.finish(op, wait.ok));
  if (wait.items.empty()) return make_error(server_message(PA_ERR_NOENTITY));
  return wait.items.front();
}

}  // namespace

SoundSession::SoundSession(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
SoundSession::~SoundSession() = default;

Result<std::unique_ptr<SoundSession>> SoundSession::open() {
  auto c = std::make_unique<Connection>();
  c->loop = pa_mainloop_new();
  if (!c->loop) return make_error("Sound devices unavailable: " + server_message(PA_ERR_INTERNAL));
  c->context = pa_context_new(pa_mainloop_get_api(c->loop), "Orvex");
  if (!c->context) return make_error("Sound devices unavailable: " + server_message(PA_ERR_INTERNAL));
  if (pa_context_connect(c->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return make_error("Sound devices unavailable: " + c->last_error());
  int error = 0;
  // Connecting only begins above; requests can be made once the context is ready, so the loop
  // turns until then.
  if (!c->run_until([&] { return pa_context_get_state(c->context) == PA_CONTEXT_READY; }, &error))
    return make_error("Sound devices unavailable: " + server_message(error));
  return std::unique_ptr<SoundSession>(new SoundSession(std::move(c)));
}

Result<std::string> SoundSession::default_endpoint(SoundFlow flow) {
  ServerWait server;
  Status asked = connection_->finish(pa_context_get_server_info(connection_->context, &ServerWait::done, &server),
                                     server.ok);
  if (!asked) return make_error("No sound device: " + asked.error());
  const std::string& name = flow == SoundFlow::render ? server.default_sink : server.default_source;
  // The server may name a default that is not present, so the name is looked up before it is
  // returned.
  auto info = endpoint(*connection_, flow, name);
  // The monitor of an output is no microphone.
  if (!info.ok() || name.empty() || info->monitor)
    return make_error("No sound device: " + (info.ok() || name.empty() ? server_message(PA_ERR_NOENTITY) : info.error()));
  return name;
}

Result<bool> SoundSession::muted(SoundFlow flow, const std::string& name) {
  return TRY(endpoint(*connection_, flow, name)).muted;
}

Status SoundSession::set_muted(SoundFlow flow, const std::string& name, bool muted) {
  SuccessWait wait;
  pa_context* ctx = connection_->context;
  pa_operation* op = flow == SoundFlow::render
                         ? pa_context_set_sink_mute_by_name(ctx, name.c_str(), muted, &SuccessWait::done, &wait)
                         : pa_context_set_source_mute_by_name(ctx, name.c_str(), muted, &SuccessWait::done, &wait);
  return connection_->finish(op, wait.ok);
}

Result<double> SoundSession::volume(const std::string& output) {
  auto info = TRY(endpoint(*connection_, SoundFlow::render, output));
  // PA_VOLUME_NORM is 100 %, that is 65536: a loudest channel of 32768 gives 0.5, and an output
  // amplified beyond 100 % reads as 1.
  double level = static_cast<double>(pa_cvolume_max(&info.volume)) / PA_VOLUME_NORM;
  return std::clamp(level, 0.0, 1.0);
}

Status SoundSession::set_volume(const std::string& output, double level) {
  auto info = TRY(endpoint(*connection_, SoundFlow::render, output));
  level = std::clamp(level, 0.0, 1.0);
  auto wanted = static_cast<pa_volume_t>(std::lround(level * PA_VOLUME_NORM));
  pa_cvolume volume = info.volume;
  // pa_cvolume_scale needs a valid volume; an invalid one is replaced by a single channel at the
  // wanted level.
  if (!pa_cvolume_valid(&volume)) pa_cvolume_set(&volume, 1, wanted);
  // Scaling sets the loudest channel to `wanted` and moves the others in proportion: channels at
  // 65536 and 32768 with a level of 0.5 become 32768 and 16384. That is why the current volume is
  // read first.
  pa_cvolume_scale(&volume, wanted);
  SuccessWait wait;
  return connection_->finish(
      pa_context_set_sink_volume_by_name(connection_->context, output.c_str(), &volume, &SuccessWait::done, &wait),
      wait.ok);
}

Result<std::vector<SoundOutput>> SoundSession::outputs() {
  ListWait wait;
  TRY_STATUS(connection_->finish(pa_context_get_sink_info_list(connection_->context, &ListWait::sink, &wait), wait.ok));
  std::vector<SoundOutput> out;
  for (auto& item : wait.items) {
    // The name is the id that later calls need, so a sink without one could not be addressed.
    if (item.name.empty()) continue;
    out.push_back({item.name, item.description.empty() ? "Sound output" : item.description});
  }
  return out;
}

Status SoundSession::set_default_output(const std::string& id) {
  // The server would remember a name it does not know as the default to
  // come; here only a present output counts.
  TRY(endpoint(*connection_, SoundFlow::render, id));
  SuccessWait set;
  TRY_STATUS(connection_->finish(
      pa_context_set_default_sink(connection_->context, id.c_str(), &SuccessWait::done, &set), set.ok));
  // The default has changed by now, so a failure to list the streams is reported with the new
  // default in place.
  StreamWait streams;
  TRY_STATUS(connection_->finish(
      pa_context_get_sink_input_info_list(connection_->context, &StreamWait::done, &streams), streams.ok));
  // A stream that refuses to move keeps playing where it was; the default
  // has changed all the same.
  for (std::uint32_t stream : streams.streams) {
    SuccessWait moved;
    (void)connection_->finish(pa_context_move_sink_input_by_name(connection_->context, stream, id.c_str(),
                                                                 &SuccessWait::done, &moved),
                              moved.ok);
  }
  return ok_status();
}

}  // namespace orvex::platform
