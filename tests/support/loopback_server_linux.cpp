#include "support/loopback_server.h"

#include "fake_backend/loopback_bind.h"
#include "support/gzip.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vesk::test {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F may be.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A parameter that is present but empty yields empty text; the fallback stands in only for an
// absent one.
std::string param(const httplib::Request& req, const char* name, const std::string& fallback = {}) {
    return req.has_param(name) ? req.get_param_value(name) : fallback;
}

// A certificate for 127.0.0.1 that names the right address but that nobody trusts.
struct SelfSigned {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;

    SelfSigned() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        if (!key || !cert) throw std::runtime_error("cannot make a key");
        // The version field counts from zero, so 2 means X.509 v3, which extensions such as the
        // alternative name below need.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                                   -1, -1, 0);
        // Issuer and subject are the same name, which makes the certificate self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
        if (san) {
            // X509_add_ext stores a copy, so the extension made here still has to be freed.
            X509_add_ext(cert, san, -1);
            X509_EXTENSION_free(san);
        }
        // Signing comes last because the signature covers the fields and extensions set above.
        if (!X509_sign(cert, key, EVP_sha256())) throw std::runtime_error("cannot sign");
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

} // namespace

std::string SeenRequest::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

LoopbackServer::LoopbackServer(Scheme scheme) : scheme_(scheme) {
    if (scheme == Scheme::HttpsSelfSigned) {
        SelfSigned pair;  // the server takes its own references
        server_ = std::make_unique<httplib::SSLServer>(pair.cert, pair.key);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // Enough workers for many parallel sessions that keep their connections alive.
    server_->new_task_queue = [] { return new httplib::ThreadPool(48); };
    // Runs ahead of route matching, so a request for an unknown path is recorded too. Unhandled
    // lets httplib go on to the routes. The lock is needed because worker threads get here in
    // parallel.
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        SeenRequest seen{req.method, req.target, req.body, req.headers};
        std::lock_guard lk(m_);
        seen_.push_back(std::move(seen));
        return httplib::Server::HandlerResponse::Unhandled;
    });

    route("/text", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(param(req, "body", "ok"), "text/html");
    });
    route("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.method + " " + req.body, "text/plain");
    });
    route("/set-cookie", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Set-Cookie", param(req, "name") + "=" + param(req, "value") + "; path=/");
        res.set_content("set " + param(req, "name"), "text/plain");
    });
    route("/cookies", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.has_header("Cookie") ? req.get_header_value("Cookie") : "(none)", "text/plain");
    });
    route("/redirect", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(param(req, "code", "302"));
        res.set_header("Location", param(req, "to", "/text"));
        if (req.has_param("cookie")) res.set_header("Set-Cookie", param(req, "cookie") + "; path=/");
        res.set_content("moved", "text/plain");
    });
    route("/delay", [this](const httplib::Request& req, httplib::Response& res) {
        // Waits through pause() rather than a plain sleep, so that the destructor can cut the
        // delay short.
        pause(std::chrono::milliseconds(std::stoi(param(req, "ms", "1000"))));
        res.set_content("late", "text/plain");
    });
    route("/status", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(param(req, "code", "500"));
        res.set_content("status page " + param(req, "code", "500"), "text/html");
    });
    route("/gzip", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(gzipBytes(param(req, "body", "ok")), "text/html");
    });
}

// The flag is set under the mutex so that a handler about to wait in pause() cannot miss it.
// Sleepers are woken before the join, which would otherwise last as long as the longest running
// /delay. Without a start() there is no thread, and nothing to stop or join.
LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lk(m_);
        stopping_ = true;
    }
    stopCv_.notify_all();
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

// Registers GET, POST, PUT and DELETE; a PATCH, for one, finds no handler.
void LoopbackServer::route(const std::string& pattern, Handler handler) {
    server_->Get(pattern, handler);
    server_->Post(pattern, handler);
    server_->Put(pattern, handler);
    server_->Delete(pattern, handler);
}

