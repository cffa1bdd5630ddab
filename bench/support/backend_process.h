#pragma once

// Two fake back ends (one GBK, one UTF-8) answering from a child process of their own,
// so that the CPU a benchmark counts is the client's alone. Alive as long as the object.

#include <sys/types.h>

#include <string>

#include "config/site_config.h"

namespace vesk::bench {

class BackendProcess {
public:
    // `usersEach` accounts "u0", "u1", ... with the password "secret" on each back end;
    // `delayMs` added to every answer.
    BackendProcess(int usersEach, int delayMs);
    ~BackendProcess();
    BackendProcess(const BackendProcess&) = delete;
    BackendProcess& operator=(const BackendProcess&) = delete;

    bool ok() const { return port_[0] > 0 && port_[1] > 0; }
    // "127.0.0.1:<port>" of back end 0 (GBK) or 1 (UTF-8).
    std::string domain(int which) const { return "127.0.0.1:" + std::to_string(port_[which]); }
    // Site i of a benchmark: account u<i/2> on back end i % 2, its articles in `folder`,
    // column 2 with its date folder to learn, no pauses, no refresh, keywords and tags
    // by segmentation.
    SiteConfig site(int i, const std::string& folder) const;

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    int port_[2] = {0, 0};
};

} // namespace vesk::bench
