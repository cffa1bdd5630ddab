/*
 * Runs HTTP transfers for many callers on one detached thread around a single curl multi handle.
 * Callers append to two lists under m_ and wake the poll; the loop swaps both lists out, adds or
 * removes transfers, performs, then reads the finished messages. Each job leaves through end(),
 * which drops the handle and returns the jar before marking the job done. active_ needs no lock
 * because only the loop's thread touches it.
 */
#include "http/transfer_thread.h"

#include <algorithm>
#include <thread>

namespace vesk::http {

TransferThread& TransferThread::instance() {
    static auto* thread = new TransferThread;
    return *thread;
}

TransferThread::TransferThread() {
    if (curlReady()) multi_ = curl_multi_init();
}

bool TransferThread::start(std::shared_ptr<TransferJob> job) {
    {
        std::lock_guard lk(m_);
        if (!multi_) return false;
        if (!threadStarted_) {
            try {
                std::thread([this] { run(); }).detach();
            } catch (...) {
                return false;
            }
            // Set only once the thread exists, so a failed launch leaves it false and the next
            // start tries again.
            threadStarted_ = true;
        }
        // Lent before the loop can see the job, since end() may give it back soon after the lock
        // is released.
        if (job->jar) job->jar->lend();
        queued_.push_back(std::move(job));
        ++inFlight_;
    }
    curl_multi_wakeup(multi_);
    return true;
}

void TransferThread::giveUp(std::shared_ptr<TransferJob> job) {
    {
        std::lock_guard lk(m_);
        givenUp_.push_back(std::move(job));
    }
    curl_multi_wakeup(multi_);
}

int TransferThread::inFlight() {
    std::lock_guard lk(m_);
    return inFlight_;
}

bool TransferThread::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lk(m_);
    return idle_.wait_for(lk, limit, [&] { return inFlight_ == 0; });
}

void TransferThread::end(const std::shared_ptr<TransferJob>& job, CURLcode result, bool added) {
    if (added) {
        // Both steps need the handle, as argument and as map key, so they come before its reset.
        curl_multi_remove_handle(multi_, job->handle.get());
        active_.erase(job->handle.get());
    }
    // Closed here, on the thread that drives the multi handle; the connection itself
    // stays in the multi handle's cache when the transfer ended cleanly.
    job->handle.reset();
    if (job->jar) job->jar->giveBack();
    {
        std::lock_guard lk(job->m);
        job->result = result;
        job->done = true;
    }
    job->cv.notify_all();
    bool idle = false;
    {
        std::lock_guard lk(m_);
        idle = --inFlight_ == 0;
    }
    if (idle) idle_.notify_all();
}

void TransferThread::run() {
    std::vector<std::shared_ptr<TransferJob>> queued;
    std::vector<std::shared_ptr<TransferJob>> givenUp;
    while (true) {
        {
            std::lock_guard lk(m_);
            // Both lists are taken under one lock, so a job started and given up between two
            // passes shows up in both and ends without being added.
            queued.swap(queued_);
            givenUp.swap(givenUp_);
        }
        const auto isGivenUp = [&](const std::shared_ptr<TransferJob>& job) {
            return std::find(givenUp.begin(), givenUp.end(), job) != givenUp.end();
        };
        for (const auto& job : queued) {
            if (isGivenUp(job)) end(job, CURLE_ABORTED_BY_CALLBACK, false);
            else if (curl_multi_add_handle(multi_, job->handle.get()) != CURLM_OK) end(job, CURLE_FAILED_INIT, false);
            else active_.emplace(job->handle.get(), job);
        }
        for (const auto& job : givenUp) {
            // A job that ended meanwhile is neither queued nor active any more.
            if (job->handle && active_.count(job->handle.get())) end(job, CURLE_ABORTED_BY_CALLBACK, true);
        }
        queued.clear();
        givenUp.clear();

        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            const auto it = active_.find(msg->easy_handle);
            if (it == active_.end()) continue;
            // A copy, not a reference, because end() erases this map entry and still uses the job
            // afterwards.
            const std::shared_ptr<TransferJob> job = it->second;
            end(job, msg->data.result, true);
        }
        // libcurl shortens the wait to its own next time-out; a new or given-up job
        // wakes it at once.
        if (curl_multi_poll(multi_, nullptr, 0, active_.empty() ? 60'000 : 1'000, nullptr) != CURLM_OK)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace vesk::http
