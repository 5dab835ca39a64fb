// Declaring a webview command: one declaration beside the feature that owns
// it, with the command's mode, its inputs in reading order and its body.
//
//   #include "commands/command.h"
//   using namespace orvex::commands;
//
//   // Synchronous: read, run and answered on the main thread.
//   ORVEX_COMMAND(pty_resize, sync,
//                 params(state<pty::PtyHost>("pty"), arg<std::string>("id"),
//                        arg<std::uint16_t>("cols"), arg<std::uint16_t>("rows")),
//                 [](pty::PtyHost& pty, std::string id, std::uint16_t cols,
//                    std::uint16_t rows) -> Status { return pty.resize(id, cols, rows); });
//
//   // On the blocking pool (`git_read` for the git-read gate): the body is
//   // plain blocking code; managed state is looked up on the blocking worker.
//   ORVEX_COMMAND(tasks_get, blocking,
//                 params(state<tasks::TaskStore>("store"), arg<std::string>("id")),
//                 [](tasks::TaskStore& store, std::string id) -> Result<std::optional<Task>> {
//                   return store.get(id);
//                 });
//
//   // On the asynchronous workers: a plain body, or a coroutine returning
//   // asio::awaitable<...> that may co_await other work.
//   ORVEX_COMMAND(perf_ping_pool, async, params(), [] {});
//
// The command's name is the identifier; it must be one of the names of the
// command table (command_table.h), and a test holds every registration to
// that table's mode and keys. Inputs:
//   app()                 the application handle (AppHandle), never fails
//   window()              the calling window (CallingWindow), never fails
//   webview_window()      the calling window, which must be a webview window
//   state<T>("key")       the managed T, passed as T&
//   arg<T>("key")         a JSON argument; optional when T is std::optional<U>
// A body returns a value, Result<T>, Status, nothing, or RecordResult<T, E>
// (failures written as the record E instead of a message). A result is
// answered as its JSON text (a Bytes result as raw bytes, which the page
// gets as an ArrayBuffer); a failure as its message in a JSON string.
//
// The ClickUp commands return RecordResult<T, records::ClickUpError>: a type
// with to_value() (or a JSON codec) is written as its object.
//
// Declare commands in a .cpp file (a header would register them once per
// includer, which stops the program at start). Registrations are static
// objects; the executables link orvex_core whole (WHOLE_ARCHIVE in
// CMakeLists.txt) so that the linker keeps every one even though nothing
// refers to them.
#pragma once

#include <asio/awaitable.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "background_work/background_work.h"
#include "commands/json_io.h"
#include "commands/types.h"
#include "common/result.h"
#include "framework/invoke.h"
#include "framework/state.h"
#include "json/value.h"

namespace orvex::commands {

// One webview call as the framework delivers it.
struct CommandCall {
  framework::App* app = nullptr;
  const framework::StateRegistry* states = nullptr;
  framework::InvokeRequest request;
  framework::Responder responder;
};

// The full name of a type, for messages ("orvex::pty::PtyHost").
std::string type_display_name(const std::type_info& type);

// Thrown inside blocking work when a managed state was never registered; the
// runner turns it into the panic text of the call.
class StateNotManaged : public std::runtime_error {
 public:
  explicit StateNotManaged(const std::type_info& type)
      : std::runtime_error("state() called before manage() for " + type_display_name(type)) {}
};

// The application handle: the application and its managed state.
class AppHandle {
 public:
  AppHandle() = default;
  AppHandle(framework::App* app, const framework::StateRegistry* states) : app_(app), states_(states) {}
  framework::App* app() const { return app_; }

  // The managed T, or nullptr when it was never registered.
  template <class T>
  std::shared_ptr<T> try_state() const {
    return states_ ? states_->get<T>() : nullptr;
  }
  // The managed T; throws StateNotManaged when it was never registered.
  template <class T>
  T& state() const {
    std::shared_ptr<T> s = try_state<T>();
    if (!s) throw StateNotManaged(typeid(T));
    return *s;  // managed state lives as long as the application
  }

