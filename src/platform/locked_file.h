#pragma once

// A file held under an exclusive lock for as long as the object lives, whose
// content is only ever replaced whole. Used for the configuration file, so that a
// second instance of the program cannot write to it and a crash in the middle of a
// save never leaves half a file.

#include <cstdint>
#include <string>
#include <string_view>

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
    // stays one: the file it leads to is the one read, locked and replaced. Temporary
    // files that earlier replacements of that file left when they never completed are
    // removed; nothing else is.
    OpenResult open(std::string_view path);
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // The file's whole content.
    bool read(std::string& bytes) const;

    // Replaces the content: the new bytes go to a file beside it (beside the link's
    // target for a link), are flushed, locked and renamed over the old one, so the file is always either the old or the new
    // content; the lock moves with it. The file is left readable by its owner only.
    bool replace(std::string_view bytes);

    // Releases the lock.
    void close();

private:
    std::string path_;
    std::string target_;  // native: the file behind the path, links followed
    std::intptr_t fd_ = -1;  // the descriptor; on Windows the HANDLE (whose invalid value is -1 too)
};

} // namespace vesk::fs
