/*
 * Runs cpp-httplib's request handling over a connection loop of its own. The library accepts a
 * socket and hands it to ThreadPerConnection, whose new thread calls process_and_close_socket;
 * that builds a SocketConnection, does the TLS handshake if there is a context, and serves
 * requests in turn. SocketConnection is both the stream the library reads and writes and the
 * Connection a handler reaches through currentConnection(). Input passes through buf_, output
 * gathers in out_ until flush(), and waitFor polls the shared stop flag. That flag must be set for
 * a stop to be quick, since shutdown() joins the connection threads.
 */
#include "fake_backend/http_listener.h"

#ifdef _WIN32
// Winsock, and plain HTTP only: the Windows build has no OpenSSL.
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#define VESK_FAKE_TLS 1
#endif

#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace vesk::fake {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStepMs = 20;            // how often waits look at the stop flag
constexpr int kIoTimeoutMs = 5000;     // one read or write
constexpr int kKeepAliveIdleMs = 5000; // an idle kept-alive connection
constexpr int kKeepAliveMax = 100;     // requests per connection
constexpr std::size_t kFlushAt = 64 * 1024;

// Set by CurrentScope while this thread serves its connection. Thread-local is enough because one
// thread serves a connection from start to end.
thread_local Connection* tlsCurrent = nullptr;

#ifdef _WIN32
constexpr int kShutBoth = SD_BOTH;
int pollSocket(pollfd* p, int ms) { return ::WSAPoll(p, 1, ms); }
void closeSocket(socket_t s) { ::closesocket(s); }
// The sockets are non-blocking: a send or receive that would wait says so.
bool wouldWait() {
    const int e = ::WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINTR;
}
#else
constexpr int kShutBoth = SHUT_RDWR;
int pollSocket(pollfd* p, int ms) { return ::poll(p, 1, ms); }
void closeSocket(socket_t s) { ::close(s); }
// Must be asked right after the failed call, before anything else can overwrite errno.
bool wouldWait() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
#endif

// One thread per connection: a pool would let held connections starve the others.
class ThreadPerConnection : public httplib::TaskQueue {
public:
    // Joins the threads that have ended before adding one, so a long run does not pile them up
    // until shutdown().
    void enqueue(std::function<void()> fn) override {
        std::lock_guard<std::mutex> lock(mutex_);
        reapFinished();
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back(Worker{std::thread([fn = std::move(fn), done] {
#ifndef _WIN32
                                      // A peer that hung up must give EPIPE, not kill the process.
                                      sigset_t set;
                                      // Needed besides MSG_NOSIGNAL in send(): SSL_write reaches
                                      // the socket through OpenSSL's own write, which does not
                                      // pass that flag.
                                      sigemptyset(&set);
                                      sigaddset(&set, SIGPIPE);
                                      pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
                                      fn();
                                      // The last act of the thread, so a join() after seeing true
                                      // hardly waits. The flag is shared because the thread and
                                      // its list entry both hold it.
                                      done->store(true);
                                  }),
                                  done});
    }

