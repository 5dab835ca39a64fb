// The aside link end to end over real loopback sockets: its settings file,
// the listener, the endpoint's checks, the relay of chats to a window (a
// recording emitter stands in for the window's page and answers through the
// link's own push and finish), the side panel's model files and the chats
// folder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "aside_link/aside_link.h"
#include "aside_link/http_connection.h"
#include "json/reader.h"
#include "platform/os_error.h"
#include "json/writer.h"
#include "support/loopback.h"
#include "support/recording_emitter.h"
#include "support/temp_dir.h"

namespace orvex::aside_link {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The port number comes from a listener that is closed again before returning, so nothing holds
// the port and the link can bind it.
int free_port() {
  int port = 0;
  int fd = test::listen_on_loopback(&port);
  ::close(fd);
  return port;
}

// The caller owns the returned descriptor and must close it. A failed connect closes the socket
// here and gives -1.
int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Both the address and the port go into the structure in network byte order, hence htonl and
  // htons.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// send may take fewer bytes than offered, so the loop drops what was taken and offers the rest. A
// failure ends it quietly, because the endpoint may refuse a large body and close before all of it
// has been sent.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the whole test program.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Sends the request and reads until the endpoint closes.
std::string http_exchange(int port, const std::string& request) {
  int fd = connect_to(port);
  // This text has no status line and no blank line, so parse_answer turns it into status 0 with an
  // empty body, and the caller's status check fails.
  if (fd < 0) return "(no connection)";
  send_all(fd, request);
  std::string answer;
  char chunk[65536];
  ssize_t n;
  while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) answer.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  return answer;
}

// Status 0 means that no HTTP status line was found.
struct Answer {
  int status = 0;
  std::string body;
};

