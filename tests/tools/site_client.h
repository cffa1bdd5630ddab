#pragma once

// A small browser for the fake back end's tests: cpp-httplib's client plus a cookie
// jar, the form encoding a browser would use, and the token capture the admin client
// performs on the login answer and admin.php.

#include "fake_backend/fake_backend.h"
#include "text/charset.h"
#include "text/text_helpers.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <string>

namespace vesk::fake::test {

// Percent-encodes GBK text as the admin client does: letters, digits and "._-" stay.
inline std::string formEncode(const std::string& gbk, bool utf8) {
    static const char* const kHex = "0123456789ABCDEF";
    const std::string bytes = utf8 ? GbkToUtf8(gbk) : gbk;
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' ||
            c == '-') {
            out.push_back(ch);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

inline std::string loginBody(const std::string& user, const std::string& password, bool utf8, int question = 0,
                             const std::string& answer = "", const std::string& auth = "") {
    return "username=" + formEncode(user, utf8) + "&password=" + formEncode(password, utf8) +
           "&loginauth=" + formEncode(auth, utf8) + "&equestion=" + std::to_string(question) +
           "&eanswer=" + formEncode(question > 0 ? answer : std::string(), utf8) + "&enews=login";
}

// The site's certificate as a trust store (the client's SSL context takes it over).
inline X509_STORE* trustStoreFor(const std::string& pem) {
    X509_STORE* store = X509_STORE_new();
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, cert);
        X509_free(cert);
    }
    BIO_free(bio);
    return store;
}

class SiteClient {
public:
    // Talks to the listener of the given scheme; https clients trust the site's own
    // certificate unless `systemTrust`.
    explicit SiteClient(const FakeBackend& site, bool https = false, bool systemTrust = false)
        : site_(site),
          https_(https),
          port_(https ? site.httpsPort() : site.httpPort()),
          client_((https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_)) {
        client_.set_read_timeout(10, 0);
        client_.set_keep_alive(true);
        if (https) {
            client_.enable_server_certificate_verification(true);
            if (!systemTrust) client_.set_ca_cert_store(trustStoreFor(site.certificatePem()));
        }
    }

    httplib::Client& http() { return client_; }
    bool utf8() const { return site_.options().encoding == SiteEncoding::Utf8; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // The admin path of a script: "/" + sitePath + "/" + adminDir + "/" + script.
    std::string path(const std::string& scriptAndQuery) const {
        const std::string base = site_.adminBase();
        return base.substr(base.find('/', base.find("//") + 2)) + "/" + scriptAndQuery;
    }

    httplib::Result get(const std::string& scriptAndQuery, httplib::Headers headers = {}) {
        addCookies(headers);
        auto r = client_.Get(path(scriptAndQuery), headers);
        keepCookies(r);
        return r;
    }

    httplib::Result post(const std::string& scriptAndQuery, const std::string& body, httplib::Headers headers = {}) {
        addCookies(headers);
        auto r = client_.Post(path(scriptAndQuery), headers, body, "application/x-www-form-urlencoded");
        keepCookies(r);
        return r;
    }

    // The page as GBK text, whatever the site's encoding.
    std::string text(const httplib::Result& r) const {
        if (!r) return {};
        return utf8() ? Utf8ToGbk(r->body) : r->body;
    }

    // Logs in and captures the token the way the admin client does. False when the
    // answer has no success marker.
    bool login(const std::string& user, const std::string& password, int question = 0,
               const std::string& answer = "", const std::string& auth = "") {
        auto r = post("ecmsadmin.php", loginBody(user, password, utf8(), question, answer, auth));
        lastLogin = text(r);
        const bool ok = ContainsText(lastLogin, "登录成功") ||
                        ContainsText(lastLogin, "<meta http-equiv=\"refresh\" content=\"0;url=CreateCache.php?enews="
                                                "doclass,doinfo,douserinfo&ecmstourl=admin.php");
        if (!ok) return false;
        token.clear();
        std::string t = percentDecodeAll(TextBetween(lastLogin, "&ecmstourl=admin.php%3F", "&"));
        if (!t.empty()) {
            const std::string admin = text(get("admin.php?" + t));
            const std::string rhash = TextBetween(admin, "&rhash", "'");
            token = !rhash.empty() ? "&" + t + "&rhash" + rhash : "&" + t + TextBetween(admin, "exit&" + t, "'");
        }
        return true;
    }

    void forgetCookies() { jar_.clear(); }
    const std::map<std::string, std::string>& cookies() const { return jar_; }

    std::string token;      // what the admin client would append to every address
    std::string lastLogin;  // the login answer, GBK

private:
    static std::string percentDecodeAll(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    }

    void addCookies(httplib::Headers& headers) const {
        std::string line;
        for (const auto& [n, v] : jar_) line += (line.empty() ? "" : "; ") + n + "=" + v;
        if (!line.empty()) headers.emplace("Cookie", line);
    }

    void keepCookies(const httplib::Result& r) {
        if (!r) return;
        for (std::size_t i = 0; i < r->get_header_value_count("Set-Cookie"); ++i) {
            const std::string c = r->get_header_value("Set-Cookie", i);
            const std::size_t eq = c.find('=');
            const std::size_t end = c.find(';');
            if (eq == std::string::npos) continue;
            const std::string name = c.substr(0, eq);
            const std::string value = c.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
            if (c.find("expires=Thu, 01-Jan-1970") != std::string::npos) jar_.erase(name);
            else jar_[name] = value;
        }
    }

    const FakeBackend& site_;
    bool https_;
    int port_;
    httplib::Client client_;
    std::map<std::string, std::string> jar_;
};

} // namespace vesk::fake::test
