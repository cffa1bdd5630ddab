#pragma once

// A file held under an exclusive lock for as long as the object lives, whose
// content is only ever replaced whole. Used for the configuration file, so that a
// second instance of the program cannot write to it and a crash in the middle of a
// save never leaves half a file.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace vesk::fs {

class LockedFile {
public:
    enum class OpenResult { Opened, InUse, Failed };

    LockedFile() = default;
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Opens the file (creating it empty and owner-only when missing) and takes the lock
    // without waiting: InUse when another holder has it. A path that is a symbolic link
    // stays one: the file it leads to is the one read, locked and replaced. What is no
    // regular file (a FIFO, a device) is refused before it is opened. Temporary files
    // that earlier replacements of that file left when they never completed are
    // removed; nothing else is.
    OpenResult open(std::string_view path);
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Why the last open, read or replacement failed (GBK), empty after a success.
    const std::string& failure() const { return failure_; }
    // errno of the last failed write (0 when it was no system error).
    int writeError() const { return writeError_; }

    // The file's whole content, when it holds at most `limit` bytes.
    FileRead read(std::string& bytes, std::uint64_t limit) const;

    // Replaces the content: the new bytes go to a file beside it (beside the link's
    // target for a link), are flushed, locked and renamed over the old one, so the file
    // is always either the old or the new content; the lock moves with it. The file is
    // left readable by its owner only.
    bool replace(std::string_view bytes);
    // replace() in two steps, so that other files can be made ready in between:
    // stage writes and flushes the new content beside the file; commitStaged puts it
    // in place; dropStaged (or the next stage, or close) throws it away.
    bool stage(std::string_view bytes);
    bool commitStaged();
    void dropStaged();

    // Releases the lock.
    void close();

private:
    std::string path_;
    std::string target_;  // native: the file behind the path, links followed
    std::intptr_t fd_ = -1;  // the descriptor; on Windows the HANDLE (whose invalid value is -1 too)
    std::string staged_;     // native path of the staged content, empty for none
    std::intptr_t stagedFd_ = -1;
    mutable std::string failure_;
    int writeError_ = 0;
};

} // namespace vesk::fs