// A client that sent "Expect: 100-continue" may get an interim response first. It is cut off so
// that the status and body come from the final response.
Answer parse_answer(std::string raw) {
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  if (raw.rfind(interim, 0) == 0) raw.erase(0, interim.size());
  Answer answer;
  // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9.
  if (raw.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::stoi(raw.substr(9, 3));
  auto end = raw.find("\r\n\r\n");
  // The body is kept as it came over the wire. A chunked answer still has its chunk sizes, which
  // the streaming test compares.
  if (end != std::string::npos) answer.body = raw.substr(end + 4);
  return answer;
}

// The message is put in without JSON escaping, so it must not contain quotes or backslashes.
std::string error_body(const std::string& message) {
  return R"({"error":{"message":")" + message + R"(","type":"orvex_error"}})";
}

class AsideLinkTest : public ::testing::Test {
 protected:
  // The order matters: configure saves the settings file, and read_key takes the key from that
  // file. Every request built by the fixture needs this key.
  void SetUp() override {
    port = static_cast<std::uint16_t>(free_port());
    link = make_aside_link(dir.path(), events);
    ASSERT_TRUE(link->configure(true, port).ok());
    key = read_key();
  }

  std::string read_key() {
    auto config = json::parse(test::read_file(dir / "aside-link.json"));
    // A settings file that does not parse gives an empty key, and the requests that follow are
    // then refused with 401.
    return config.ok() ? (*config)["key"].as_string() : "";
  }

  // Each line in extra_headers must bring its own CRLF, since the blank line that ends the head
  // follows directly. A POST states its length even when the body is empty.
  std::string request(const std::string& method, const std::string& target, const std::string& body = "",
                      const std::string& extra_headers = "") {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + key +
                       "\r\n" + extra_headers;
    if (!body.empty() || method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
  }
  Answer call(const std::string& method, const std::string& target, const std::string& body = "",
              const std::string& extra = "") {
    return parse_answer(http_exchange(port, request(method, target, body, extra)));
  }
  // The exchange runs on its own thread because the endpoint holds the connection until the window
  // answers, and the test thread plays that window. The request text is built first and copied
  // into the task. A future from std::async waits for its task when destroyed, so an unanswered
  // chat would block there.
  std::future<Answer> start_chat(const std::string& body, const std::string& extra = "") {
    std::string text = request("POST", "/v1/chat/completions", body, extra);
    return std::async(std::launch::async, [this, text] { return parse_answer(http_exchange(port, text)); });
  }
  // The relayed chats the window has received so far.
  std::vector<json::Value> relayed() {
    std::vector<json::Value> out;
    for (auto& event : events.named(std::string(kRequestEvent))) out.push_back(json::parse(event.payload).value());
    return out;
  }
  // Waits until at least count chats have been relayed since the test began, then returns the id
  // of the count-th one. Counting starts at 1 and includes chats already finished, so a test's
  // second chat needs wait_for_chat(2). If the wait runs out, the expectation fails and the id may
  // be empty.
  std::string wait_for_chat(std::size_t count) {
    EXPECT_TRUE(events.wait_until([&](auto& all) {
      std::size_t seen = 0;
      for (auto& e : all) seen += e.name == kRequestEvent;
      return seen >= count;
    }));
    auto chats = relayed();
    return chats.size() >= count ? chats[count - 1]["id"].as_string() : "";
  }

  // Members are destroyed in reverse order, so the fixture lets go of link before the emitter and
  // the folder that were passed to it.
  test::TempDir dir;
  test::RecordingEmitter events;
  std::shared_ptr<AsideLink> link;
  std::uint16_t port = 0;
  std::string key;
};

TEST(AsideLinkSettings, FreshStartPortRulesAndBusyPort) {
  test::TempDir dir;
  test::RecordingEmitter events;
  auto link = make_aside_link(dir.path(), events);
  // Nothing has been saved yet, so this is the state of an empty data folder: switched off, with
  // port 4518 as the default.
  EXPECT_EQ(json::to_text(link->status().value()),
            R"({"attached":false,"enabled":false,"listening":false,"port":4518,"projectPath":")" +
                (dir.path() / "aside-link" / "CLI").string() + R"(","status":"Off"})");
  // Until the first save every start makes its own key.
  EXPECT_NE(make_aside_link(dir.path(), events)->shared().lock().value()->key,
            link->shared().lock().value()->key);

  // 1023 is one below the lowest allowed port. The refusal comes before anything is saved, so no
  // settings file may exist afterwards.
  EXPECT_EQ(link->configure(true, 1023).error(), "Choose a port from 1024 to 65535");
  EXPECT_FALSE(fs::exists(dir / "aside-link.json"));

  // A busy port: the switch is saved, the status says why nothing listens.
  int busy_port = 0;
  // The listener stays open across configure, so binding the same port must fail with EADDRINUSE.
  // The call as a whole still succeeds and reports the failure in its status text.
  int busy = test::listen_on_loopback(&busy_port);
  auto status = link->configure(true, static_cast<std::uint16_t>(busy_port));
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_FALSE((*status)["listening"].as_bool());
  EXPECT_EQ((*status)["status"].as_string(),
            "Port " + std::to_string(busy_port) + " is not available: " + platform::os_error_text(EADDRINUSE));
  ::close(busy);

  std::string key = link->shared().lock().value()->key;
  std::string saved = test::read_file(dir / "aside-link.json");
  // The file is compared as exact text, so the order enabled, port, key is part of the check.
  EXPECT_EQ(saved, R"({"enabled":true,"port":)" + std::to_string(busy_port) + R"(,"key":")" + key + R"("})");
  // "orv_" takes four characters, which leaves 64 for the rest of the key.
  EXPECT_EQ(key.size(), 68u);
  EXPECT_EQ(key.rfind("orv_", 0), 0u);
  struct stat info{};
  ASSERT_EQ(::stat((dir / "aside-link.json").c_str(), &info), 0);
  // The mask drops the file type bits. The file holds the key, so just its owner may read or write
  // it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A save must not leave a temporary file behind in the data folder.
  for (auto& entry : fs::directory_iterator(dir.path())) EXPECT_NE(entry.path().extension(), ".tmp");

  // Switched on again on a free port it listens there, and the key stays.
  std::uint16_t port = static_cast<std::uint16_t>(free_port());
  status = link->configure(true, port);
  EXPECT_TRUE((*status)["listening"].as_bool());
  EXPECT_EQ((*status)["status"].as_string(), "Listening on 127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(test::loopback_accepts(port));
  // A second link on the same folder must take the key and the switch from the saved file instead
  // of making a new key.
  auto reloaded = make_aside_link(dir.path(), events);
  EXPECT_EQ(reloaded->shared().lock().value()->key, key);
  EXPECT_TRUE(reloaded->shared().lock().value()->enabled);

  // Off stops the listener and frees the port.
  status = link->configure(false, std::nullopt);
  EXPECT_EQ((*status)["status"].as_string(), "Off");
  // The status text alone would not prove that the socket is closed, so a real connection is tried
  // as well.
  EXPECT_FALSE(test::loopback_accepts(port));
}

TEST_F(AsideLinkTest, TheKeyIsCheckedBeforeAnythingElse) {
  struct Case {
    std::string authorization;
    int status;
  };
  // The rows show how the header is matched: its name in either case, "Bearer" in exact case,
  // spaces around the key ignored, and the key compared whole, so one extra character fails. With
  // two Authorization headers, one correct key is enough.
  std::vector<Case> cases = {
      {"", 401},
      {"Authorization: Bearer wrong\r\n", 401},
      {"Authorization: bearer " + key + "\r\n", 401},
      {"Authorization: Bearer   " + key + "  \r\n", 200},
      {"authorization: Bearer " + key + "\r\n", 200},
      {"Authorization: Bearer wrong\r\nAuthorization: Bearer " + key + "\r\n", 200},
      {"Authorization: Bearer " + key + "x\r\n", 401},
  };
  for (const Case& c : cases) {
    // The request is written by hand because request() always adds the correct key.
    Answer answer =
        parse_answer(http_exchange(port, "GET /v1/models HTTP/1.1\r\nHost: x\r\n" + c.authorization + "\r\n"));
    EXPECT_EQ(answer.status, c.status) << c.authorization;
    if (c.status == 401) EXPECT_EQ(answer.body, error_body("Invalid Orvex key"));
  }
  // Unknown paths are refused by the key first.
  EXPECT_EQ(parse_answer(http_exchange(port, "GET /nowhere HTTP/1.1\r\n\r\n")).status, 401);
}

TEST_F(AsideLinkTest, ModelsListAndRouting) {
  // The middle name has 257 characters, one more than a model name may have, so attach leaves it
  // out and still succeeds. The other two are listed in the order given.
  std::vector<std::string> names = {"claude/opus", std::string(257, 'x'), "claude@work/opus"};
  ASSERT_TRUE(link->attach("main", names).ok());
  const std::string listed =
      R"({"data":[{"id":"claude/opus","object":"model","owned_by":"orvex"},)"
      R"({"id":"claude@work/opus","object":"model","owned_by":"orvex"}],"object":"list"})";
  // A trailing slash and a query string do not change which route is chosen.
  for (const char* target : {"/v1/models", "/v1/models/", "/v1/models?x"}) {
    Answer answer = call("GET", target);
    EXPECT_EQ(answer.status, 200) << target;
    EXPECT_EQ(answer.body, listed) << target;
  }
  // The list answers GET alone. HEAD is not treated as a GET without a body, and both HEAD and
  // POST get 404.
  EXPECT_EQ(call("HEAD", "/v1/models").status, 404);
  Answer post = call("POST", "/v1/models", "{}");
  EXPECT_EQ(post.status, 404);
  EXPECT_EQ(post.body, error_body("Not found"));

  // The list stays when the window goes; chats then have nowhere to go.
  link->detach("main");
  EXPECT_EQ(call("GET", "/v1/models").body, listed);
  // With no window attached the chat is answered at once, so call can wait for it on the test
  // thread.
  Answer no_window = call("POST", "/v1/chat/completions", R"({"model":"m"})");
  EXPECT_EQ(no_window.status, 503);
  EXPECT_EQ(no_window.body, error_body("Open Orvex to use its models"));
}

TEST_F(AsideLinkTest, AttachRules) {
  EXPECT_EQ(link->attach("quick-composer", {}).error(), "Only workspace windows can answer Aside");
  std::vector<std::string> names;
  // Every twelfth name, starting with i = 0, is 300 characters long and too long to keep. Of 600
  // names 50 drop out and 550 remain, still more than the 512 that are stored. The first name kept
  // is therefore "m1".
  for (int i = 0; i < 600; ++i) names.push_back(i % 12 == 0 ? std::string(300, 'a') : "m" + std::to_string(i));
  ASSERT_TRUE(link->attach("window-2", names).ok());
  auto state = link->shared().lock().value();
  ASSERT_EQ(state->models.size(), 512u);
  EXPECT_EQ(state->models.front(), "m1");
  // The expected list is built by filtering first and cutting afterwards. Cutting to 512 names
  // before the filter would leave fewer and fail the comparison.
  std::vector<std::string> kept;
  for (auto& name : names)
    if (name.size() <= 256 && kept.size() < 512) kept.push_back(name);
  EXPECT_EQ(state->models, kept);
  EXPECT_EQ(state->attached, "window-2");
}

TEST_F(AsideLinkTest, BodiesThatCannotBeRelayed) {
  ASSERT_TRUE(link->attach("main", {"m"}).ok());
  // An array is valid JSON but no chat, while "{oops" does not parse at all. Both get 400 without
  // reaching the window.
  Answer array = call("POST", "/v1/chat/completions", "[1]");
  EXPECT_EQ(array.status, 400);
  EXPECT_EQ(array.body, error_body("Expected a JSON object"));
  EXPECT_EQ(call("POST", "/v1/chat/completions", "{oops").status, 400);

  // One byte over the limit is refused; exactly the limit is relayed.
  std::string over = R"({"a":")" + std::string((16u << 20) - 7, 'x') + R"("})";
  // The JSON around the x's takes eight characters, six before and two after, so 16 MiB - 7 of
  // them make 16 MiB + 1 in total.
  ASSERT_EQ(over.size(), (16u << 20) + 1);
  Answer too_large = call("POST", "/v1/chat/completions", over);
  EXPECT_EQ(too_large.status, 413);
  EXPECT_EQ(too_large.body, error_body("The chat is too large"));
  // The text ends in x, quote and brace, so size() - 3 is the last x. Removing it leaves valid
  // JSON of exactly 16 MiB.
  over.erase(over.size() - 3, 1);
  // The client sends its body without waiting for the interim response, and parse_answer removes
  // that response if it comes.
  auto exact = start_chat(over, "Expect: 100-continue\r\n");
  std::string id = wait_for_chat(1);
  ASSERT_TRUE(link->push("main", id, R"({"ok":true})").ok());
  ASSERT_TRUE(link->finish("main", id).ok());
  EXPECT_EQ(exact.get().body, R"({"ok":true})");
  EXPECT_EQ(relayed()[0]["body"]["a"].as_string().size(), (16u << 20) - 8);
}

// Chunk sizes against the 16 MiB limit: a size that would wrap the sum of
// what was read and what is announced, one byte over, and exactly the limit.
TEST_F(AsideLinkTest, ChunkSizesCannotSlipPastTheLimit) {
  ASSERT_TRUE(link->attach("main", {"m"}).ok());
  const std::size_t limit = 16u << 20;
  auto chunked = [&](const std::string& chunks) {
    return "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + key +
           "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
  };
  // Here too eight characters surround the x's, so limit - 8 of them fill the limit exactly.
  std::string exact = R"({"a":")" + std::string(limit - 8, 'x') + R"("})";
  ASSERT_EQ(exact.size(), limit);
  // In the first row, 1 byte read plus 2^64-1 announced would wrap to 0 in 64 bits and look small.
  // In the second, hex 1000001 is 16777217, one over the limit. Both send just 4096 bytes of the
  // announced chunk, so the 413 has to come from the announced size and not from counting what
  // arrived.
  struct Case {
    const char* name;
    std::string chunks;
    int status;
  } cases[] = {
      {"1 then 2^64-1", "1\r\n{\r\nffffffffffffffff\r\n" + std::string(4096, 'x'), 413},
      {"limit + 1", "1000001\r\n" + std::string(4096, 'x'), 413},
      {"exactly the limit", "1000000\r\n" + exact + "\r\n0\r\n\r\n", 200},
  };
  std::size_t relayed_count = 0;
  for (const Case& c : cases) {
    // The task borrows c and chunked by reference, which holds because answer.get() ends it within
    // the same round of the loop.
    auto answer = std::async(std::launch::async, [&] { return parse_answer(http_exchange(port, chunked(c.chunks))); });
    if (c.status == 200) {
      // A refused row is never relayed, so the count goes up for accepted rows alone. Waiting for
      // a refused one would run into the timeout.
      std::string id = wait_for_chat(++relayed_count);
      ASSERT_TRUE(link->push("main", id, R"({"ok":true})").ok());
      ASSERT_TRUE(link->finish("main", id).ok());
    }
    Answer got = answer.get();
    EXPECT_EQ(got.status, c.status) << c.name;
    if (c.status == 413) EXPECT_EQ(got.body, error_body("The chat is too large")) << c.name;
  }
  // One relayed chat in total proves that neither refused row reached the window.
  ASSERT_EQ(relayed().size(), 1u);
  EXPECT_EQ(relayed()[0]["body"]["a"].as_string().size(), limit - 8);
}

// A head that trickles in a byte at a time, each well within the per-read
// timeout, still ends at the head's one deadline; a prompt head reads.
TEST(AsideHttpConnection, TheRequestHeadHasOneDeadline) {
  int pair[2];
  // A socket pair stands in for a network connection: pair[0] goes to the HttpConnection, and the
  // test writes to pair[1] as the client.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const std::string head = "GET /v1/models HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string slow_line = "X-Slow: y\r\n";
  // The request line arrives whole, so it is the header lines that are slow.
  send_all(pair[1], "GET / HTTP/1.1\r\n");
  std::atomic<bool> closed = false;
  std::thread trickle([&] {
    // About 60 s of whole header lines before the head's end, unless the
    // reader gives up first.
    for (std::size_t i = 0; i < 54 * slow_line.size() && !closed; ++i) {
      // The index wraps round, so the 11-byte line repeats 54 times: 594 bytes, or about 59
      // seconds. A send that fails means the reader has closed its end.
      if (::send(pair[1], &slow_line[i % slow_line.size()], 1, MSG_NOSIGNAL) != 1) break;
      // The pause is a tenth of the 1000 ms given to the connection, so no single read times out
      // and the head's own deadline has to end the wait.
      std::this_thread::sleep_for(100ms);
    }
    // The blank line would complete the head for a reader that is still waiting. Its read_head
    // would then succeed and the test would fail.
    send_all(pair[1], "\r\n");
  });
  {
    HttpConnection connection(pair[0], 1000ms);
    auto request = connection.read_head();
    closed = true;
    // This is an EXPECT because an ASSERT would return before trickle.join(), and destroying a
    // thread that is still joinable ends the program.
    EXPECT_FALSE(request.ok());
  }
  trickle.join();
  ::close(pair[1]);

  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // The whole head is in the socket buffer before the reader starts, so the deadline plays no part
  // here.
  send_all(pair[1], head);
  HttpConnection prompt(pair[0], 1000ms);
  auto request = prompt.read_head();
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request->target, "/v1/models");
  ::close(pair[1]);
}

