// Remote machines added by URL and token: remote-machines.json, the four
// commands, and host calls to a real loopback host agent stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "json/reader.h"
#include "records/protected_token.h"
#include "remote/remote_connections.h"
#include "remote/remote_machines.h"
#include "remote/remote_rpc.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/http_loopback.h"
#include "support/loopback.h"
#include "support/secret_service_session.h"
#include "support/silent_listener.h"
#include "support/temp_dir.h"

namespace orvex::remote {
namespace {

namespace fs = std::filesystem;

constexpr const char* kToken = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_q";

// A host agent on loopback: environment.describe answers with the identity
// the test sets; every request is noted.
class HostStub {
 public:
  HostStub() {
    http.server.Post("/rpc", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex);
      last_body = req.body;
      last_authorization = req.get_header_value("Authorization");
      ++requests;
      if (req.get_header_value("Authorization") != std::string("Bearer ") + kToken) {
        res.status = 401;
        res.set_content(R"({"error":"unknown device"})", "application/json");
        return;
      }
      res.set_content(R"({"result":{"protocolVersion":)" + protocol + R"(,"environmentId":")" + environment +
                          R"(","name":"studio","capabilities":[]}})",
                      "application/json");
    });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(http.port()); }

  test::HttpLoopback http;
  std::mutex mutex;
  std::string protocol = "1";
  std::string environment = "env-1";
  std::string last_body, last_authorization;
  std::atomic<int> requests{0};
};

class RemoteMachines : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!keyring.failure().empty()) GTEST_SKIP() << keyring.failure();
    env.set("XDG_DATA_HOME", dir.path().string());
    states.manage(std::make_shared<RemoteConnections>());
  }
  fs::path file() const { return dir.path() / "com.orvex.desktop" / "remote-machines.json"; }
  std::string connect(const std::string& name, const std::string& url, const std::string& token = kToken) {
    auto answer = test::invoke_command(states, "remote_connect",
                                       R"({"name":")" + name + R"(","url":")" + url + R"(","token":")" + token + "\"}");
    return answer.json;
  }

  test::SecretServiceSession keyring;
  test::TempDir dir;
  test::EnvGuard env;
  framework::StateRegistry states;
  HostStub host;
};

TEST_F(RemoteMachines, NoFileListsNothingAndDisconnectCreatesTheFile) {
  EXPECT_EQ(test::invoke_command(states, "remote_machines", "{}").json, "[]");
  EXPECT_FALSE(fs::exists(file()));
  auto answer = test::invoke_command(states, "remote_disconnect", R"({"machineId":"x"})");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "null");
  EXPECT_EQ(test::read_file(file()), "[]");
}

TEST_F(RemoteMachines, ConnectStoresTheMachineWithItsTokenProtected) {
  std::string added = connect("", host.url() + "/");
  auto machine = json::parse(added).value();
  ASSERT_TRUE(machine.is_object()) << added;
  EXPECT_EQ(machine.find("name")->as_string(), "studio");
  EXPECT_EQ(machine.find("endpoint")->as_string(), host.url());
  EXPECT_EQ(added.find(kToken), std::string::npos);
  EXPECT_EQ(host.last_authorization, std::string("Bearer ") + kToken);
  EXPECT_EQ(host.last_body, R"({"environmentId":null,"method":"environment.describe","params":{},"version":1})");

  std::string stored = test::read_file(file());
  EXPECT_EQ(stored.find(kToken), std::string::npos);
  EXPECT_EQ(stored.rfind(R"([{"id":")", 0), 0u) << stored;
  EXPECT_EQ(test::invoke_command(states, "remote_machines", "{}").json, "[" + added + "]");

  // The same host again keeps its id, moves to the end, takes the new name.
  host.environment = "env-2";
  std::string other = connect("other", host.url());
  host.environment = "env-1";
  std::string again = connect(std::string(150, 'n'), host.url());
  auto second = json::parse(again).value();
  EXPECT_EQ(second.find("id")->as_string(), machine.find("id")->as_string());
  EXPECT_EQ(second.find("name")->as_string(), std::string(100, 'n'));
  EXPECT_EQ(test::invoke_command(states, "remote_machines", "{}").json, "[" + other + "," + again + "]");

  // Requests carry the stored identity and the decrypted token.
  std::string id = machine.find("id")->as_string();
  auto reply = test::invoke_command(
      states, "remote_request", R"({"machineId":")" + id + R"(","method":"projects.list","params":{"b":1,"a":2}})");
  EXPECT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(host.last_body, R"({"environmentId":"env-1","method":"projects.list","params":{"a":2,"b":1},"version":1})");
  EXPECT_EQ(host.last_authorization, std::string("Bearer ") + kToken);

  // The host now reports another identity.
  host.environment = "env-9";
  EXPECT_EQ(test::invoke_error(states, "remote_request",
                               R"({"machineId":")" + id + R"(","method":"environment.describe","params":{}})"),
            "Host identity changed. Add this machine again before continuing.");

  ASSERT_TRUE(test::invoke_command(states, "remote_disconnect", R"({"machineId":")" + id + "\"}").ok);
  EXPECT_EQ(test::invoke_command(states, "remote_machines", "{}").json, "[" + other + "]");
}

