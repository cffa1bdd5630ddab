#pragma once

// A FIFO whose writer comes late: a reader that opens it and waits is let go after
// `delay` (the writer opens it and closes it again, so the reader sees an empty file),
// and a test can tell by the time taken that it waited. Nothing hangs for good.
// FIFOs are POSIX's: Windows has none to trip over.
#ifndef _WIN32

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vesk::test {

class LateFifo {
public:
    explicit LateFifo(std::string nativePath, std::chrono::milliseconds delay = std::chrono::seconds(2))
        : path_(std::move(nativePath)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        writer_ = std::thread([this, delay] {
            const auto due = std::chrono::steady_clock::now() + delay;
            while (!done_) {
                if (std::chrono::steady_clock::now() >= due) {
                    // Opens only while a reader is waiting; then the reader sees the end.
                    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~LateFifo() {
        done_ = true;
        writer_.join();
    }
    LateFifo(const LateFifo&) = delete;
    LateFifo& operator=(const LateFifo&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool made_ = false;
    std::atomic<bool> done_{false};
    std::thread writer_;
};

} // namespace vesk::test

#endif