TEST_F(AsideLinkTest, AJsonReplyInPartsAndItsFailures) {
  ASSERT_TRUE(link->attach("main", {"m"}).ok());
  auto chat = start_chat(R"({"model":"m","stream":"yes","messages":[]})", "x-session-affinity:  aside:chat-1 \r\n");
  std::string id = wait_for_chat(1);
  json::Value relayed_chat = relayed()[0];
  EXPECT_EQ(events.named(std::string(kRequestEvent))[0].label, "main");
  // The spaces around the header value are trimmed before it becomes the session.
  EXPECT_EQ(relayed_chat["session"].as_string(), "aside:chat-1");
  EXPECT_FALSE(relayed_chat["stream"].as_bool());  // only the boolean true streams
  // The body is passed on with its own "stream":"yes"; the separate stream field next to it holds
  // the link's reading of that value.
  EXPECT_EQ(json::to_text(relayed_chat["body"]), R"({"messages":[],"model":"m","stream":"yes"})");

  // Only the window the chat went to may answer it.
  EXPECT_EQ(link->push("window-2", id, "{").error(), "gone");
  // A blank line ends an event in an event stream, so a part may not contain one. The refused part
  // leaves no trace in the reply, and the chat stays open for the parts that follow.
  EXPECT_EQ(link->push("main", id, "a\n\nb").error(), "A reply part cannot hold a blank line");
  // The two parts are no valid JSON on their own. They are joined in the order pushed and checked
  // as a whole after finish, and the spaces at both ends are gone from the answer.
  ASSERT_TRUE(link->push("main", id, R"( {"choices":)").ok());
  ASSERT_TRUE(link->push("main", id, R"([],"id":"x"} )").ok());
  ASSERT_TRUE(link->finish("main", id).ok());
  Answer answer = chat.get();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"choices":[],"id":"x"})");
  // finish forgets the chat, so a second finish finds nothing to end.
  EXPECT_EQ(link->finish("main", id).error(), "gone");

  // A reply that is not JSON; an affinity outside the allowed form is none.
  auto bad = start_chat(R"({"model":"m"})", "x-session-affinity: has space\r\n");
  id = wait_for_chat(2);
  // A space inside the value makes the session null, but the chat itself is still relayed.
  EXPECT_TRUE(relayed()[1]["session"].is_null());
  ASSERT_TRUE(link->push("main", id, "not json").ok());
  ASSERT_TRUE(link->finish("main", id).ok());
  Answer refused = bad.get();
  EXPECT_EQ(refused.status, 502);
  EXPECT_EQ(refused.body, error_body("Orvex did not answer"));

  // Detaching ends what the window still owed.
  auto dropped = start_chat(R"({"model":"m"})");
  // The chat must be waiting before the window detaches. Arriving later, it would find no window
  // and get 503 instead of 502.
  wait_for_chat(3);
  link->detach("window-2");  // not the attached window: nothing happens
  link->detach("main");
  EXPECT_EQ(dropped.get().status, 502);
}