TEST_F(RemoteMachines, ConnectRefusals) {
  struct Case {
    std::string url, token, error;
  };
  const std::string t = kToken;
  const std::vector<Case> cases = {
      {"not a url", t, "Enter a valid host URL"},
      {"http://example.com", t, "Use HTTPS, or an HTTP loopback address forwarded through SSH"},
      {"ftp://127.0.0.1", t, "Use HTTPS, or an HTTP loopback address forwarded through SSH"},
      {"https://example.com/api", t, "Host URL must contain only the scheme, hostname, and port"},
      {"https://example.com/?a=1", t, "Host URL must contain only the scheme, hostname, and port"},
      {"https://example.com/#top", t, "Host URL must contain only the scheme, hostname, and port"},
      {"https://me@example.com", t, "Host URL must contain only the scheme, hostname, and port"},
      {host.url(), t.substr(1), "Enter the device token issued by orvex-host pair"},
      {host.url(), t + "x", "Enter the device token issued by orvex-host pair"},
      {host.url(), "+" + t.substr(1), "Enter the device token issued by orvex-host pair"},
      {host.url(), "/" + t.substr(1), "Enter the device token issued by orvex-host pair"},
  };
  for (const auto& c : cases) {
    std::string error = test::invoke_error(
        states, "remote_connect", R"({"name":"x","url":")" + c.url + R"(","token":")" + c.token + "\"}");
    EXPECT_EQ(error, c.error) << c.url << " " << c.token;
  }
  EXPECT_EQ(host.requests.load(), 0);

  for (std::string protocol : {"2", "1.0", "\"1\""}) {
    host.protocol = protocol;
    EXPECT_EQ(test::invoke_error(states, "remote_connect",
                                 R"({"name":"x","url":")" + host.url() + R"(","token":")" + t + "\"}"),
              "This host uses an incompatible protocol version")
        << protocol;
  }
  EXPECT_FALSE(fs::exists(file()));
}

TEST(RemoteEndpoint, NormalisedForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  https://HOST:443/ ", "https://host"},
      {"https://Host.Example:8443", "https://host.example:8443"},
      {"http://localhost:3774/", "http://localhost:3774"},
      {"http://127.9.8.7:1", "http://127.9.8.7:1"},
      {"http://[::1]:3774", "http://[::1]:3774"},
  };
  for (const auto& [url, endpoint] : cases) {
    auto got = remote_endpoint_from_url(url);
    ASSERT_TRUE(got.ok()) << url << ": " << got.error();
    EXPECT_EQ(*got, endpoint) << url;
  }
}

