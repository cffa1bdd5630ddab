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
    std::lock_guard lock(mutex_);
    closeFile();
}

std::string RunLog::folderOf(const std::string& programDir) { return fs::joinPath(programDir, kLogFolder); }

void RunLog::closeFile() {
    if (fd_ >= 0) fs::closeFile(fd_);
    fd_ = -1;
}

bool RunLog::failLocked(const std::string& path, int error, bool withRow) {
    if (!failure_.empty()) return false;
    failure_ = "日志文件无法写入：" + path + "（" + fs::errorText(error) + "）";
    if (!withRow) return false;
    LogRow row{formatDateTime(2, "", DateTime::now()), "全局", failure_};
    rows_.push_back(row);
    return channel_.enqueue([row = std::move(row)](RunObserver& o) { o.logRow(row); });
}

std::string RunLog::open(const std::string& programDir, const DateTime& start) {
    std::string path;
    bool deliver;
    {
        std::lock_guard lock(mutex_);
        closeFile();
        rows_.clear();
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
                if (error != EEXIST || n > kNamesPerSecond) break;
                wanted = base + " (" + IntToText(n) + ").txt";
            }
        }
        path_ = fd_ >= 0 ? wanted : std::string();
        path = path_;
        deliver = channel_.enqueue([path](RunObserver& o) { o.logOpened(path); });
        if (fd_ < 0) failLocked(wanted, error, false);
    }
    if (deliver) channel_.deliver();
    return path;
}

void RunLog::line(const std::string& message, const std::string& label) { line(message, label, DateTime::now()); }

void RunLog::line(const std::string& message, const std::string& label, const DateTime& now) {
    bool deliver;
    {
        std::lock_guard lock(mutex_);
        LogRow row{formatDateTime(2, "", now), label, message};
        int error = 0;
        if (fd_ >= 0) {
            const std::string fileLine =
                message.empty() ? std::string(35, '-') : row.time + "\t" + label + "\t" + message;
            if (!fs::writeAll(fd_, fileLine + "\r\n")) {
                error = errno;
                // Later rows would leave holes in the file; it ends here.
                closeFile();
            }
        }
        rows_.push_back(row);
        deliver = channel_.enqueue([row = std::move(row)](RunObserver& o) { o.logRow(row); });
        if (error != 0 && failLocked(path_, error, true)) deliver = true;
    }
    if (deliver) channel_.deliver();
}

void RunLog::close() {
    bool deliver = false;
    {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) return;
        const int fd = fd_;
        fd_ = -1;
        // A full disk may only show when the written bytes are flushed.
        if (!fs::syncFile(fd) && errno != EINVAL) deliver = failLocked(path_, errno, true);
        if (!fs::closeFile(fd)) deliver = failLocked(path_, errno, true) || deliver;
    }
    if (deliver) channel_.deliver();
}

std::string RunLog::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

std::vector<LogRow> RunLog::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

std::string RunLog::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

} // namespace vesk