TEST_F(AsideLinkTest, AChatForAWindowThatHasGoneIsRefusedAtOnce) {
  ASSERT_TRUE(link->attach("main", {"m"}).ok());
  // The link is not told through detach, so it still counts "main" as attached and finds out when
  // it tries to relay the chat.
  events.close_window("main");
  // Nobody plays the window here, so get() returns because the link itself refuses the chat. The
  // message differs from the one given when no window was ever attached.
  Answer answer = start_chat(R"({"model":"m","messages":[]})").get();
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(answer.body, error_body("Orvex window is unavailable"));
  // Nothing was left waiting: a window that attaches next takes all eight places.
  ASSERT_TRUE(link->attach("window-2", {"m"}).ok());
  std::vector<std::future<Answer>> chats;
  for (int i = 0; i < 8; ++i) chats.push_back(start_chat(R"({"model":"m"})"));
  // If the refused chat had kept its place, only seven of these could be relayed and the wait
  // would fail.
  wait_for_chat(8);
  Answer ninth = start_chat(R"({"model":"m"})").get();
  EXPECT_EQ(ninth.status, 429);
  // Detaching ends all eight waiting chats with 502; without it the get() calls below would block.
  link->detach("window-2");
  for (auto& chat : chats) EXPECT_EQ(chat.get().status, 502);
}

