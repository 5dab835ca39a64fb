// Adding a machine by URL and token, listing and removing machines, and
// sending one call to a machine's host agent (through its SSH forward when
// it was set up over SSH): the commands remote_connect, remote_machines,
// remote_disconnect and remote_request.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"
#include "remote/remote_connections.h"

namespace orvex::remote {

// The host agent's base URL from what the user typed: https, or http to a
// loopback host; scheme, host and port only, lower-cased, default port and
// trailing "/" left out.
Result<std::string> remote_endpoint_from_url(std::string_view url);

// True for the 31 host methods remote_request forwards.
bool is_forwarded_method(std::string_view method);

Result<json::Value> remote_request(RemoteConnections& state, const std::string& machine_id,
                                   const std::string& method, const json::Value& params);

}  // namespace orvex::remote
