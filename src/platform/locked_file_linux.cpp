#include "platform/locked_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "platform/linux_files.h"

namespace vesk::fs {
namespace {

// A replacement is written to <file> + kTempMark + six characters of mkstemp beside the
// file; a name no user file is likely to have, so that one left by a crash can be told
// from the user's own files.
constexpr std::string_view kTempMark = kConfigTempMark;

bool sameFile(int fd, const std::string& nativePath) {
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::stat(nativePath.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// A temporary of a replacement of `target` that never completed: our name, and still as
// mkstemp made it (a plain file of ours, owner-only, one link). Names are native.
bool isLeftoverTemp(const std::string& dir, const std::string& name, const std::string& target) {
    if (!isConfigTemporaryName(name, fileName(target))) return false;
    struct stat st {};
    return ::lstat(joinPath(dir, name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777) == 0600 && st.st_nlink == 1;
}

} // namespace

LockedFile::~LockedFile() { close(); }

LockedFile::OpenResult LockedFile::open(std::string_view path) {
    close();
    const std::string native = toNative(path);
    const auto refused = [&](int error) {
        failure_ = errorText(error);
        return OpenResult::Failed;
    };
    // The file may be replaced by its holder between our open and our lock; a lock on
    // a file that is no longer the one at the path is worth nothing, so try again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A FIFO would hold the open (or the read) until a writer comes: refused
        // before it is opened, and opened without waiting in case the name changes.
        struct stat st {};
        if (::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            failure_ = "不是普通文件";
            return OpenResult::Failed;
        }
        const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
        if (fd < 0) return refused(errno);
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            failure_ = "不是普通文件";
            return OpenResult::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EINTR) continue;
            if (err == EWOULDBLOCK) return OpenResult::InUse;
            return refused(err);
        }
        // A path that is a link stays one: replacements go to the file it leads to.
        char* resolved = ::realpath(native.c_str(), nullptr);
        if (!resolved) {
            const int err = errno;
            ::close(fd);
            if (err == ENOENT) continue;
            return refused(err);
        }
        const std::string target(resolved);
        std::free(resolved);
        if (!sameFile(fd, target)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = std::string(path);
        target_ = target;
        failure_.clear();
        // Only the lock holder writes temporaries of this file: any left now belong to
        // a replacement that was cut short.
        const std::string dir = parentPath(target);
        for (const std::string& name : listFiles(fromNative(dir))) {
            const std::string nativeName = toNative(name);
            if (isLeftoverTemp(dir, nativeName, target)) ::unlink(joinPath(dir, nativeName).c_str());
        }
        return OpenResult::Opened;
    }
    failure_ = "文件正被频繁替换";
    return OpenResult::Failed;
}

FileRead LockedFile::read(std::string& bytes, std::uint64_t limit) const {
    const auto failed = [&](int error) {
        bytes.clear();
        FileRead result;
        result.limit = limit;
        result.error = error;
        return result;
    };
    // Each read takes the whole file, wherever an earlier one stopped.
    const FileRead result = fd_ < 0                         ? failed(EBADF)
                            : ::lseek(fd_, 0, SEEK_SET) < 0 ? failed(errno)
                                                            : linux_files::readOpenFileUpTo(fd_, bytes, limit);
    failure_ = readFailureText(result);
    return result;
}

bool LockedFile::replace(std::string_view bytes) { return stage(bytes) && commitStaged(); }

bool LockedFile::stage(std::string_view bytes) {
    dropStaged();
    if (fd_ < 0) return false;
    std::string temp = target_ + std::string(kTempMark) + std::string(kTempRandomLength, 'X');
    const int fd = ::mkstemp(temp.data());  // created 0600
    if (fd < 0) {
        writeError_ = errno;
        failure_ = errorText(writeError_);
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The new file is locked before it takes the name, so a second instance opening
    // the path at any moment finds it locked.
    const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!ok) {
        writeError_ = errno;
        failure_ = errorText(writeError_);
        ::unlink(temp.c_str());
        ::close(fd);
        return false;
    }
    staged_ = std::move(temp);
    stagedFd_ = fd;
    return true;
}

bool LockedFile::commitStaged() {
    if (stagedFd_ < 0) return false;
    if (::rename(staged_.c_str(), target_.c_str()) != 0) {
        writeError_ = errno;
        failure_ = errorText(writeError_);
        dropStaged();
        return false;
    }
    linux_files::syncFolder(linux_files::folderOf(target_));
    ::close(fd_);
    fd_ = stagedFd_;
    stagedFd_ = -1;
    staged_.clear();
    writeError_ = 0;
    failure_.clear();
    return true;
}

void LockedFile::dropStaged() {
    if (stagedFd_ < 0) return;
    ::unlink(staged_.c_str());
    ::close(stagedFd_);
    stagedFd_ = -1;
    staged_.clear();
}

void LockedFile::close() {
    dropStaged();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
    target_.clear();
}

} // namespace vesk::fs