TEST_F(AsideLinkTest, NoMoreThanEightChatsWait) {
  ASSERT_TRUE(link->attach("main", {"m"}).ok());
  std::vector<std::future<Answer>> waiting;
  for (int i = 0; i < 8; ++i) waiting.push_back(start_chat(R"({"model":"m"})"));
  // All eight have to be waiting before the next request is sent, or that request might take one
  // of the places.
  wait_for_chat(8);
  Answer busy = call("POST", "/v1/chat/completions", R"({"model":"m"})");
  EXPECT_EQ(busy.status, 429);
  EXPECT_EQ(busy.body, error_body("Orvex is busy; try again"));
  for (auto& chat : relayed()) {
    // A bare number is valid JSON, which is all that a reply without streaming has to be.
    ASSERT_TRUE(link->push("main", chat["id"].as_string(), "1").ok());
    ASSERT_TRUE(link->finish("main", chat["id"].as_string()).ok());
  }
  for (auto& chat : waiting) EXPECT_EQ(chat.get().body, "1");
}

TEST_F(AsideLinkTest, AStreamedReplyAndAClientThatHangsUp) {
  ASSERT_TRUE(link->attach("main", {"m"}).ok());
  auto chat = start_chat(R"({"model":"m","stream":true})");
  std::string id = wait_for_chat(1);
  EXPECT_TRUE(relayed()[0]["stream"].as_bool());
  ASSERT_TRUE(link->push("main", id, R"({"delta":1})").ok());
  // Streamed parts are not checked as JSON: "two" goes out as it is, in an event of its own.
  ASSERT_TRUE(link->push("main", id, "two").ok());
  ASSERT_TRUE(link->finish("main", id).ok());
  Answer answer = chat.get();
  EXPECT_EQ(answer.status, 200);
  // Builds one HTTP chunk: the size in hex, CRLF, the data, CRLF. "data: two\n\n" has 11 bytes, so
  // its chunk starts with "b".
  auto chunk = [](const std::string& event) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", event.size());
    return std::string(size) + "\r\n" + event + "\r\n";
  };
  // Each push becomes one event in one chunk. finish adds the [DONE] event, and the zero-size
  // chunk ends the body.
  EXPECT_EQ(answer.body, chunk("data: {\"delta\":1}\n\n") + chunk("data: two\n\n") + chunk("data: [DONE]\n\n") +
                             "0\r\n\r\n");

  // The exact head of a stream, then a client that goes away mid-answer:
  // the window hears of it and its later parts are "gone".
  int fd = connect_to(port);
  // A plain socket is used instead of start_chat so that the test can hang up in the middle of the
  // answer.
  send_all(fd, request("POST", "/v1/chat/completions", R"({"stream":true})"));
  id = wait_for_chat(2);
  // 105 is the exact length of the expected head. MSG_WAITALL waits for all of it, and it must
  // arrive although no part has been pushed yet.
  std::string head(105, '\0');
  ASSERT_EQ(::recv(fd, head.data(), head.size(), MSG_WAITALL), 105);
  EXPECT_EQ(head,
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
            "Transfer-Encoding: chunked\r\n\r\n");
  ::close(fd);
  // No push is needed for the link to notice the closed connection. Waiting for the cancel event
  // also makes sure that the chat has been dropped before the late push.
  ASSERT_TRUE(events.wait_for_event(std::string(kCancelEvent)));
  auto cancel = events.named(std::string(kCancelEvent))[0];
  EXPECT_EQ(cancel.label, "main");
  EXPECT_EQ(cancel.payload, R"({"id":")" + id + R"("})");
  EXPECT_EQ(link->push("main", id, "late").error(), "gone");
}

