#pragma once

#include <memory>
#include <string>

namespace vesk {

// The transport of every back-end request, chosen for the whole program by the
// access-mode combo and read again at every request: index 1 is Mode2, anything
// else Mode1.
enum class AccessMode { Mode1 = 0, Mode2 = 1 };
AccessMode accessModeFromIndex(int index);

// One site's HTTP session. It keeps the cookies the site sets (its own store, in both
// modes) and returns response bodies decoded to GBK text. A session is used by one
// thread at a time. No request ever throws: failures give empty text.
class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    HttpSession(HttpSession&&) noexcept;
    HttpSession& operator=(HttpSession&&) noexcept;

    // mode: the access-mode index; body empty = GET, else POST of the already encoded
    // form text; charset: a TextCharset code for the response; timeoutSeconds below 1
    // means the defaults.
    std::string fetch(int mode, const std::string& url, const std::string& body, int charset,
                      float timeoutSeconds = 0);

    // Drops every cookie; the next request starts a fresh session.
    void reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vesk