 private:
  framework::App* app_ = nullptr;
  const framework::StateRegistry* states_ = nullptr;
};

struct CallingWindow {
  std::string label;
  bool is_webview_window = true;
};

// A body result whose failure is written as the record E (for example the
// ClickUp error) instead of a message string.
// A failure on its way out of a function returning any RecordResult<T, E>.
template <class E>
struct RecordFailure {
  E error;
};

template <class T, class E>
class RecordResult {
 public:
  RecordResult(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  RecordResult(RecordFailure<E> f) : data_(std::in_place_index<1>, std::move(f.error)) {}
  static RecordResult failure(E error) { return RecordResult(std::in_place_index<1>, std::move(error)); }
  bool ok() const { return data_.index() == 0; }
  const T& value() const { return std::get<0>(data_); }
  T& value() { return std::get<0>(data_); }
  const E& error() const { return std::get<1>(data_); }

 private:
  template <std::size_t I, class V>
  RecordResult(std::in_place_index_t<I> i, V&& v) : data_(i, std::forward<V>(v)) {}
  std::variant<T, E> data_;
};
template <class E>
class RecordResult<void, E> {
 public:
  RecordResult() = default;
  RecordResult(RecordFailure<E> f) : error_(std::move(f.error)) {}
  static RecordResult failure(E error) {
    RecordResult r;
    r.error_ = std::move(error);
    return r;
  }
  bool ok() const { return !error_; }
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};

// --- messages ----------------------------------------------------------------------

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key_message(std::string_view command, std::string_view key);
std::string bytes_payload_message(std::string_view command, std::string_view key);
std::string state_not_managed_message(std::string_view key, std::string_view command);
inline constexpr std::string_view kNotAWebviewWindow = "current webview is not a WebviewWindow";
std::string not_found_message(std::string_view name);

// --- reading the inputs --------------------------------------------------------------

// Reads the inputs of one call; parses the body once, at the first JSON argument.
class ArgReader {
 public:
  ArgReader(std::string_view command, const CommandCall& call) : command_(command), call_(call) {}
  std::string_view command() const { return command_; }
  const CommandCall& call() const { return call_; }
  AppHandle app() const { return AppHandle(call_.app, call_.states); }

  // The member under `key` (nullptr when missing or when the body is not an
  // object), or the reason the body cannot be read.
  Result<const json::Value*> member(std::string_view key);

 private:
  std::string_view command_;
  const CommandCall& call_;
  bool parsed_ = false;
  std::optional<json::Value> body_;
  std::optional<json::RepeatedKey> repeated_;
  std::string body_error_;
};

template <class T>
struct JsonArg {
  using Stored = T;
  static constexpr bool kDeferredInWork = false;
  std::string_view key;

  ArgSpec spec() const;
  Result<T> read(ArgReader& r) const {
    Result<const json::Value*> m = r.member(key);
    if (!m.ok()) return make_error(invalid_args_message(key, r.command(), m.error()));
    const json::Value* v = m.value();
    if constexpr (json_io::IsOptional<T>::value) {
      if (!v || v->is_null()) return T{};
    } else {
      if (!v) return make_error(invalid_args_message(key, r.command(), missing_key_message(r.command(), key)));
    }
    T out{};
    Status s = json_io::decode(*v, out);
    if (!s.ok()) return make_error(invalid_args_message(key, r.command(), s.error()));
    return out;
  }
  static T&& pass(T& v) { return std::move(v); }
};

template <class T>
struct StateArg {
  using Stored = std::shared_ptr<T>;
  // In blocking modes the state is looked up inside the work.
  static constexpr bool kDeferredInWork = true;
  std::string_view key;

