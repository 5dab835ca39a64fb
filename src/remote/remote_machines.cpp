/*
 * Adds, lists and removes remote machines and forwards requests to them. Connecting asks the host
 * to describe itself and saves it under its environment id; a later request looks the machine up
 * by its saved id, reaches it directly or through an SSH forward, and passes the host's answer
 * back. The store lock covers the reading and writing of the list but not the calls to hosts, so a
 * slow host does not hold up the other commands.
 */
#include "remote/remote_machines.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <array>
#include <memory>

#include "commands/command.h"
#include "common/text.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "remote/remote_rpc.h"
#include "remote_ssh/ssh_tunnel.h"

namespace orvex::remote {
namespace {

using commands::arg;
using commands::params;
using commands::state;

// The methods a window may send to a host; remote_request refuses others before it reads the list.
// The size is written out and must match the names: with too few, the spare entries would be empty
// and an empty method name would pass.
constexpr std::array<std::string_view, 31> kForwardedMethods = {
    "environment.describe", "projects.list",     "projects.open",      "projects.browse",    "sessions.list",
    "sessions.sync",        "sessions.syncChunk", "sessions.update",   "sessions.delete",    "commands.dispatch",
    "models.list",          "workspace.run",     "attachments.read",   "attachments.upload", "devices.revokeSelf",
    "files.read",           "files.list",        "files.index",        "files.write",        "files.search",
    "files.create",         "files.searchContent", "git.diff",         "git.index",          "git.switch",
    "git.action",           "git.branches",      "git.fileDiff",       "git.createBranch",   "git.worktrees",
    "git.worktreeCreate"};

using UrlHandle = std::unique_ptr<CURLU, void (*)(CURLU*)>;

// Gives nothing when the part is absent, which is how the caller tells a URL without a query from
// one that has it. libcurl allocates the text, so it is copied and then released with curl_free.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

bool is_loopback_host(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

using json::member_of;

// A missing member arrives as null and fails, as does the string "1". The kind is tested before
// as_uint reads the value.
bool is_protocol_one(const json::Value* v) {
  return v && v->kind() == json::Kind::UInt && v->as_uint() == 1;
}

// The host must answer with the right protocol and an identity before anything is saved, so a
// failed attempt leaves the list as it was.
Result<records::RemoteMachine> remote_connect(RemoteConnections& state, const std::string& name,
                                              const std::string& url, const std::string& token_text) {
  // The address and the token's form are checked first, so a mistyped one is refused without
  // contacting a host. Whitespace pasted around the token is dropped.
  std::string endpoint = TRY(remote_endpoint_from_url(url));
  std::string token(trim_whitespace(token_text));
  if (!device_token_is_well_formed(token)) return make_error("Enter the device token issued by orvex-host pair");
  // No environment id is passed because the host's identity is not known yet; this answer supplies
  // it.
  json::Value described =
      TRY(remote_rpc_call(HostEndpoint{endpoint, {}}, token, std::nullopt, "environment.describe", json::Value(json::Object{})));
  if (!is_protocol_one(member_of(described, "protocolVersion")))
    return make_error("This host uses an incompatible protocol version");
  const json::Value* environment = member_of(described, "environmentId");
  if (!environment || !environment->is_string() || environment->as_string().empty())
    return make_error("Host identity is missing");
  // A name of blanks counts as no name: the host's own name is used then, or "Remote machine" if
  // it sent none as a string.
  std::string label = first_chars(trim_whitespace(name), 100);
  if (label.empty()) {
    const json::Value* host_name = member_of(described, "name");
    label = host_name && host_name->is_string() ? host_name->as_string() : std::string("Remote machine");
  }

  // Taken only after the host has answered, and held until the save is done so that no other
  // command changes the file in between.
  auto store = TRY(state.store.lock());
  auto path = TRY(remote_machines_path());
  auto list = TRY(remote_machines_load(path));
  records::StoredMachine machine{new_uuid_v4(), label, endpoint, environment->as_string(), token, std::nullopt};
  // A host that is already saved keeps its id and its SSH set-up, while name, endpoint and token
  // are renewed. Keeping the id lets put_machine_last replace the old entry instead of adding a
  // second one for the same host. `same` points into the list, so its values are copied before
  // that call changes it.
  if (const auto* same = machine_with_environment(list, machine.environment_id)) {
    machine.id = same->id;
    machine.ssh = same->ssh;
  }
  put_machine_last(list, machine);
  TRY_STATUS(remote_machines_save(path, list));
  return records::RemoteMachine::from(machine);
}

// Answers from the file alone and contacts no host, so a machine in the list need not be
// reachable.
Result<std::vector<records::RemoteMachine>> remote_machines(RemoteConnections& state) {
  auto store = TRY(state.store.lock());
  auto path = TRY(remote_machines_path());
  auto list = TRY(remote_machines_load(path));
  std::vector<records::RemoteMachine> out;
  for (const auto& m : list.machines) out.push_back(records::RemoteMachine::from(m));
  return out;
}

// An unknown id is no error: the list is saved without a change to its machines and the forward is
// dropped all the same.
Status remote_disconnect(RemoteConnections& state, const std::string& machine_id) {
  {
    // This block ends the store lock before the forward is dropped. If loading or saving fails,
    // the function returns here and the forward stays, matching the machine that is still saved.
    auto store = TRY(state.store.lock());
    auto path = TRY(remote_machines_path());
    auto list = TRY(remote_machines_load(path));
    std::erase_if(list.machines, [&](const records::StoredMachine& m) { return m.id == machine_id; });
    list.unreadable.erase(machine_id);
    TRY_STATUS(remote_machines_save(path, list));
  }
  remote_ssh::remote_ssh_drop_forward(state, machine_id);
  return ok_status();
}

ORVEX_COMMAND(remote_connect, commands::async,
              params(state<RemoteConnections>("state"), arg<std::string>("name"), arg<std::string>("url"),
                     arg<std::string>("token")),
              [](RemoteConnections& state, std::string name, std::string url, std::string token) {
                // The strings are moved into the work because the handler's parameters are gone
                // once it returns. The state is captured by reference and must therefore outlive
                // the work on the pool.
                return on_blocking_pool([&state, name = std::move(name), url = std::move(url),
                                         token = std::move(token)] { return remote_connect(state, name, url, token); });
              });

ORVEX_COMMAND(remote_machines, commands::async, params(state<RemoteConnections>("state")),
              [](RemoteConnections& state) { return on_blocking_pool([&state] { return remote_machines(state); }); });

ORVEX_COMMAND(remote_disconnect, commands::async,
              params(state<RemoteConnections>("state"), arg<std::string>("machineId")),
              [](RemoteConnections& state, std::string machine_id) {
                return on_blocking_pool(
                    [&state, machine_id = std::move(machine_id)] { return remote_disconnect(state, machine_id); });
              });

ORVEX_COMMAND(remote_request, commands::async,
              params(state<RemoteConnections>("state"), arg<std::string>("machineId"), arg<std::string>("method"),
                     arg<json::Value>("params")),
              [](RemoteConnections& state, std::string machine_id, std::string method, json::Value call_params) {
                return on_blocking_pool([&state, machine_id = std::move(machine_id), method = std::move(method),
                                         call_params = std::move(call_params)] {
                  return remote_request(state, machine_id, method, call_params);
                });
              });

}  // namespace

Result<std::string> remote_endpoint_from_url(std::string_view url) {
  std::string text(trim_whitespace(url));
  UrlHandle parsed(curl_url(), curl_url_cleanup);
  // CURLU_NON_SUPPORT_SCHEME lets a scheme unknown to libcurl parse, so that it gets the HTTPS
  // message below rather than the one for an invalid URL. No default scheme is assumed, so
  // "host.example" alone is invalid.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return make_error("Enter a valid host URL");
  auto host = url_part(parsed.get(), CURLUPART_HOST);
  if (!host || host->empty()) return make_error("Host URL has no hostname");
  std::string scheme = ascii_lower(url_part(parsed.get(), CURLUPART_SCHEME).value_or(""));
  std::string lower_host = ascii_lower(*host);
  if (!(scheme == "https" || (scheme == "http" && is_loopback_host(lower_host))))
    return make_error("Use HTTPS, or an HTTP loopback address forwarded through SSH");
  // libcurl gives "/" for a URL without a path, so that has to count as none. Other parts are
  // refused, not dropped, so the user learns that they would not be used.
  auto path = url_part(parsed.get(), CURLUPART_PATH);
  if (url_part(parsed.get(), CURLUPART_USER) || url_part(parsed.get(), CURLUPART_PASSWORD) ||
      url_part(parsed.get(), CURLUPART_QUERY) || url_part(parsed.get(), CURLUPART_FRAGMENT) ||
      (path && *path != "/" && !path->empty()))
    return make_error("Host URL must contain only the scheme, hostname, and port");
  std::string endpoint = scheme + "://" + lower_host;
  // A port equal to the scheme's default is left out, so an address with ":443" and one without
  // give the same https endpoint.
  if (auto port = url_part(parsed.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) endpoint += ":" + *port;
  return endpoint;
}

bool is_forwarded_method(std::string_view method) {
  for (std::string_view m : kForwardedMethods)
    if (m == method) return true;
  return false;
}

// Runs in three steps: copy the machine and its token under the store lock, get an SSH forward if
// the machine needs one, then call the host.
Result<json::Value> remote_request(RemoteConnections& state, const std::string& machine_id,
                                   const std::string& method, const json::Value& params) {
  if (!is_forwarded_method(method)) return make_error("Unsupported remote operation");
  records::StoredMachine machine;
  std::string token;
  {
    // The machine and token are copied out because the list ends with this block, as does the
    // lock. A request already past this point carries on even if the machine is disconnected
    // meanwhile.
    auto store = TRY(state.store.lock());
    auto path = TRY(remote_machines_path());
    auto list = TRY(remote_machines_load(path));
    auto found = std::find_if(list.machines.begin(), list.machines.end(),
                              [&](const records::StoredMachine& m) { return m.id == machine_id; });
    if (found == list.machines.end()) return make_error("Machine is no longer connected");
    token = TRY(list.token_for(machine_id));
    machine = *found;
  }
  // Declared outside the branch so that the lease lasts through the call and the error handling; a
  // forward held by a request is not ended by shutdown's emptying of the map.
  std::optional<remote_ssh::ForwardLease> lease;
  HostEndpoint endpoint{machine.endpoint, {}};
  if (machine.ssh) {
    // For a machine set up over SSH the forward's endpoint replaces the saved one, which then
    // plays no part in the call.
    lease = TRY(remote_ssh::remote_ssh_ensure_forward(state, machine.id, *machine.ssh));
    endpoint = lease->endpoint;
  }
  // The saved environment id goes along with the call, unlike in remote_connect. The error is not
  // passed straight up with TRY because a failing forward has to be dealt with first.
  auto result = remote_rpc_call(endpoint, token, machine.environment_id, method, params);
  if (!result.ok()) {
    std::string error = result.error();
    // Through a forward whose channel ssh could not open, no answer means
    // the host agent is not reachable there.
    if (lease && error == kRequestIncomplete && remote_ssh::remote_ssh_lease_refused(*lease))
      error = std::string(kMachineUnreachable);
    // The test is on the start of the message, so the text may go on after it, but changing these
    // words would leave the forward running. Once it is stopped, the next request has to ask for a
    // forward again. Without a lease there is none to stop.
    if (lease && error.starts_with("Machine is unreachable"))
      remote_ssh::remote_ssh_stop_forward_if_same(state, machine.id, *lease);
    return make_error(error);
  }
  // A description also shows who answered. If the id is missing, is no string or differs from the
  // saved one, the answer is withheld, since another host may now sit at that address.
  if (method == "environment.describe") {
    const json::Value* environment = member_of(*result, "environmentId");
    if (!environment || !environment->is_string() || environment->as_string() != machine.environment_id)
      return make_error("Host identity changed. Add this machine again before continuing.");
  }
  return result;
}

}  // namespace orvex::remote
