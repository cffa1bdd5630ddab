#include "fake_backend/loopback_bind.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace vesk::fake {
namespace {

constexpr int kBacklog = 256;

#ifdef _WIN32
// Windows builds set the library's own backlog instead (CPPHTTPLIB_LISTEN_BACKLOG).
void widenListenBacklog(int) {}
#else
// The library keeps its socket to itself; this finds it among the process's sockets.
void widenListenBacklog(int port) {
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        int listening = 0;
        socklen_t optLen = sizeof listening;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET ||
            ntohs(addr.sin_port) != port)
            continue;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) == 0 && listening) {
            ::listen(fd, kBacklog);  // a second listen() only changes the backlog
            return;
        }
    }
}
#endif

} // namespace

int bindLoopback(httplib::Server& server, int port) {
    server.set_tcp_nodelay(true);
    const int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1)
                               : server.bind_to_any_port("127.0.0.1");
    if (bound > 0) widenListenBacklog(bound);
    return bound;
}

} // namespace vesk::fake
