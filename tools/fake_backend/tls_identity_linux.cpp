/*
 * Builds a server's TLS identity in memory: create makes a P-256 key and a certificate signed with
 * it, copies the certificate out as PEM and loads both into an SSL_CTX. Once the key exists, the
 * flag ok carries success through the stages, so that after a failure the later ones are skipped
 * and the frees at the end still run. The returned object owns the context and the PEM text.
 */
#include "fake_backend/tls_identity.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace vesk::fake {
namespace {

std::string opensslError(const char* what) {
    std::string text = what;
    // The oldest queued error is reported and the rest are cleared, so a later message cannot pick
    // up leftovers.
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        text += ": ";
        text += buf;
    }
    ERR_clear_error();
    return text;
}

bool addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are the same certificate, as it signs itself. The "hash" key identifier
    // is worked out from its public key, which must be set before this call.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy, so this one is freed whether or not it succeeds.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

} // namespace

std::unique_ptr<TlsIdentity> TlsIdentity::create(std::string& error) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) {
        error = opensslError("key generation failed");
        return nullptr;
    }
    X509* cert = X509_new();
    bool ok = cert != nullptr;
    if (ok) {
        BIGNUM* serial = BN_new();
        ok = serial && BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
             BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert)) != nullptr;
        BN_free(serial);
    }
    if (ok) {
        // Version numbers count from 0: 2 means X.509 v3, which extensions need.
        X509_set_version(cert, 2);
        // Valid from an hour ago, which allows for clocks that differ a little, until 30 days from
        // now (2,592,000 seconds).
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600L);
        X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Vesk fake back end"), -1, -1, 0);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        // CA:TRUE lets a test trust this very certificate as its own anchor.
        ok = addExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
             addExtension(cert, NID_ext_key_usage, "serverAuth") &&
             addExtension(cert, NID_subject_key_identifier, "hash") &&
             addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
             X509_sign(cert, key, EVP_sha256()) > 0;
    }
    std::unique_ptr<TlsIdentity> id(new TlsIdentity);
    if (ok) {
        BIO* bio = BIO_new(BIO_s_mem());
        ok = bio && PEM_write_bio_X509(bio, cert) == 1;
        if (ok) {
            char* data = nullptr;
            const long len = BIO_get_mem_data(bio, &data);
            id->pem_.assign(data, static_cast<std::size_t>(len));
        }
        BIO_free(bio);
    }
    if (ok) {
        // The context takes its own references to the certificate and the key, so both can be
        // freed below.
        id->ctx_ = SSL_CTX_new(TLS_server_method());
        ok = id->ctx_ && SSL_CTX_set_min_proto_version(id->ctx_, TLS1_2_VERSION) == 1 &&
             SSL_CTX_use_certificate(id->ctx_, cert) == 1 && SSL_CTX_use_PrivateKey(id->ctx_, key) == 1 &&
             SSL_CTX_check_private_key(id->ctx_) == 1;
    }
    if (!ok) error = opensslError("certificate set-up failed");
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) return nullptr;
    return id;
}

TlsIdentity::~TlsIdentity() {
    SSL_CTX_free(ctx_);
}

} // namespace vesk::fake