  Result<Stored> read(ArgReader& r) const {
    Stored s = r.app().template try_state<T>();
    if (!s) return make_error(state_not_managed_message(key, r.command()));
    return s;
  }
  Stored resolve_in_work(const AppHandle& app) const {
    Stored s = app.template try_state<T>();
    if (!s) throw StateNotManaged(typeid(T));
    return s;
  }
  static T& pass(Stored& s) { return *s; }
};

struct AppArg {
  using Stored = AppHandle;
  static constexpr bool kDeferredInWork = false;
  Result<AppHandle> read(ArgReader& r) const { return r.app(); }
  static AppHandle pass(AppHandle& a) { return a; }
};

struct WindowArg {
  using Stored = CallingWindow;
  static constexpr bool kDeferredInWork = false;
  bool require_webview_window = false;
  Result<CallingWindow> read(ArgReader& r) const {
    const auto& req = r.call().request;
    if (require_webview_window && !req.from_webview_window) return make_error(std::string(kNotAWebviewWindow));
    return CallingWindow{req.window_label, req.from_webview_window};
  }
  static CallingWindow pass(CallingWindow& w) { return std::move(w); }
};

template <class T>
JsonArg<T> arg(std::string_view key) {
  return JsonArg<T>{key};
}
template <class T>
StateArg<T> state(std::string_view key) {
  return StateArg<T>{key};
}
inline AppArg app() { return {}; }
inline WindowArg window() { return WindowArg{false}; }
inline WindowArg webview_window() { return WindowArg{true}; }

template <class... P>
std::tuple<P...> params(P... p) {
  return std::tuple<P...>(std::move(p)...);
}

// --- the argument types' names, for the table check -----------------------------------

template <class T>
struct ArgTypeOf {
  static constexpr ArgType value = ArgType::Record;  // records and enums
};
template <class T>
struct ArgTypeOf<std::optional<T>> : ArgTypeOf<T> {};
template <> struct ArgTypeOf<std::string> { static constexpr ArgType value = ArgType::String; };
template <> struct ArgTypeOf<bool> { static constexpr ArgType value = ArgType::Bool; };
template <> struct ArgTypeOf<std::uint8_t> { static constexpr ArgType value = ArgType::U8; };
template <> struct ArgTypeOf<std::uint16_t> { static constexpr ArgType value = ArgType::U16; };
template <> struct ArgTypeOf<std::uint32_t> { static constexpr ArgType value = ArgType::U32; };
template <> struct ArgTypeOf<std::uint64_t> { static constexpr ArgType value = ArgType::U64; };
template <> struct ArgTypeOf<std::int64_t> { static constexpr ArgType value = ArgType::I64; };
template <> struct ArgTypeOf<double> { static constexpr ArgType value = ArgType::F64; };
template <> struct ArgTypeOf<std::vector<std::string>> { static constexpr ArgType value = ArgType::StringArray; };
template <> struct ArgTypeOf<std::map<std::string, std::string>> { static constexpr ArgType value = ArgType::StringMap; };
template <> struct ArgTypeOf<json::Value> { static constexpr ArgType value = ArgType::Any; };

template <class T>
ArgSpec JsonArg<T>::spec() const {
  return ArgSpec{key, json_io::IsOptional<T>::value, ArgTypeOf<T>::value, {}};
}

// --- the registry entry ---------------------------------------------------------------

struct CommandEntry {
  std::string_view name;
  Mode mode = Mode::Sync;
  WindowUse window = WindowUse::None;
  std::vector<ArgSpec> args;  // JSON arguments in reading order
  // Carries the call out (sync) or starts its task (the other modes).
  std::function<void(CommandCall&&)> run;
};

// Adds the entry to the program's registry when constructed (a static object).
struct Registration {
  explicit Registration(CommandEntry entry);
};

// --- replies ----------------------------------------------------------------------------

struct Reply {
  bool ok;
  std::string json;  // the bytes themselves when `bytes`
  bool bytes = false;
};

// A result answered as raw bytes (the page gets an ArrayBuffer), not JSON.
struct Bytes {
  std::string data;
};

template <class R>
struct IsRecordResult : std::false_type {};
template <class T, class E>
struct IsRecordResult<RecordResult<T, E>> : std::true_type {};

template <class T>
Reply encode_success(const T& value) {
  Result<std::string> text = json_io::encode(value);
  if (!text.ok()) return Reply{false, json_io::quoted(text.error())};
  return Reply{true, std::move(text).value()};
}

template <class R>
Reply encode_outcome(R&& outcome) {
  using D = std::decay_t<R>;
  if constexpr (std::is_same_v<D, Bytes>) {
    return Reply{true, std::move(outcome.data), true};
  } else if constexpr (std::is_same_v<D, Result<Bytes>>) {
    if (!outcome.ok()) return Reply{false, json_io::quoted(outcome.error())};
    return Reply{true, std::move(outcome.value().data), true};
  } else if constexpr (std::is_same_v<D, Status>) {
    if (!outcome.ok()) return Reply{false, json_io::quoted(outcome.error())};
    return Reply{true, "null"};
  } else if constexpr (background_work::detail::IsResult<D>::value) {
    if (!outcome.ok()) return Reply{false, json_io::quoted(outcome.error())};
    return encode_success(outcome.value());
  } else if constexpr (IsRecordResult<D>::value) {
    if (!outcome.ok()) {
      Result<std::string> text = json_io::encode(outcome.error());
      if (!text.ok()) return Reply{false, json_io::quoted(text.error())};
      return Reply{false, std::move(text).value()};
    }
    if constexpr (requires { outcome.value(); }) return encode_success(outcome.value());
    else return Reply{true, "null"};
  } else {
    return encode_success(outcome);
  }
}

inline void send(const framework::Responder& responder, Reply reply) {
  if (reply.bytes) responder.resolve_bytes(std::move(reply.json));
  else if (reply.ok) responder.resolve(std::move(reply.json));
  else responder.reject(std::move(reply.json));
}

// --- modes ------------------------------------------------------------------------------

template <Mode M>
struct ModeTag {
  static constexpr Mode value = M;
};
inline constexpr ModeTag<Mode::Sync> sync{};
inline constexpr ModeTag<Mode::Async> async{};
inline constexpr ModeTag<Mode::Blocking> blocking{};
inline constexpr ModeTag<Mode::GitRead> git_read{};

// A blocking command whose work did not end (it panicked or was cancelled)
// answers the runner's text behind this prefix instead of the bare text; the
// body's own errors stay unchanged.
struct JobFailurePrefix {
  std::string_view text;
};

namespace detail {

template <class T>
struct IsAwaitable : std::false_type {};
template <class T, class E>
struct IsAwaitable<asio::awaitable<T, E>> : std::true_type {};

template <class... P>
using StoredTuple = std::tuple<std::optional<typename P::Stored>...>;

// Reads the inputs in order; stops at the first failure and gives its message.
// With `defer_state`, managed state is left for the work to look up.
template <bool defer_state, class... P, std::size_t... I>
std::optional<std::string> read_inputs(const std::tuple<P...>& params, ArgReader& reader,
                                       StoredTuple<P...>& out, std::index_sequence<I...>) {
  std::optional<std::string> failure;
  auto step = [&](const auto& param, auto& slot) {
    using Param = std::decay_t<decltype(param)>;
    if (failure) return;
    if constexpr (defer_state && Param::kDeferredInWork) {
      return;
    } else {
      auto r = param.read(reader);
      if (!r.ok()) failure = r.error();
      else slot.emplace(std::move(r).value());
    }
  };
  (step(std::get<I>(params), std::get<I>(out)), ...);
  return failure;
}

template <class... P, std::size_t... I>
void resolve_deferred(const std::tuple<P...>& params, const AppHandle& app, StoredTuple<P...>& values,
                      std::index_sequence<I...>) {
  auto step = [&](const auto& param, auto& slot) {
    using Param = std::decay_t<decltype(param)>;
    if constexpr (Param::kDeferredInWork) slot.emplace(param.resolve_in_work(app));
  };
  (step(std::get<I>(params), std::get<I>(values)), ...);
}

template <class Body, class... P, std::size_t... I>
decltype(auto) call_body(const Body& body, StoredTuple<P...>& values, std::index_sequence<I...>) {
  return body(P::pass(*std::get<I>(values))...);
}

template <class Body, class... P>
using BodyResult = decltype(call_body<Body, P...>(std::declval<const Body&>(), std::declval<StoredTuple<P...>&>(),
                                                  std::index_sequence_for<P...>{}));

// Runs a plain body and encodes its outcome; an exception becomes a failure
// with its text.
template <class F>
Reply run_and_encode(F&& f) {
  try {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      f();
      return Reply{true, "null"};
    } else {
      return encode_outcome(f());
    }
  } catch (const std::exception& e) {
    return Reply{false, json_io::quoted(e.what())};
  } catch (...) {
    return Reply{false, json_io::quoted("command failed")};
  }
}

template <class T>
struct ArgSpecOf {
  static std::optional<ArgSpec> get(const T&) { return std::nullopt; }
};
template <class T>
struct ArgSpecOf<JsonArg<T>> {
  static std::optional<ArgSpec> get(const JsonArg<T>& a) { return a.spec(); }
};

// The answer of a blocking command, written once the work (and its permit)
// is done: the body's outcome, or the runner's failure text (a panic, a
// cancellation, a closed gate).
// A record-result command whose error type names a failure for work that
// did not end (E::job_failed()) answers that record instead of the text.
template <class W>
void send_work_result(const framework::Responder& responder, W done) {
  if (!done.ok()) {
    if constexpr (!std::is_same_v<W, Status>) {
      using R = std::decay_t<decltype(done.value())>;
      if constexpr (IsRecordResult<R>::value) {
        using E = std::decay_t<decltype(std::declval<const R&>().error())>;
        if constexpr (requires { E::job_failed(); }) {
          send(responder, encode_outcome(R::failure(E::job_failed())));
          return;
        }
      }
    }
    responder.reject(json_io::quoted(done.error()));
  } else if constexpr (std::is_same_v<W, Status>) {
    send(responder, Reply{true, "null"});
  } else {
    send(responder, encode_outcome(std::move(done).value()));
  }
}

}  // namespace detail

// Builds the registry entry of one command.
template <Mode M, class... P, class Body>
CommandEntry make_command(std::string_view name, ModeTag<M>, std::tuple<P...> params, Body body,
                          JobFailurePrefix job_failure = {}) {
  CommandEntry entry;
  entry.name = name;
  entry.mode = M;
  std::apply(
      [&](const auto&... p) {
        auto add = [&](const auto& one) {
          using Param = std::decay_t<decltype(one)>;
          if constexpr (std::is_same_v<Param, WindowArg>) {
            entry.window = one.require_webview_window ? WindowUse::WebviewWindow : WindowUse::AnyWindow;
          }
          if (auto spec = detail::ArgSpecOf<Param>::get(one)) entry.args.push_back(*spec);
        };
        (add(p), ...);
      },
      params);

  using Seq = std::index_sequence_for<P...>;
  using Values = detail::StoredTuple<P...>;
  auto shared = std::make_shared<const std::pair<std::tuple<P...>, Body>>(std::move(params), std::move(body));

  if constexpr (M == Mode::Sync) {
    entry.run = [shared, name](CommandCall&& call) {
      ArgReader reader(name, call);
      Values values;
      if (auto failure = detail::read_inputs<false>(shared->first, reader, values, Seq{})) {
        call.responder.reject(json_io::quoted(*failure));
        return;
      }
      send(call.responder,
           detail::run_and_encode([&]() -> decltype(auto) { return detail::call_body<Body, P...>(shared->second, values, Seq{}); }));
    };
  } else if constexpr (M == Mode::Async) {
    entry.run = [shared, name](CommandCall&& call) {
      background_work::Runtime::shared().spawn(
          [shared, name, call = std::move(call)]() mutable -> asio::awaitable<void> {
            ArgReader reader(name, call);
            Values values;
            if (auto failure = detail::read_inputs<false>(shared->first, reader, values, Seq{})) {
              call.responder.reject(json_io::quoted(*failure));
              co_return;
            }
            using R = detail::BodyResult<Body, P...>;
            if constexpr (detail::IsAwaitable<R>::value) {
              std::optional<Reply> reply;
              try {
                if constexpr (std::is_void_v<typename R::value_type>) {
                  co_await detail::call_body<Body, P...>(shared->second, values, Seq{});
                  reply = Reply{true, "null"};
                } else {
                  auto outcome = co_await detail::call_body<Body, P...>(shared->second, values, Seq{});
                  reply = encode_outcome(std::move(outcome));
                }
              } catch (const std::exception& e) {
                reply = Reply{false, json_io::quoted(e.what())};
              } catch (...) {
                reply = Reply{false, json_io::quoted("command failed")};
              }
              send(call.responder, std::move(*reply));
            } else {
              send(call.responder, detail::run_and_encode([&]() -> decltype(auto) {
                     return detail::call_body<Body, P...>(shared->second, values, Seq{});
                   }));
            }
          });
    };
  } else {
    entry.run = [shared, name, job_failure](CommandCall&& call) {
      background_work::Runtime::shared().spawn(
          [shared, name, job_failure, call = std::move(call)]() mutable -> asio::awaitable<void> {
            ArgReader reader(name, call);
            auto values = std::make_shared<Values>();
            if (auto failure = detail::read_inputs<true>(shared->first, reader, *values, Seq{})) {
              call.responder.reject(json_io::quoted(*failure));
              co_return;
            }
            using R = detail::BodyResult<Body, P...>;
            // The work owns the decoded inputs and the application handle;
            // they are dropped on the blocking worker when it ends.
            auto work = [shared, values, app = reader.app()]() mutable -> R {
              detail::resolve_deferred(shared->first, app, *values, Seq{});
              return detail::call_body<Body, P...>(shared->second, *values, Seq{});
            };
            values.reset();
            if constexpr (M == Mode::GitRead) {
              detail::send_work_result(call.responder, co_await background_work::run_git_read_work(std::move(work)));
            } else if (!job_failure.text.empty()) {
              // The body's outcome travels inside a value, so that only the
              // runner's own failure comes back as the outer error.
              using W = background_work::detail::WorkResult<decltype(work)>;
              // Named, not a temporary of the co_await expression: GCC 12
              // destroys such temporaries a second time after resuming.
              auto carried = [work = std::move(work)]() mutable -> Result<W> { return Result<W>(W(work())); };
              auto done = co_await background_work::run_blocking_work(std::move(carried));
              if (!done.ok()) {
                call.responder.reject(json_io::quoted(std::string(job_failure.text) + done.error()));
              } else {
                detail::send_work_result(call.responder, std::move(done).value());
              }
            } else {
              detail::send_work_result(call.responder, co_await background_work::run_blocking_work(std::move(work)));
            }
          });
    };
  }
  return entry;
}

}  // namespace orvex::commands

#define ORVEX_COMMAND(name, ...)                                                    \
  static const ::orvex::commands::Registration ORVEX_CONCAT(orvex_command_, name) { \
    ::orvex::commands::make_command(#name, __VA_ARGS__)                             \
  }
