#pragma once

// The HTTP/1.1 listener of the fake back end: cpp-httplib's request parsing and
// response writing over a connection loop of our own, so that a handler can drop or
// hold its connection, the raw request head is kept (header order included), TLS is
// served with our certificate, and stop() never waits on an idle or held connection.

#include <httplib.h>

#include <atomic>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace vesk::fake {

class Connection {
public:
    virtual ~Connection() = default;
    // Closes the connection at once; nothing more is written to it.
    virtual void drop() = 0;
    virtual int id() const = 0;
    // The request line and header block of the current request, as received.
    virtual const std::string& head() const = 0;
};

// The connection of the request this thread is handling; null outside a handler.
Connection* currentConnection();

class Listener : public httplib::Server {
public:
    // tls: null for plain HTTP. Once `stopping` is set every wait ends at its next check.
    Listener(SSL_CTX* tls, const std::atomic<bool>& stopping, std::atomic<int>& connectionIds);
    // Closes the socket of a listener that was bound but never served.
    ~Listener() override;

    bool tls() const { return tls_ != nullptr; }
    // Serves until stop(); call after binding.
    bool run();

private:
    bool process_and_close_socket(socket_t sock) override;

    SSL_CTX* tls_;
    const std::atomic<bool>& stopping_;
    std::atomic<int>& connectionIds_;
    std::atomic<bool> ran_{false};
};

} // namespace vesk::fake
