#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/observer_channel.h"
#include "engine/run_observer.h"
#include "text/date_time.h"

namespace vesk {

// The rows of one run, in the window and in the log file "日志/<start>.txt" under the
// program directory (GBK, CR LF, TAB-separated). A file of that name is never
// overwritten: a second run started in the same second takes "<start> (2).txt" and so
// on. Writers from any thread are serialised; rows reach the observer in the order they
// were written, through the log's channel and outside the log's lock. The run
// controller sends its own calls through the same channel, so the observer sees rows
// and states in one order.
//
// A file that cannot be made or written is told once ("日志文件无法写入：<path>
// （<reason>）"): failure() holds it from then on, and a write that fails during the run
// adds it as a row at once. The rows go on without the file.
class RunLog {
public:
    explicit RunLog(RunObserver* observer = nullptr) : channel_(observer) {}
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    void setObserver(RunObserver* observer) { channel_.setTarget(observer); }
    ObserverChannel& channel() { return channel_; }

    // Starts a run's log: rows cleared, folders and file created (the run goes on
    // without a file when that fails; the caller tells it through failure()). Returns
    // the file's path, "" without a file.
    std::string open(const std::string& programDir, const DateTime& start);
    // The folder of the run logs of a program directory.
    static std::string folderOf(const std::string& programDir);
    // One row; an empty message writes the 35-dash separator line to the file.
    void line(const std::string& message, const std::string& label);
    void line(const std::string& message, const std::string& label, const DateTime& now);
    void close();

    std::string path() const;
    // The rows of the current run (for a log window opened late).
    std::vector<LogRow> rows() const;
    // The row that told why the current run's file is not whole; empty while it is.
    std::string failure() const;

private:
    // Under mutex_: records the first failure and, with `withRow`, queues it as a row; true
    // when the caller must deliver.
    bool failLocked(const std::string& path, int error, bool withRow);
    void closeFile();

    mutable std::mutex mutex_;
    ObserverChannel channel_;
    std::string path_;
    int fd_ = -1;
    std::string failure_;
    std::vector<LogRow> rows_;
};

} // namespace vesk
