#pragma once

// Binding a cpp-httplib server to loopback so that it serves many parallel kept-alive
// connections without stalls. Debian's cpp-httplib 0.11.4 listens with a backlog of 5,
// so a burst of new connections loses SYNs and waits a second for their retry, and it
// leaves Nagle on, so a kept-alive connection waits for delayed ACKs.

#include <httplib.h>

namespace vesk::fake {

// Binds `server` to 127.0.0.1:`port` (0: a free port) with TCP_NODELAY, which the
// accepted connections inherit, and a backlog of 256. Call before serving; returns
// the port, -1 when it cannot bind.
int bindLoopback(httplib::Server& server, int port = 0);

} // namespace vesk::fake