TEST_F(RemoteMachines, StoreFilesOnDisk) {
  fs::create_directories(file().parent_path());
  // An element without environmentId: every command refuses, nothing is rewritten.
  const std::string broken = R"([{"id":"a","name":"n","endpoint":"http://127.0.0.1:1","token":"t"}])";
  test::write_file(file(), broken);
  for (const char* command : {"remote_machines", "remote_disconnect"})
    EXPECT_EQ(test::invoke_error(states, command, R"({"machineId":"a"})"), "Remote connection store is invalid");
  EXPECT_EQ(test::invoke_error(states, "remote_request", R"({"machineId":"a","method":"files.list","params":{}})"),
            "Remote connection store is invalid");
  EXPECT_EQ(test::read_file(file()), broken);

  // An unlisted method is refused before the file is read; an unknown id after.
  EXPECT_EQ(test::invoke_error(states, "remote_request", R"({"machineId":"a","method":"files.delete","params":{}})"),
            "Unsupported remote operation");
  test::write_file(file(), "[]");
  EXPECT_EQ(test::invoke_error(states, "remote_request", R"({"machineId":"a","method":"files.list","params":{}})"),
            "Machine is no longer connected");

  // An older file's plain token is used, then written back protected.
  test::write_file(file(), R"([{"id":"a","name":"n","endpoint":")" + host.url() +
                               R"(","environmentId":"env-1","token":")" + kToken + R"(","ssh":null}])");
  auto reply = test::invoke_command(states, "remote_request", R"({"machineId":"a","method":"files.list","params":{}})");
  EXPECT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(host.last_authorization, std::string("Bearer ") + kToken);
  connect("again", host.url());
  EXPECT_EQ(test::read_file(file()).find(kToken), std::string::npos);

  // A protected token this user's key cannot open is never sent.
  const int before = host.requests.load();
  std::string foreign = records::protect_token(kToken).value();
  foreign[20] = foreign[20] == 'A' ? 'B' : 'A';
  test::write_file(file(), R"([{"id":"a","name":"n","endpoint":")" + host.url() +
                               R"(","environmentId":"env-1","token":")" + foreign + R"(","ssh":null}])");
  EXPECT_EQ(test::invoke_error(states, "remote_request", R"({"machineId":"a","method":"files.list","params":{}})"),
            std::string(records::kTokenUnreadable));
  EXPECT_EQ(host.requests.load(), before);
}

// Host calls against a loopback server whose answers the cases choose.
TEST(RemoteRpc, Replies) {
  test::HttpLoopback http;
  std::string status_text, body_text;
  http.server.Post("/rpc", [&](const httplib::Request&, httplib::Response& res) {
    res.status = std::stoi(status_text);
    res.set_content(body_text, "application/json");
  });
  struct Case {
    std::string status, body;
    bool ok;
    std::string expected;  // the result's JSON, or the error
  };
  const std::vector<Case> cases = {
      {"200", R"({"result":{"a":1}})", true, R"({"a":1})"},
      {"200", R"({"result":null})", true, "null"},
      {"200", R"({})", false, "Invalid host response"},
      {"200", R"({"error":{"x":1},"result":5})", true, "5"},
      {"500", R"({"error":"x"})", false, "Host rejected request: x"},
      {"500", "", false, "Invalid host response"},
      {"404", R"({"nothing":1})", false, "Host returned HTTP 404"},
      {"302", R"({"moved":true})", false, "Host returned HTTP 302"},
      {"200", "not json", false, "Invalid host response"},
  };
  for (const auto& c : cases) {
    status_text = c.status;
    body_text = c.body;
    auto r = remote_rpc_call({http.url(""), {}}, "t", std::nullopt, "m", json::Value(json::Object{}));
    ASSERT_EQ(r.ok(), c.ok) << c.status << " " << c.body << ": " << (r.ok() ? json::to_text(*r) : r.error());
    EXPECT_EQ(r.ok() ? json::to_text(*r) : r.error(), c.expected) << c.status << " " << c.body;
  }

  // 16 MiB of body are read; one byte more is refused.
  const std::string wrapper = R"({"result":""})";
  status_text = "200";
  body_text = R"({"result":")" + std::string(kHostReplyLimit - wrapper.size(), 'x') + "\"}";
  auto r = remote_rpc_call({http.url(""), {}}, "t", std::nullopt, "m", json::Value(nullptr));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->as_string().size(), kHostReplyLimit - wrapper.size());
  body_text += " ";
  r = remote_rpc_call({http.url(""), {}}, "t", std::nullopt, "m", json::Value(nullptr));
  EXPECT_EQ(r.ok() ? std::string("ok") : r.error(), "Host response is too large");
}

TEST(RemoteRpc, NoAnswer) {
  int port = 0;
  int fd = test::listen_on_loopback(&port);
  ASSERT_GE(fd, 0);
  ::close(fd);  // nothing listens there now
  auto refused = remote_rpc_call({"http://127.0.0.1:" + std::to_string(port), {}}, "t", std::nullopt, "m", json::Value());
  EXPECT_EQ(refused.error(), kMachineUnreachable);

  test::SilentListener silent;
  auto start = std::chrono::steady_clock::now();
  auto hung = remote_rpc_call({"http://127.0.0.1:" + std::to_string(silent.port()), {}}, "t", std::nullopt, "m", json::Value());
  EXPECT_EQ(hung.error(), kRequestIncomplete);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(29));
}

}  // namespace
}  // namespace orvex::remote
