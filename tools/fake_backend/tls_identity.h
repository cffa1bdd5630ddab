#pragma once

// A key and a self-signed certificate for 127.0.0.1 and localhost, made in memory when
// a TLS listener starts, and the server context that serves them.

#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace vesk::fake {

class TlsIdentity {
public:
    // Null on failure, with the reason in `error`.
    static std::unique_ptr<TlsIdentity> create(std::string& error);
    ~TlsIdentity();
    TlsIdentity(const TlsIdentity&) = delete;
    TlsIdentity& operator=(const TlsIdentity&) = delete;

    SSL_CTX* context() const { return ctx_; }
    const std::string& certificatePem() const { return pem_; }

private:
    TlsIdentity() = default;
    SSL_CTX* ctx_ = nullptr;
    std::string pem_;
};

} // namespace vesk::fake