TEST(AsideModels, WritesEveryAccountsFileAndKeepsForeignProviders) {
  test::TempDir dir;
  test::RecordingEmitter events;
  auto link = make_aside_link(dir / "data", events);
  fs::path home = dir / "home";
  auto providers = json::parse(R"({"orvex-claude-interactive":{"name":"Orvex · Claude","models":[{"id":"claude/opus"}]}})").value();

  // There is no .aside folder under home yet, and the call must report this instead of creating
  // one.
  EXPECT_EQ(write_models(*link, providers, home).error(), "Aside is not set up on this computer");

  // The first account has a foreign provider, a leftover orvex- provider and an unrelated
  // top-level field; the second has an empty file. An empty file counts as an account without
  // content, not as broken JSON.
  test::write_file(home / ".aside/u/0/models.json",
                   R"({"zeta":1,"providers":{"theirs":{"b":2,"a":1},"orvex-old":{"models":[]}}})");
  test::write_file(home / ".aside/u/1/models.json", "");
  auto written = write_models(*link, providers, home);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(json::to_text(*written), R"({"accounts":2})");
  std::string key = link->shared().lock().value()->key;
  std::string first = test::read_file(home / ".aside/u/0/models.json");
  // "orvex-old" is gone, while "theirs" and "zeta" stay. The new provider gains api, apiKey and
  // baseUrl; the port is 4518 because this link was never configured. Keys are sorted and indented
  // by two spaces.
  EXPECT_EQ(first,
            "{\n  \"providers\": {\n    \"orvex-claude-interactive\": {\n      \"api\": \"openai-completions\",\n"
            "      \"apiKey\": \"" + key + "\",\n      \"baseUrl\": \"http://127.0.0.1:4518/v1\",\n"
            "      \"models\": [\n        {\n          \"id\": \"claude/opus\"\n        }\n      ],\n"
            "      \"name\": \"Orvex · Claude\"\n    },\n    \"theirs\": {\n      \"a\": 1,\n      \"b\": 2\n    }\n"
            "  },\n  \"zeta\": 1\n}");
  // The backup holds the original bytes, with their own key order and spacing.
  EXPECT_EQ(test::read_file(home / ".aside/u/0/models.json.orvex-backup"),
            R"({"zeta":1,"providers":{"theirs":{"b":2,"a":1},"orvex-old":{"models":[]}}})");
  struct stat info{};
  ASSERT_EQ(::stat((home / ".aside/u/1/models.json").c_str(), &info), 0);
  // The written file contains the link's key, so it is closed to other users.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A second write leaves the first backup alone; an empty map removes ours.
  ASSERT_TRUE(write_models(*link, json::parse("{}").value(), home).ok());
  EXPECT_EQ(test::read_file(home / ".aside/u/0/models.json"),
            "{\n  \"providers\": {\n    \"theirs\": {\n      \"a\": 1,\n      \"b\": 2\n    }\n  },\n  \"zeta\": 1\n}");
  EXPECT_EQ(test::read_file(home / ".aside/u/0/models.json.orvex-backup"),
            R"({"zeta":1,"providers":{"theirs":{"b":2,"a":1},"orvex-old":{"models":[]}}})");

  // Refused ids and documents; nothing is written for a bad id.
  std::string before = test::read_file(home / ".aside/u/0/models.json");
  // The three are refused for a capital letter in the id, a missing models list and an id that is
  // too long.
  for (const char* bad : {R"({"orvex-Upper":{"models":[]}})", R"({"orvex-x":{"name":"no models"}})",
                          R"({"orvex-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa":{"models":[]}})"}) {
    auto refused = write_models(*link, json::parse(bad).value(), home);
    EXPECT_EQ(refused.error().rfind("Invalid provider orvex-", 0), 0u) << bad;
  }
  EXPECT_EQ(test::read_file(home / ".aside/u/0/models.json"), before);
  // Account 0 keeps a good file while account 1 gets one bad document after another, so a single
  // bad account is enough to fail the call.
  test::write_file(home / ".aside/u/1/models.json", "[1]");
  EXPECT_EQ(write_models(*link, providers, home).error(), "Aside's models.json is not an object");
  test::write_file(home / ".aside/u/1/models.json", R"({"providers":null})");
  EXPECT_EQ(write_models(*link, providers, home).error(), "Aside's models.json has no providers object");
  test::write_file(home / ".aside/u/1/models.json", "{");
  EXPECT_EQ(write_models(*link, providers, home).error(),
            (home / ".aside/u/1/models.json").string() + " is not valid JSON");
}

