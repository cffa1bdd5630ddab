#include "fake_backend/tls_identity.h"

// The Windows build has no OpenSSL: its fake back end serves plain HTTP only, and the
// HTTPS sites of the tests are the Linux build's.
namespace vesk::fake {

std::unique_ptr<TlsIdentity> TlsIdentity::create(std::string& error) {
    error = "the fake back end serves no TLS on Windows";
    return nullptr;
}

TlsIdentity::~TlsIdentity() = default;

} // namespace vesk::fake