    void shutdown() override {
        std::list<Worker> workers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Taken out under the lock but joined without it, as a join lasts until that
            // connection's loop has ended.
            workers.swap(workers_);
        }
        for (auto& w : workers) w.thread.join();
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // The caller holds mutex_. Threads still at work are left alone, so this does not block on a
    // held connection.
    void reapFinished() {
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    std::list<Worker> workers_;
};

class SocketConnection final : public httplib::Stream, public Connection {
public:
    SocketConnection(socket_t fd, SSL_CTX* tls, const std::atomic<bool>& stopping, int id)
        : fd_(fd), stopping_(stopping), id_(id) {
#ifdef VESK_FAKE_TLS
        if (tls) {
            ssl_ = SSL_new(tls);
            if (ssl_) {
                ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL, 0) | O_NONBLOCK);
                // The SSL object does not own the descriptor set this way: SSL_free leaves it
                // open, and the destructor closes it.
                SSL_set_fd(ssl_, fd_);
            }
        }
#else
        u_long nonBlocking = 1;  // Winsock has no MSG_DONTWAIT
        ::ioctlsocket(fd_, FIONBIO, &nonBlocking);
#endif
    }

    ~SocketConnection() override {
#ifdef VESK_FAKE_TLS
        if (ssl_) {
            // The close notice goes out only after a completed handshake, where OpenSSL allows it,
            // and not after drop(), which has already shut the socket.
            if (!dropped_ && handshaken_) SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
#endif
        if (!dropped_) ::shutdown(fd_, kShutBoth);
        closeSocket(fd_);
    }

    // False when TLS was asked for but no SSL object could be made. Without this check the
    // connection would go on in plain text, since send() and fill() take the plain path when ssl_
    // is null.
    bool usable() const { return ssl_ != nullptr || !wantsTls_; }
    void setWantsTls(bool on) { wantsTls_ = on; }

    bool handshake() {
#ifndef VESK_FAKE_TLS
        return false;
#else
        // One deadline covers the whole handshake, however many rounds SSL_accept asks for.
        const auto deadline = Clock::now() + std::chrono::milliseconds(kIoTimeoutMs);
        for (;;) {
            const int r = SSL_accept(ssl_);
            if (r == 1) {
                handshaken_ = true;
                return true;
            }
            const int err = SSL_get_error(ssl_, r);
            ERR_clear_error();
            short events = 0;
            if (err == SSL_ERROR_WANT_READ) events = POLLIN;
            else if (err == SSL_ERROR_WANT_WRITE) events = POLLOUT;
            else return false;  // e.g. the client refused our certificate
            if (!waitFor(events, deadline)) return false;
        }
#endif
    }

    // Waits for the first byte of a next request.
    bool waitNextRequest() {
        // Bytes of a pipelined request may already be in buf_ or inside OpenSSL, where polling the
        // socket would not show them.
        if (buffered()) return true;
        return waitFor(POLLIN, Clock::now() + std::chrono::milliseconds(kKeepAliveIdleMs));
    }

    void beginRequest() {
        consumed_.clear();
        capturing_ = true;
    }

    // Called once the headers are parsed and before the body is read, so head_ ends with the
    // header block. It stays valid for the handler until the next request's head replaces it.
    void endHead() {
        head_ = consumed_;
        capturing_ = false;
    }

    bool dropped() const { return dropped_; }

    // Connection
    void drop() override {
        // Only shuts the socket down; the descriptor stays open until the destructor. Closing it
        // here would let the system give the same number to another connection while this thread
        // still uses it.
        if (dropped_) return;
        dropped_ = true;
        ::shutdown(fd_, kShutBoth);
    }
    int id() const override { return id_; }
    const std::string& head() const override { return head_; }

    // httplib::Stream
    bool is_readable() const override {
        if (dropped_) return false;
        if (buffered()) return true;
        pollfd p{fd_, POLLIN, 0};
        return pollSocket(&p, 0) > 0;
    }

    bool is_writable() const override {
        if (dropped_) return false;
        pollfd p{fd_, POLLOUT, 0};
        return pollSocket(&p, 0) > 0;
    }

    ssize_t read(char* ptr, size_t size) override {
        if (dropped_) return -1;
        // The socket is read only when the buffer is used up. With 300 bytes buffered and reads of
        // 100, three reads are served from memory and the fourth calls fill().
        if (pos_ == buf_.size()) {
            // Whatever was written (a "100 Continue") must be out before we wait for more.
            if (!flush()) return -1;
            const ssize_t n = fill();
            if (n <= 0) return n;
        }
        const std::size_t n = std::min(size, buf_.size() - pos_);
        std::memcpy(ptr, buf_.data() + pos_, n);
        // Records what the library takes, not what arrived: body bytes that came in the same
        // segment stay in buf_ and out of the head.
        if (capturing_) consumed_.append(buf_.data() + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    // Writes are gathered so that an answer leaves in as few segments as possible.
    ssize_t write(const char* ptr, size_t size) override {
        if (dropped_) return -1;
        // Success here means "stored", so a failed send may show only at a later write or at the
        // flush() after the request. With 60 KiB waiting, 5 KiB more passes the 64 KiB limit and
        // all 65 KiB are sent.
        out_.append(ptr, size);
        if (out_.size() >= kFlushAt && !flush()) return -1;
        return static_cast<ssize_t>(size);
    }

    bool flush() {
        if (dropped_) return false;
        const bool ok = send(out_.data(), out_.size());
        // Cleared on failure too, as part of it may have gone out and must not be sent twice.
        out_.clear();
        return ok;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    bool send(const char* ptr, size_t size) {
        // The deadline is set once for the whole buffer, so progress does not extend it; it is
        // looked at only when the socket has to wait. An empty buffer skips the loop and counts as
        // sent.
        const auto deadline = Clock::now() + std::chrono::milliseconds(kIoTimeoutMs);
        std::size_t done = 0;
        while (done < size) {
#ifdef VESK_FAKE_TLS
            if (ssl_) {
                const int r = SSL_write(ssl_, ptr + done, static_cast<int>(size - done));
                if (r > 0) {
                    done += static_cast<std::size_t>(r);
                    continue;
                }
                const int err = SSL_get_error(ssl_, r);
                ERR_clear_error();
                // TLS may need to read before it can write, so the wait follows what OpenSSL asks
                // for. The retry passes the same pointer and length, as SSL_write demands, because
                // done has not moved.
                short events = err == SSL_ERROR_WANT_READ ? POLLIN : err == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
                if (events == 0 || !waitFor(events, deadline)) return false;
                continue;
            }
#endif
#ifdef _WIN32
            const int r = ::send(fd_, ptr + done, static_cast<int>(size - done), 0);
#else
            const ssize_t r = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
#endif
            if (r > 0) {
                done += static_cast<std::size_t>(r);
                continue;
            }
            if (r < 0 && wouldWait()) {
                if (!waitFor(POLLOUT, deadline)) return false;
                continue;
            }
            return false;
        }
        return true;
    }

#ifdef VESK_FAKE_TLS
    bool buffered() const { return pos_ < buf_.size() || (ssl_ && SSL_pending(ssl_) > 0); }
#else
    bool buffered() const { return pos_ < buf_.size(); }
#endif

    // Waits for the events, looking at the stop flag every step; false on stop or time-out.
    bool waitFor(short events, Clock::time_point deadline) const {
        for (;;) {
            // Checked before each poll, so a stop is noticed within about one kStepMs. The
            // deadline is checked after the poll, so even an expired one still gets one look at
            // the socket.
            if (stopping_.load()) return false;
            pollfd p{fd_, events, 0};
            const int r = pollSocket(&p, kStepMs);
            if (r > 0) return true;  // also on hang-up: the read then sees the end
            if (r < 0 && errno != EINTR) return false;
            if (Clock::now() >= deadline) return false;
        }
    }

    // Reads what is there into the buffer: bytes read, 0 at the end, -1 on error.
    ssize_t fill() {
        buf_.clear();
        pos_ = 0;
        char chunk[16384];
        const auto deadline = Clock::now() + std::chrono::milliseconds(kIoTimeoutMs);
        for (;;) {
#ifdef VESK_FAKE_TLS
            if (ssl_) {
                // Tried before any wait, unlike the plain path: OpenSSL may hold decrypted bytes
                // while the socket itself has nothing to read.
                const int r = SSL_read(ssl_, chunk, sizeof chunk);
                if (r > 0) {
                    buf_.assign(chunk, static_cast<std::size_t>(r));
                    return r;
                }
                const int err = SSL_get_error(ssl_, r);
                ERR_clear_error();
                if (err == SSL_ERROR_ZERO_RETURN) return 0;
                short events = err == SSL_ERROR_WANT_READ ? POLLIN : err == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
                // A connection cut without a TLS close notice counts as the end of input, like an
                // orderly close; other failures are errors.
                if (events == 0) return err == SSL_ERROR_SYSCALL ? 0 : -1;
                if (!waitFor(events, deadline)) return -1;
                continue;
            }
#endif
            if (!waitFor(POLLIN, deadline)) return -1;
#ifdef _WIN32
            const int r = ::recv(fd_, chunk, sizeof chunk, 0);
#else
            const ssize_t r = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
#endif
            if (r > 0) {
                buf_.assign(chunk, static_cast<std::size_t>(r));
                return r;
            }
            if (r == 0) return 0;
            if (!wouldWait()) return -1;
        }
    }

    void address(bool remote, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int r = remote ? ::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len)
                             : ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        // On failure ip and port keep what the caller put in them.
        if (r != 0) return;
        char text[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
            ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
            port = ntohs(a->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
            port = ntohs(a->sin6_port);
        }
        ip = text;
    }

    socket_t fd_;
#ifdef VESK_FAKE_TLS
    SSL* ssl_ = nullptr;
#else
    void* ssl_ = nullptr;  // never set: no TLS
#endif
    bool wantsTls_ = false;
    bool handshaken_ = false;
    const std::atomic<bool>& stopping_;
    int id_;
    std::string buf_;
    std::size_t pos_ = 0;
    std::string consumed_;
    bool capturing_ = true;
    std::string head_;
    std::string out_;
    bool dropped_ = false;
};

struct CurrentScope {
    explicit CurrentScope(Connection* c) { tlsCurrent = c; }
    ~CurrentScope() { tlsCurrent = nullptr; }
};

} // namespace

Connection* currentConnection() {
    return tlsCurrent;
}

Listener::Listener(SSL_CTX* tls, const std::atomic<bool>& stopping, std::atomic<int>& connectionIds)
    : tls_(tls), stopping_(stopping), connectionIds_(connectionIds) {
    // The library takes ownership of the queue and calls its shutdown() when listening ends.
    new_task_queue = [] { return new ThreadPerConnection; };
}

Listener::~Listener() {
    // Once served, the socket is the library's to close.
    if (ran_.load()) return;
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET) closeSocket(sock);
}

bool Listener::run() {
    // Set before serving starts, so that the destructor leaves the socket to the library even if
    // listening fails at once.
    ran_ = true;
    return listen_after_bind();
}

bool Listener::process_and_close_socket(socket_t sock) {
    // Owns the socket from here on: its destructor closes it on every return below, including a
    // failed handshake.
    SocketConnection conn(sock, tls_, stopping_, ++connectionIds_);
    conn.setWantsTls(tls_ != nullptr);
    if (!conn.usable()) return false;
    if (tls_ && !conn.handshake()) return false;

    // Declared after conn and so destroyed before it: the thread's pointer is cleared while the
    // connection still exists.
    CurrentScope scope(&conn);
    for (int left = kKeepAliveMax; left > 0; --left) {
        // The flag is checked here as well because waitNextRequest returns true at once when input
        // is buffered. Without it, pipelined requests would still be served after a stop.
        if (stopping_.load() || !conn.waitNextRequest()) break;
        // True for the last request allowed, so that the library can announce the close in its
        // answer: left runs from 100 down to 1, which makes it the hundredth.
        const bool closeAfter = left == 1;
        bool closedByClient = false;
        conn.beginRequest();
        const bool ok = process_request(conn, closeAfter, closedByClient, [&conn](httplib::Request& req) {
            conn.endHead();
            // Compression is ours to decide (and brotli unknown to the client); the
            // library would also refuse form bodies above 8 KiB, so it must not see
            // them as forms. The record keeps the headers as they came.
            req.headers.erase("Accept-Encoding");
            // "text/plain" becomes "x-as-received; text/plain" for whoever reads req.headers; the
            // received value is still in head(). A missing header stays missing.
            auto it = req.headers.find("Content-Type");
            if (it != req.headers.end()) it->second = "x-as-received; " + it->second;
        });
        // flush() comes first so that the gathered answer is sent even when one of the other
        // conditions ends the connection.
        if (!conn.flush() || !ok || closedByClient || closeAfter || conn.dropped()) break;
    }
    return true;
}

} // namespace vesk::fake
