/*
 * Sends one action to the running program over a loopback TCP connection and prints the answer as
 * one line of JSON. The name given to the entry point picks one of two constant descriptions,
 * which supply the environment variables, allowed actions, limits and help text. Arguments are
 * checked first, then endpoint and token are read from the environment, and only then is a
 * connection opened. Failures become the same JSON shape as replies, and those after sending began
 * carry the request ID to retry with.
 */
#include "control_cli/control_cli.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "browser_view/id_chars.h"
#include "common/text.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "control/control_host.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/os_error.h"
#include "platform/unique_fd.h"

namespace orvex::control_cli {

namespace {

constexpr std::size_t kMaxInput = 256 * 1024;
constexpr std::size_t kMaxRequestId = 128;
constexpr int kConnectTimeoutMs = 3000;
// Longer than the host's default reply wait of 35 seconds, so the host's own timeout reply can
// arrive before this side gives up.
constexpr int kReadTimeoutS = 40;
constexpr int kWriteTimeoutS = 5;
constexpr const char* kInvalidUtf8 = "stream did not contain valid UTF-8";

// How the two namespaces differ.
struct Namespace {
  std::string_view name;
  const char* endpoint_var;
  const char* token_var;
  // A view only: the list behind it must outlive the constants below.
  std::span<const std::string_view> actions;
  bool plain_request_ids;
  // In bytes, with the closing newline counted.
  std::size_t max_reply;
  std::string_view no_connection;
  std::string (*help)();
};

const Namespace kControl{"control",
                         control::kControlEndpointVar,
                         control::kControlTokenVar,
                         control_actions(),
                         false,
                         2'000'000,
                         "No Orvex connection. Confirm the Orchestrator proposal in Orvex first.",
                         control_cli_help};
const Namespace kApp{"app",
                     control::kAppEndpointVar,
                     control::kAppTokenVar,
                     app_actions(),
                     true,
                     4'000'000,
                     "No Orvex app connection. Start this agent turn in Orvex.",
                     app_cli_help};

// The outcome of one call: what is printed and the exit code.
struct Outcome {
  json::Value printed;
  // Failure is the default; only a reply whose "ok" is true yields 0.
  int code = 1;
};

struct Failure {
  std::string message;
  bool outcome_unknown = false;  // the request may have been carried out
};

// `reply` must already be an object. Fields the host set itself are kept, so its own advice wins
// over this one.
void add_retry_hint(json::Value& reply, const std::string& request_id) {
  json::Object& o = reply.as_object();
  if (!o.contains("requestId")) o.set("requestId", json::Value(request_id));
  if (!o.contains("retryWith")) o.set("retryWith", json::Value("--request-id " + request_id));
}

// `request_id` is read only when the outcome is unknown, which is why failures found before
// sending pass an empty one.
Outcome failure_outcome(const Failure& f, const std::string& request_id) {
  json::Value out(json::Object{{"error", json::Value(f.message)}, {"ok", json::Value(false)}});
  if (f.outcome_unknown) add_retry_hint(out, request_id);
  return {std::move(out), 1};
}

bool is_help(std::string_view a) { return a == "help" || a == "--help" || a == "-h"; }

// Returns nothing on success, and `out` is written only then. Valid JSON that is not an object,
// such as [1], is refused.
std::optional<Failure> parse_input(std::string_view text, json::Value& out) {
  auto parsed = json::parse(text);
  if (!parsed)
    return Failure{"Invalid JSON: " + parsed.error() + ". Pass one JSON object, e.g. --json '{\"taskId\":\"...\"}'."};
  if (!parsed->is_object()) return Failure{"Input must be a JSON object"};
  out = std::move(parsed).value();
  return std::nullopt;
}

// At most `limit` bytes of the descriptor; the system's text on failure.
Result<std::string> read_limited(int fd, std::size_t limit) {
  std::string text;
  char buf[8192];
  // Reaching the limit is not an error here, so a caller that must notice oversized input asks for
  // one byte more than it accepts.
  while (text.size() < limit) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(platform::last_os_error_text());
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

std::optional<Failure> read_input_option(const std::string& value, json::Value& out) {
  // Declared outside the branch so an opened file stays open until it has been read. Standard
  // input is used by number and never owned, so it is not closed.
  platform::UniqueFd file;
  int fd = STDIN_FILENO;
  if (value != "-") {
    file = platform::UniqueFd(::open(value.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return Failure{platform::last_os_error_text()};
    fd = file.get();
  }
  // The extra byte tells a full input from an oversized one: 262,144 bytes pass, while 262,145 or
  // more stop at 262,145 and are refused.
  auto text = read_limited(fd, kMaxInput + 1);
  if (!text) return Failure{text.error()};
  if (text->size() > kMaxInput) return Failure{"Input exceeds 256 KiB"};
  if (!is_valid_utf8(*text)) return Failure{kInvalidUtf8};
  return parse_input(*text, out);
}

// A socket address written as "a.b.c.d:port" or "[v6]:port".
struct Endpoint {
  sockaddr_storage address{};
  socklen_t length = 0;
  bool loopback = false;
};

std::optional<Endpoint> parse_endpoint(const std::string& text) {
  Endpoint e;
  if (!text.empty() && text.front() == '[') {
    // For "[::1]:5000" the match is at 4, so the address is the 3 characters from 1, "::1", and
    // the port starts at 6.
    std::size_t close = text.find("]:");
    if (close == std::string::npos) return std::nullopt;
    auto port = parse_port_digits(std::string_view(text).substr(close + 2));
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&e.address);
    if (!port || ::inet_pton(AF_INET6, text.substr(1, close - 1).c_str(), &v6->sin6_addr) != 1) return std::nullopt;
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(*port);
    e.length = sizeof(sockaddr_in6);
    e.loopback = IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    return e;
  }
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  auto port = parse_port_digits(std::string_view(text).substr(colon + 1));
  auto* v4 = reinterpret_cast<sockaddr_in*>(&e.address);
  // inet_pton takes numeric addresses only, so a host name such as "localhost" is refused and no
  // name lookup takes place.
  if (!port || ::inet_pton(AF_INET, text.substr(0, colon).c_str(), &v4->sin_addr) != 1) return std::nullopt;
  v4->sin_family = AF_INET;
  v4->sin_port = htons(*port);
  e.length = sizeof(sockaddr_in);
  e.loopback = (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  return e;
}

// The socket starts non-blocking so that poll, not the system's much longer default, bounds the
// wait for the connection.
Result<platform::UniqueFd> connect_with_timeout(const Endpoint& e) {
  platform::UniqueFd fd(::socket(e.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return make_error(platform::last_os_error_text());
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&e.address), e.length) < 0) {
    if (errno != EINPROGRESS) return make_error(platform::last_os_error_text());
    pollfd p{fd.get(), POLLOUT, 0};
    int ready;
    do ready = ::poll(&p, 1, kConnectTimeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready == 0) return make_error(platform::os_error_text(ETIMEDOUT));
    if (ready < 0) return make_error(platform::last_os_error_text());
    // A socket also turns writable when the connection fails, so the real result has to be fetched
    // from SO_ERROR.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
    if (error) return make_error(platform::os_error_text(error));
  }
  // Back to blocking mode, since a non-blocking socket would return EAGAIN at once instead of
  // waiting for the timeouts the caller sets next.
  int flags = ::fcntl(fd.get(), F_GETFL);
  ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// The limit applies to each single read or send, not to the exchange as a whole.
Status set_timeout(int fd, int option, int seconds) {
  timeval t{};
  t.tv_sec = seconds;
  if (::setsockopt(fd, SOL_SOCKET, option, &t, sizeof t) < 0) return make_error(platform::last_os_error_text());
  return ok_status();
}

// Sends the request and reads the reply line.
Result<json::Value> exchange(const Namespace& ns, const std::string& endpoint_text, const std::string& line,
                             bool& written) {
  // Stays false through parsing, connecting and setting the timeouts, so the caller can tell a
  // request that was never sent from one that may have been carried out.
  written = false;
  auto endpoint = parse_endpoint(endpoint_text);
  if (!endpoint) return make_error("Invalid Orvex endpoint");
  if (!endpoint->loopback) return make_error("Orvex control only connects to localhost");
  auto connected = connect_with_timeout(*endpoint);
  if (!connected)
    return make_error("Cannot connect to Orvex at " + endpoint_text + ": " + connected.error() +
                      ". The app may have restarted, or this agent's sandbox may be blocking localhost.");
  platform::UniqueFd fd = std::move(connected).value();
  TRY_STATUS(set_timeout(fd.get(), SO_RCVTIMEO, kReadTimeoutS));
  TRY_STATUS(set_timeout(fd.get(), SO_SNDTIMEO, kWriteTimeoutS));
  written = true;  // from the first byte on, the outcome is unknown
  std::string_view rest = line;
  while (!rest.empty()) {
    // Without MSG_NOSIGNAL a connection closed by the host would raise SIGPIPE and end the process
    // before it could print an error. A short send is normal; the loop goes on with the rest.
    ssize_t n = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(platform::last_os_error_text());
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  std::string reply;
  char buf[8192];
  while (true) {
    // Reading stops one byte past the limit, enough to prove the reply too large. The size never
    // passes max_reply + 1, so the subtraction cannot wrap.
    std::size_t room = ns.max_reply + 1 - reply.size();
    if (room == 0) break;
    ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, room));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error("No reply from Orvex: " + platform::last_os_error_text());
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    std::size_t end = chunk.find('\n');
    // The first newline ends the reply and anything after it is dropped. A connection closed
    // without a newline ends it too.
    if (end != std::string_view::npos) {
      reply.append(chunk.substr(0, end + 1));
      break;
    }
    reply.append(chunk);
  }
  if (reply.size() > ns.max_reply) return make_error("Orvex response is too large");
  if (!is_valid_utf8(reply)) return make_error(std::string("No reply from Orvex: ") + kInvalidUtf8);
  auto value = json::parse(reply);
  if (!value) return make_error("Orvex returned an invalid response");
  return std::move(value).value();
}

// An unset variable and one that is not valid UTF-8 look the same to the caller; a variable set to
// an empty text is returned as it is.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

std::string join_actions(std::span<const std::string_view> actions) {
  std::string out;
  for (std::string_view a : actions) {
    if (!out.empty()) out += ", ";
    out += a;
  }
  return out;
}

// The client after help: the outcome to print.
Outcome run_request(const std::vector<std::string>& args, const Namespace& ns, bool& help) {
  // Needs at least one argument; control_cli_run shows the help instead of calling this with none.
  const std::string& action = args[0];
  if (std::find(ns.actions.begin(), ns.actions.end(), action) == ns.actions.end())
    return failure_outcome({"Unknown action: " + action + ". Use one of: " + join_actions(ns.actions) + ". Run " +
                            std::string(ns.name) + " --help."},
                           "");
  // A fresh ID unless --request-id replaces it. Repeating the ID of an earlier attempt is how a
  // caller retries that same request.
  std::string request_id = new_uuid_v4();
  std::optional<json::Value> input;
  // Options come in pairs of name and value, so help is recognised only where a name is expected:
  // "--request-id help" sets the ID to "help".
  for (std::size_t i = 1; i < args.size(); i += 2) {
    const std::string& a = args[i];
    if (is_help(a)) {
      help = true;
      // The empty outcome is never printed, because the caller looks at `help` again after this
      // returns.
      return {};
    }
    if (a.size() < 2 || !a.starts_with("--"))
      return failure_outcome({"Unexpected argument: " + a + ". Pass the JSON object as --json '<JSON>'."}, "");
    if (i + 1 >= args.size())
      return failure_outcome({"Missing value for " + a + ". Run control --help for the argument list."}, "");
    const std::string& value = args[i + 1];
    if (a == "--json" || a == "--input") {
      // --json and --input share this slot, so giving both, or either one twice, is refused. A
      // repeated --request-id simply takes the last value.
      if (input) return failure_outcome({"Supply only one input"}, "");
      json::Value parsed;
      std::optional<Failure> failed;
      if (a == "--json")
        failed = value.size() > kMaxInput ? Failure{"Input exceeds 256 KiB"} : parse_input(value, parsed);
      else
        failed = read_input_option(value, parsed);
      if (failed) return failure_outcome(*failed, "");
      input = std::move(parsed);
    } else if (a == "--request-id") {
      request_id = value;
    } else {
      return failure_outcome({"Unknown option: " + a + ". Supported: --json, --input, --request-id."}, "");
    }
  }
  // Applies to the final ID, so an explicit empty one is refused and does not fall back to the
  // generated ID.
  if (request_id.empty() || request_id.size() > kMaxRequestId) return failure_outcome({"Invalid request ID"}, "");
  if (ns.plain_request_ids && browser_view::has_non_id_char(request_id))
    return failure_outcome({"App request IDs may contain only letters, digits, - and _"}, "");

  auto endpoint = env_text(ns.endpoint_var);
  if (!endpoint) return failure_outcome({std::string(ns.no_connection)}, "");
  auto token = env_text(ns.token_var);
  if (!token) return failure_outcome({"No Orvex session credential. Start the agent from Orvex."}, "");

  json::Object request{{"action", json::Value(action)},
                       {"input", input ? std::move(*input) : json::Value(json::Object{})},
                       {"namespace", json::Value(ns.name)},
                       {"requestId", json::Value(request_id)},
                       {"token", json::Value(std::move(*token))}};
  std::string line = json::to_text(json::Value(std::move(request)));
  line.push_back('\n');
  bool written = false;
  auto reply = exchange(ns, *endpoint, line, written);
  // A refused connection has `written` false and prints only the error. A read timeout has it
  // true, so the output adds "requestId" and "retryWith" for a retry under the same ID.
  if (!reply) return failure_outcome({reply.error(), written}, request_id);

  json::Value value = std::move(reply).value();
  const json::Value* ok = value.find("ok");
  if (ok && ok->is_bool() && ok->as_bool()) return {std::move(value), 0};
  if (value.is_object()) {
    const json::Value* retryable = value.find("retryable");
    // Only an explicit "retryable": false drops the hint; a missing or non-boolean value counts as
    // retryable.
    if (!(retryable && retryable->is_bool() && !retryable->as_bool())) add_retry_hint(value, request_id);
  }
  return {std::move(value), 1};
}

void print_line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int control_cli_run(const std::vector<std::string>& args, std::string_view name) {
  // Any name other than "app" selects the control namespace.
  const Namespace& ns = name == "app" ? kApp : kControl;
  bool help = args.empty() || is_help(args[0]);
  Outcome outcome;
  if (!help) outcome = run_request(args, ns, help);
  // Tested after the request step because a help option may also follow the action, as in
  // "<action> --help"; both cases exit with 0.
  if (help) {
    print_line(ns.help());
    return 0;
  }
  print_line(json::to_text(outcome.printed));
  return outcome.code;
}

int control_cli_main(const std::vector<std::string>& args) { return control_cli_run(args, "control"); }
int app_cli_main(const std::vector<std::string>& args) { return control_cli_run(args, "app"); }

// Text starting with "/" is returned bare when it has only letters, digits and ._/-: characters,
// and is put in single quotes otherwise. Empty text comes back empty, without quotes.
std::string shell_quote(std::string_view text) {
  if (text.empty()) return std::string(text);
  if (text.front() == '/') {
    bool plain = std::all_of(text.begin(), text.end(), [](unsigned char c) {
      // The test for 0 is needed because strchr also finds the terminating null, which would let a
      // null byte count as plain.
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             (c != 0 && std::strchr("._/-:", c) != nullptr);
    });
    if (plain) return std::string(text);
    std::string out = "'";
    for (char c : text) {
      // A single quote cannot appear inside single quotes, so the quoting is closed, an escaped
      // quote added and the quoting reopened: /tmp/it's becomes '/tmp/it'\''s'.
      if (c == '\'') out += "'\\''";
      else out.push_back(c);
    }
    out += "'";
    return out;
  }
  if (text.find_first_of(" \t\"") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text)
    if (c != '"') out.push_back(c);
  out += "\"";
  return out;
}

}  // namespace orvex::control_cli