TEST(AsideModels, ABrowserNeverUsedGetsItsFirstFile) {
  test::TempDir dir;
  test::RecordingEmitter events;
  auto link = make_aside_link(dir / "data", events);
  // An account folder without a models.json is enough to count as an account.
  fs::create_directories(dir / "home/.aside/u/0");
  auto written = write_models(*link, json::parse("{}").value(), dir / "home");
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(test::read_file(dir / "home/.aside/u/0/models.json"), "{\n  \"providers\": {}\n}");
  // There was no earlier file, so there is nothing to back up.
  EXPECT_FALSE(fs::exists(dir / "home/.aside/u/0/models.json.orvex-backup"));
}

TEST(AsideProject, InstructionFilesAreWrittenOnceAndTheUsersOwnStay) {
  test::TempDir dir;
  test::RecordingEmitter events;
  auto link = make_aside_link(dir.path(), events);
  fs::path folder = dir / "aside-link" / "CLI";
  // The user's AGENTS.md exists before the first call. It must be left alone while the files
  // missing beside it are still created.
  test::write_file(folder / "AGENTS.md", "my own rules\n");
  auto path = prepare_project(*link);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, folder.string());
  EXPECT_EQ(test::read_file(folder / "AGENTS.md"), "my own rules\n");
  EXPECT_EQ(test::read_file(folder / "CLAUDE.md"), "@AGENTS.md\n");
  EXPECT_EQ(test::read_file(folder / ".claude/settings.json"), R"({"permissions":{"deny":["mcp__aside__exec"]}})");

  // An older text of ours is brought up to date; the same text is not rewritten.
  test::write_file(folder / "AGENTS.md", "# Aside chats\n\nold\n");
  // This text opens with the link's own heading and is replaced, unlike "my own rules" above,
  // which was kept.
  ASSERT_TRUE(prepare_project(*link).ok());
  std::string agents = test::read_file(folder / "AGENTS.md");
  EXPECT_EQ(agents.size(), 634u);
  EXPECT_EQ(agents.rfind("# Aside chats\n\nThis folder holds chats", 0), 0u);
  auto stamp = fs::last_write_time(folder / "AGENTS.md");
  // Replacing a file through a temporary one and a rename gives it a new inode even when the text
  // is the same, so an unchanged inode rules out that kind of rewrite.
  auto inode = [&](const char* name) {
    struct stat info{};
    ::stat((folder / name).c_str(), &info);
    return info.st_ino;
  };
  auto before = inode("CLAUDE.md");
  // The pause gives a rewrite a later time stamp than the one noted, so that it would show up in
  // the comparison.
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(prepare_project(*link).ok());
  EXPECT_EQ(fs::last_write_time(folder / "AGENTS.md"), stamp);
  EXPECT_EQ(inode("CLAUDE.md"), before);
}

}  // namespace
}  // namespace orvex::aside_link
