/*
 * Turns each row into a file line and an observer call under one lock, so both keep the same
 * order, and does the writing and delivering after letting go of it. The thread that set writing_
 * uses the descriptor outside the lock, which is why open(), close() and the destructor wait for
 * it before they close the file.
 */
#include "engine/run_log.h"

#include <cerrno>

#include "platform/file_system.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

constexpr const char* kLogFolder = "日志";
// Runs started in one second that can each have a log of their own.
constexpr int kNamesPerSecond = 1000;

} // namespace

RunLog::~RunLog() {
    std::unique_lock lock(mutex_);
    waitForWriter(lock);
    closeFile();
}

std::string RunLog::folderOf(const std::string& programDir) { return fs::joinPath(programDir, kLogFolder); }

void RunLog::waitForWriter(std::unique_lock<std::mutex>& lock) {
    writerDone_.wait(lock, [this] { return !writing_; });
}

// The caller holds mutex_ and has made sure that no other thread is writing. Lines still pending
// are dropped.
void RunLog::closeFile() {
    if (fd_ >= 0) fs::closeFile(fd_);
    fd_ = -1;
    pending_.clear();
}

bool RunLog::failLocked(const std::string& path, int error, bool withRow) {
    // Only the first failure of a run is kept, until open() clears it; later ones queue nothing.
    if (!failure_.empty()) return false;
    failure_ = "日志文件无法写入：" + path + "（" + fs::errorText(error) + "）";
    if (!withRow) return false;
    LogRow row{formatDateTime(2, "", DateTime::now()), "全局", failure_};
    return channel_.enqueue([row = std::move(row)](RunObserver& o) { o.logRow(row); });
}

std::string RunLog::open(const std::string& programDir, const DateTime& start) {
    std::string path;
    bool deliver;
    {
        std::unique_lock lock(mutex_);
        waitForWriter(lock);
        closeFile();
        failure_.clear();
        const std::string folder = folderOf(programDir);
        const std::string base = fs::joinPath(folder, formatDateTime(0, "-", start));
        std::string wanted = base + ".txt";
        int error = 0;
        if (!fs::createDirectories(folder)) {
            error = errno;
        } else {
            // O_EXCL: a log another run has just made is never emptied.
            for (int n = 2;; ++n) {
                fd_ = fs::createNewFile(wanted);
                if (fd_ >= 0) break;
                error = errno;
                // Only a name already taken leads to another try. The names are the plain one,
                // then (2) to (1000), 1000 in all.
                if (error != EEXIST || n > kNamesPerSecond) break;
                wanted = base + " (" + IntToText(n) + ").txt";
            }
        }
        path_ = fd_ >= 0 ? wanted : std::string();
        path = path_;
        // Queued under the same lock that set the new file, so no row of this run can come before
        // it.
        deliver = channel_.enqueue([path](RunObserver& o) { o.logOpened(path); });
        if (fd_ < 0) failLocked(wanted, error, false);
    }
    if (deliver) channel_.deliver();
    return path;
}

void RunLog::line(const std::string& message, const std::string& label) { line(message, label, DateTime::now()); }

void RunLog::line(const std::string& message, const std::string& label, const DateTime& now) {
    LogRow row{formatDateTime(2, "", now), label, message};
    bool deliver, write = false;
    {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0) {
            if (message.empty()) {
                // The dashes stand without time or label in the file; the observer gets the row
                // with its empty message.
                pending_.append(35, '-');
            } else {
                pending_ += row.time;
                pending_ += '\t';
                pending_ += label;
                pending_ += '\t';
                pending_ += message;
            }
            pending_ += "\r\n";
            // Takes the writer's place only if it is free; otherwise the thread at work picks this
            // line up.
            write = !writing_;
            writing_ = writing_ || write;
        }
        deliver = channel_.enqueue([row = std::move(row)](RunObserver& o) { o.logRow(row); });
    }
    if (write && writePending()) deliver = true;
    if (deliver) channel_.deliver();
}

bool RunLog::writePending() {
    std::string batch;
    for (;;) {
        int fd;
        {
            std::lock_guard lock(mutex_);
            batch.clear();
            if (pending_.empty() || fd_ < 0) {
                // Given up under the lock that saw nothing pending, so the next row finds the
                // place free and starts a write itself.
                writing_ = false;
                writerDone_.notify_all();
                return false;
            }
            batch.swap(pending_);
            fd = fd_;
        }
        if (fs::writeAll(fd, batch)) continue;
        // Kept before the lock and the closing of the file can change errno.
        const int error = errno;
        std::lock_guard lock(mutex_);
        // Later rows would leave holes in the file; it ends here.
        closeFile();
        writing_ = false;
        writerDone_.notify_all();
        return failLocked(path_, error, true);
    }
}

void RunLog::close() {
    bool deliver = false;
    {
        std::unique_lock lock(mutex_);
        // Nothing is pending once no writer is at work: each one leaves none behind.
        waitForWriter(lock);
        if (fd_ < 0) return;
        const int fd = fd_;
        // Rows that come after this still reach the observer, but no longer the file.
        fd_ = -1;
        // A full disk may only show when the written bytes are flushed.
        if (!fs::syncFile(fd) && errno != EINVAL) deliver = failLocked(path_, errno, true);
        // When the sync has failed too, failLocked() returns false here; the "|| deliver" keeps
        // the duty to deliver the first failure's row.
        if (!fs::closeFile(fd)) deliver = failLocked(path_, errno, true) || deliver;
    }
    if (deliver) channel_.deliver();
}

std::string RunLog::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

std::string RunLog::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

} // namespace vesk
