// Loopback TCP sockets for tests.
#pragma once

namespace orvex::test {

// A socket listening on 127.0.0.1 at a free port, which goes to `port`;
// -1 on failure.
int listen_on_loopback(int* port);

// True when something accepts connections on 127.0.0.1 at the port.
bool loopback_accepts(int port);

}  // namespace orvex::test