// Binding happens before the thread starts, so port_ is settled by the time anything is served.
// The closing loop then holds the caller back until httplib reports that it is running.
void LoopbackServer::start() {
    port_ = fake::bindLoopback(*server_);
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackServer::url(const std::string& target) const {
    return std::string(scheme_ == Scheme::Http ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<SeenRequest> LoopbackServer::requests() const {
    std::lock_guard lk(m_);
    return seen_;
}

SeenRequest LoopbackServer::last() const {
    std::lock_guard lk(m_);
    return seen_.empty() ? SeenRequest{} : seen_.back();
}

// The wait releases m_, so other requests can be recorded meanwhile. The predicate ignores
// spurious wake-ups and returns at once when stopping has already begun.
void LoopbackServer::pause(std::chrono::milliseconds d) {
    std::unique_lock lk(m_);
    stopCv_.wait_for(lk, d, [this] { return stopping_; });
}

RawServer::RawServer(Behaviour behaviour) : behaviour_(behaviour) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below writes the chosen one back into
    // addr.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(wakeFds_, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(addr.sin_port);
    // Started last, since loop() uses the listener and the wake pipe straight away.
    thread_ = std::thread([this] { loop(); });
}

// The byte in the pipe ends a poll that has no timeout. The descriptors are closed only after the
// join, so the loop never polls a closed one.
RawServer::~RawServer() {
    const char c = 'x';
    (void)!::write(wakeFds_[1], &c, 1);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

std::string RawServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<std::string> RawServer::received() const {
    std::lock_guard lk(m_);
    return received_;
}

// An entry is added on accept, so silent and already closed connections count as well.
int RawServer::connections() const {
    std::lock_guard lk(m_);
    return static_cast<int>(received_.size());
}

// The count is a running total, so earlier closes satisfy it at once; false means the limit passed
// first. Connections that the server itself hung up on are not included.
bool RawServer::waitForClosed(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lk(m_);
    return closedCv_.wait_for(lk, limit, [&] { return closedByClient_ >= count; });
}

namespace {

// Whether a buffer holds a whole request: the head and as many body bytes as it says.
bool requestComplete(const std::string& bytes) {
    // With the blank line found at 50 and a Content-Length of 5, the request is whole from 50 + 4
    // + 5 = 59 bytes on; without that header, from 54.
    const size_t end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    const std::string length = rawHeader(bytes.substr(0, end + 2), "Content-Length");
    const size_t want = length.empty() ? 0 : std::stoul(length);
    return bytes.size() >= end + 4 + want;
}

} // namespace

void RawServer::loop() {
    struct Client {
        int fd;
        // Position in received_, where entries are never removed; the position in clients shifts
        // when closed ones are erased.
        size_t index;
        bool answered;
    };
    std::vector<Client> clients;
    while (true) {
        // Rebuilt each round: slot 0 is the wake pipe, slot 1 the listener, and clients[i] sits in
        // slot i + 2.
        std::vector<pollfd> fds{{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard lk(m_);
                received_.emplace_back();
                clients.push_back({fd, received_.size() - 1, false});
            }
        }
        // Bounded by fds, not clients: a connection accepted just above has no slot yet and is
        // first polled in the next round.
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Client& c = clients[i - 2];
            char buf[4096];
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(c.fd);
                // Only marks the client; erasing it here would break the match between slots and
                // clients for the rest of the round.
                c.fd = -1;
                {
                    std::lock_guard lk(m_);
                    ++closedByClient_;
                }
                closedCv_.notify_all();
                continue;
            }
            // A private copy lets the parsing and the sending below run without holding the mutex.
            std::string copy;
            {
                std::lock_guard lk(m_);
                received_[c.index].append(buf, static_cast<size_t>(n));
                copy = received_[c.index];
            }
            // HTTP methods start with a capital letter, as in GET, while a TLS record starts with
            // byte 0x16. At least one byte has arrived, so copy[0] exists.
            if (behaviour_ == Behaviour::AnswerOk && !std::isupper(static_cast<unsigned char>(copy[0]))) {
                ::close(c.fd);  // not HTTP (a TLS hello, say): hang up
                c.fd = -1;
                continue;
            }
            // A request may come in pieces, so the whole text so far is tested after each read.
            if (behaviour_ == Behaviour::AnswerOk && !c.answered && requestComplete(copy)) {
                static const std::string answer =
                    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                (void)!::send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
                // Only the sending side is shut next: the client sees the end of the answer, while
                // the loop keeps reading until the client closes and is counted.
                c.answered = true;
                ::shutdown(c.fd, SHUT_WR);
            }
        }
        clients.erase(std::remove_if(clients.begin(), clients.end(), [](const Client& c) { return c.fd < 0; }),
                      clients.end());
    }
    // Connections still open at the stop are closed here without being counted as closed by the
    // client.
    for (const Client& c : clients) ::close(c.fd);
}

std::vector<std::string> headerNamesInOrder(const std::string& rawRequest) {
    std::vector<std::string> names;
    const size_t end = rawRequest.find("\r\n\r\n");
    size_t pos = rawRequest.find("\r\n");  // after the request line
    // pos stands on the line break before the next header. In "GET / HTTP/1.1\r\nA: 1\r\nB:
    // 2\r\n\r\n" it goes 14, 20, 26; 26 is also end, so the loop stops with A and B. Without a
    // blank line, end is npos and the scan runs to the last line.
    while (pos != std::string::npos && pos < end) {
        const size_t next = rawRequest.find("\r\n", pos + 2);
        const std::string line = rawRequest.substr(pos + 2, next - pos - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) names.push_back(line.substr(0, colon));
        pos = next;
    }
    return names;
}

// Cutting at the blank line keeps body text from matching, and the search starts at the first line
// break, past the request line. Names compare without regard to case.
std::string rawHeader(const std::string& rawRequest, const std::string& name) {
    const std::string head = rawRequest.substr(0, rawRequest.find("\r\n\r\n"));
    // The colon is part of the match, so "Content" does not hit "Content-Length: 5".
    const std::string want = lower(name) + ":";
    size_t pos = 0;
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        const size_t next = head.find("\r\n", pos);
        // The last header has no line break after it once the head is cut, so it runs to the end
        // of the text.
        const std::string line = head.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (lower(line.substr(0, want.size())) == want) return trim(line.substr(want.size()));
    }
    return {};
}

} // namespace vesk::test
