#pragma once

// The one thread of the process that drives every threaded request over one curl
// multi handle, so that a request costs no thread of its own and connections to a site
// are kept for the next request. Callers wait for their job on its condition variable
// and may give it up at any moment; the thread then removes the transfer at once.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/curl_support.h"

namespace vesk::http {

// One request handed to the thread. The caller sets up everything above `m` before
// queueing it and then leaves those alone: the thread owns them until the job is done.
struct TransferJob {
    explicit TransferJob(std::size_t headerLimit) : received(headerLimit) {}

    // Declared before the handle so that it goes after it: the handle uses its share.
    std::shared_ptr<CookieJar> jar;
    std::string requestBody;  // the handle's POST data points into it
    HeaderList headerList;
    Transfer received;
    EasyHandle handle;  // cleaned up by the thread when the transfer ends

    std::mutex m;
    std::condition_variable_any cv;
    // Guarded by m.
    bool done = false;
    CURLcode result = CURLE_OK;
};

class TransferThread {
public:
    // The process's thread, started on first use and never destroyed: a job given up
    // by its caller may still be removed while the process exits.
    static TransferThread& instance();

    // Hands a job over; false when the thread cannot run it (it is then never done).
    bool start(std::shared_ptr<TransferJob> job);
    // The caller stops waiting: the transfer is removed and its connection closed.
    void giveUp(std::shared_ptr<TransferJob> job);

    // Jobs handed over and not yet ended or removed, given-up ones included.
    int inFlight();
    // Waits until no job is in flight; false when some still are after `limit`.
    bool waitUntilIdle(std::chrono::milliseconds limit);

private:
    TransferThread();
    void run();
    // Ends a job on the thread: out of the multi handle (when in it), handle cleaned
    // up, caller told, count lowered.
    void end(const std::shared_ptr<TransferJob>& job, CURLcode result, bool added);

    CURLM* multi_ = nullptr;
    std::mutex m_;
    std::condition_variable idle_;
    // Guarded by m_.
    bool threadStarted_ = false;
    std::vector<std::shared_ptr<TransferJob>> queued_;
    std::vector<std::shared_ptr<TransferJob>> givenUp_;
    int inFlight_ = 0;
    // The thread's own: the jobs in the multi handle.
    std::unordered_map<CURL*, std::shared_ptr<TransferJob>> active_;
};

} // namespace vesk::http
