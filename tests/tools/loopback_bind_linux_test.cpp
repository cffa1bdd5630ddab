// What a cpp-httplib server bound through bindLoopback gets: a listening socket that
// queues a burst of new connections, and connections that send at once.

#include "fake_backend/loopback_bind.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vesk::fake {
namespace {

using namespace std::chrono_literals;

// Shows the listening socket and, for each connection, whether Nagle is off.
class ProbeServer : public httplib::Server {
public:
    int listeningFd() const { return svr_sock_; }
    std::atomic<int> noDelay{-1};

private:
    bool process_and_close_socket(socket_t sock) override {
        int on = 0;
        socklen_t len = sizeof on;
        ::getsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, &len);
        noDelay = on;
        ::close(sock);
        return true;
    }
};

// A raw loopback socket bound to `port` (0: any); listening when asked.
int rawSocket(int port, bool listen) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listen && ::listen(fd, 1) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int portOf(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 ? ntohs(addr.sin_port) : 0;
}

// A port nobody holds at the moment.
int freePort() {
    const int fd = rawSocket(0, false);
    const int port = fd >= 0 ? portOf(fd) : 0;
    if (fd >= 0) ::close(fd);
    return port;
}

bool connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

TEST(BindLoopbackLinux, WidensTheBacklogAndTurnsNagleOff) {
    struct Case {
        const char* name;
        bool givenPort;
    };
    for (const Case& c : {Case{"any free port", false}, Case{"a given port", true}}) {
        SCOPED_TRACE(c.name);
        ProbeServer server;
        const int wanted = c.givenPort ? freePort() : 0;
        const int port = bindLoopback(server, wanted);
        ASSERT_GT(port, 0);
        if (c.givenPort) {
            EXPECT_EQ(port, wanted);
        }
        EXPECT_EQ(portOf(server.listeningFd()), port);

        // For a listening socket the kernel reports its backlog limit here; the
        // library's own is 5.
        tcp_info info{};
        socklen_t len = sizeof info;
        ASSERT_EQ(::getsockopt(server.listeningFd(), IPPROTO_TCP, TCP_INFO, &info, &len), 0);
        EXPECT_GE(info.tcpi_sacked, 64u);

        std::thread serving([&] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(connectTo(port));
        for (int i = 0; i < 5000 && server.noDelay.load() < 0; ++i) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(server.noDelay.load(), 1);
        server.stop();
        serving.join();
    }
}

TEST(BindLoopbackLinux, APortInUseGivesMinusOne) {
    const int holder = rawSocket(0, true);
    ASSERT_GE(holder, 0);
    httplib::Server server;
    EXPECT_EQ(bindLoopback(server, portOf(holder)), -1);
    ::close(holder);
}

} // namespace
} // namespace vesk::fake
