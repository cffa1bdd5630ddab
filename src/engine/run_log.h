#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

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
// and states in one order. The log keeps no rows itself: the file and the host do.
//
// File lines are handed to the file outside the lock, by whichever writer finds nobody
// writing; rows that other threads write meanwhile go out in the same write. A row is in
// the file (the system's, not a buffer of the process) once the write that took it has
// returned, so a process killed after that loses none.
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
    // The row that told why the current run's file is not whole; empty while it is.
    std::string failure() const;

private:
    // Under mutex_: records the first failure and, with `withRow`, queues it as a row; true
    // when the caller must deliver.
    bool failLocked(const std::string& path, int error, bool withRow);
    // Under the lock: waits until no writer is handing lines to the file.
    void waitForWriter(std::unique_lock<std::mutex>& lock);
    void closeFile();
    // Hands the pending lines to the file until none are left; the caller took the
    // writer's place. True when the caller must deliver.
    bool writePending();

    mutable std::mutex mutex_;
    std::condition_variable writerDone_;
    ObserverChannel channel_;
    std::string path_;
    int fd_ = -1;
    std::string failure_;
    std::string pending_;   // file lines not yet handed to the file
    bool writing_ = false;  // a writer is handing lines to the file outside the lock
};

} // namespace vesk
