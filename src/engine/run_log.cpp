#include "engine/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_system.h"

namespace vesk {
namespace {

constexpr const char* kLogFolder = "日志";

} // namespace

RunLog::~RunLog() { close(); }

std::string RunLog::open(const std::string& programDir, const DateTime& start) {
    std::string path;
    bool deliver;
    {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        rows_.clear();
        const std::string folder = fs::joinPath(programDir, kLogFolder);
        path_ = fs::joinPath(folder, formatDateTime(0, "-", start) + ".txt");
        if (fs::createDirectories(folder))
            fd_ = ::open(fs::toNative(path_).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) path_.clear();
        path = path_;
        deliver = channel_.enqueue([path](RunObserver& o) { o.logOpened(path); });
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
        if (fd_ >= 0) {
            const std::string fileLine =
                message.empty() ? std::string(35, '-') : row.time + "\t" + label + "\t" + message;
            fs::writeAll(fd_, fileLine + "\r\n");  // a failed write is ignored; the run goes on
        }
        rows_.push_back(row);
        deliver = channel_.enqueue([row = std::move(row)](RunObserver& o) { o.logRow(row); });
    }
    if (deliver) channel_.deliver();
}

void RunLog::close() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string RunLog::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

std::vector<LogRow> RunLog::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

} // namespace vesk
