#include "support/control_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <future>

#include "app_services/context.h"
#include "app_services/window.h"
#include "commands/registry.h"
#include "json/writer.h"
#include "support/app_config.h"
#include "support/main_loop.h"
#include "support/xvfb.h"

namespace orvex::test {

namespace {

constexpr const char* kRecorder = R"(
  window.__requests = [];
  window.__answer = "";
  window.__ORVEX__.listen("orvex-control-request", (p) => {
    window.__requests.push(p);
    if (window.__answer !== "")
      window.__ORVEX__.invoke("control_reply", { id: p.id, response: JSON.parse(window.__answer) });
  });
  return "ok";)";

framework::Window* window_of(framework::App& app, const std::string& label) { return app.window(label); }

std::string quoted(const std::string& text) {
  std::string out;
  json::Writer(out).string(text);
  return out;
}

}  // namespace

control::EndpointLimits ControlFixture::limits() const {
  control::EndpointLimits l;
  l.socket_timeout = std::chrono::milliseconds(400);
  l.reply_wait = std::chrono::milliseconds(20000);
  return l;
}

void ControlFixture::SetUp() {
  if (!use_shared_display(env)) GTEST_SKIP() << "Xvfb is not available";
  env.set("HOME", dir.path().string());
  env.set("XDG_DATA_HOME", (dir / "xdg-data").string());
  std::filesystem::create_directories(dir / "tmp");
  env.set("TMPDIR", (dir / "tmp").string());
  work = dir / "work";
  std::filesystem::create_directories(work / "sub");
  std::filesystem::create_directories(dir / "work2");
  framework::AppConfig config = app_config(dir.path());
  config.windows.push_back(app::main_window_config());
  app.emplace(std::move(config));
  app->set_invoke_handler([](framework::App& a, framework::InvokeRequest request, framework::Responder responder) {
    commands::handle_invoke(&a, &a.states(), std::move(request), std::move(responder));
  });
  ASSERT_TRUE(app->build());
  start_host();
  ASSERT_TRUE(host);
  auto other = app::open_workspace_window(*app, false);
  ASSERT_TRUE(other);
  second = (*other)->label();
  for (const std::string& label : {std::string("main"), second}) {
    framework::Window* w = window_of(*app, label);
    // A page of the program with the bridge but without the workspace, whose
    // own request router would answer before the recorder does. The load
    // begins some time after the call (and on a busy machine the first page
    // may still be loading then): the recorder goes in once the page that
    // runs it is the one shown, complete, with its bridge.
    w->navigate("share-bar.html");
    ASSERT_TRUE(pump_until(
        [&] {
          return !webkit_web_view_is_loading(w->webview()) &&
                 run_page_script(w->webview(),
                                 "return String(location.pathname.endsWith('/share-bar.html') && "
                                 "document.readyState === 'complete' && typeof window.__ORVEX__ === 'object');") ==
                     "true";
        },
        120));
    ASSERT_EQ(run_page_script(w->webview(), kRecorder), "ok");
  }
}

void ControlFixture::start_host() {
  auto started = control::ControlHost::start(*app, limits());
  ASSERT_TRUE(started) << started.error();
  host = *started;
}

void ControlFixture::TearDown() {
  if (host) host->shutdown();
  host.reset();
  app.reset();
}

CallAnswer ControlFixture::call(const std::string& window, const std::string& name, const std::string& body) {
  framework::InvokeRequest r;
  r.command = name;
  r.window_label = window;
  r.body = body;
  std::optional<CallAnswer> answer;
  app->dispatch(std::move(r), framework::Responder([&answer](bool ok, std::string json) {
                  answer = CallAnswer{ok, std::move(json)};
                }));
  EXPECT_TRUE(pump_until([&] { return answer.has_value(); }));
  return answer.value_or(CallAnswer{false, "\"no answer\""});
}

std::string ControlFixture::exchange(const std::string& bytes, bool keep_open) {
  auto client = start_exchange(bytes, keep_open);
  return finish(client);
}

std::string ControlFixture::finish(std::future<std::string>& client) {
  pump_until([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60);
  return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? client.get() : "still waiting";
}

namespace {

int connect_to(const std::string& endpoint) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1))));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int ControlFixture::connect_silent() const { return connect_to(host->endpoint()); }

std::future<std::string> ControlFixture::start_exchange(const std::string& bytes, bool keep_open) {
  std::string endpoint = host->endpoint();
  return std::async(std::launch::async, [endpoint, bytes, keep_open]() -> std::string {
    int fd = connect_to(endpoint);
    if (fd < 0) return "connect failed";
    std::string_view rest = bytes;
    while (!rest.empty()) {
      ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;  // the endpoint may close early (a line over the limit)
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (!keep_open) ::shutdown(fd, SHUT_WR);
    std::string out;
    char buf[4096];
    while (true) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
  });
}

std::string ControlFixture::token_of(const std::string& session, const char* var) const {
  platform::Environment e;
  host->apply_session_env(session, e);
  return e.get(var).value_or("");
}

std::string ControlFixture::line(const std::string& token, const std::string& ns, const std::string& action,
                                 const std::string& input, const std::string& request_id) {
  return R"({"token":)" + quoted(token) + R"(,"namespace":)" + quoted(ns) + R"(,"action":)" + quoted(action) +
         R"(,"input":)" + input + R"(,"requestId":)" + quoted(request_id) + "}\n";
}

std::string ControlFixture::requests(const std::string& window) {
  return run_page_script(window_of(*app, window)->webview(), "return JSON.stringify(window.__requests);");
}

void ControlFixture::answer_with(const std::string& window, const std::string& response_json) {
  ASSERT_EQ(run_page_script(window_of(*app, window)->webview(),
                            "window.__answer = " + quoted(response_json) + "; return 'ok';"),
            "ok");
}

bool ControlFixture::wait_for_requests(const std::string& window, std::size_t count) {
  return pump_until(
      [&] {
        return run_page_script(window_of(*app, window)->webview(), "return String(window.__requests.length);") ==
               std::to_string(count);
      },
      30);
}

}  // namespace orvex::test
