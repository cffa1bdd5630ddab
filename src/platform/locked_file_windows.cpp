#include "platform/locked_file.h"

#include "platform/file_system.h"
#include "platform/windows_files.h"
#include "platform/windows_text.h"

namespace vesk::fs {
namespace {

using windows_files::createTemporaryBeside;
using windows_files::identityOfHandle;
using windows_files::readOpenFileUpTo;
using windows_files::replaceWith;
using windows_files::writeAllHandle;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Windows locks are mandatory: the lock holds one byte far past any content, so that
// the file itself stays readable while a second holder is still refused.
bool lockHandle(HANDLE h) {
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x7FFFFFFF;
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

HANDLE openAndLock(const std::string& native, bool& inUse) {
    inUse = false;
    const HANDLE h = CreateFileW(windows::widen(native).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    if (!lockHandle(h)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        inUse = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

} // namespace

LockedFile::~LockedFile() { close(); }

LockedFile::OpenResult LockedFile::open(std::string_view path) {
    close();
    failure_.clear();
    const std::string native = toNative(path);
    // A folder or a device is refused before it is opened.
    const DWORD attributes = GetFileAttributesW(windows::widen(native).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        failure_ = "不是普通文件";
        return OpenResult::Failed;
    }
    // The holder may replace the file between our open and our lock: a lock on a file
    // that is no longer the one at the path is worth nothing, so try again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool inUse = false;
        const HANDLE h = openAndLock(native, inUse);
        if (h == INVALID_HANDLE_VALUE) {
            if (inUse) return OpenResult::InUse;
            windows_files::setErrnoFromLastError();
            failure_ = errorText(errno);
            return OpenResult::Failed;
        }
        // A path that is a link stays one: replacements go to the file it leads to.
        const std::optional<NativePath> resolved = resolvedPath(NativePath{native});
        const std::optional<FileIdentity> held = identityOfHandle(h);
        if (!resolved || !held || identityOf(*resolved) != held) {
            CloseHandle(h);
            continue;
        }
        fd_ = reinterpret_cast<std::intptr_t>(h);
        path_ = std::string(path);
        target_ = resolved->bytes;
        // Only the lock holder writes temporaries of this file: any left now belong to
        // a replacement that was cut short.
        const NativePath dir{parentPath(target_)};
        for (const FolderEntry& e : listFolder(dir))
            if (isConfigTemporaryName(e.name, fileName(target_))) removeFile(joinPath(dir, e.name));
        return OpenResult::Opened;
    }
    failure_ = "文件正被频繁替换";
    return OpenResult::Failed;
}

FileRead LockedFile::read(std::string& bytes, std::uint64_t limit) const {
    bytes.clear();
    FileRead result;
    result.limit = limit;
    result.error = EBADF;
    if (fd_ >= 0) {
        // Each read takes the whole file, wherever an earlier one stopped.
        const LARGE_INTEGER start{};
        const HANDLE h = asHandle(fd_);
        if (SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) result = readOpenFileUpTo(h, bytes, limit);
        // Whatever stops a read of the held file is told as a disk error.
        if (result.status == ReadStatus::Failed) result.error = EIO;
    }
    failure_ = readFailureText(result);
    return result;
}

bool LockedFile::replace(std::string_view bytes) { return stage(bytes) && commitStaged(); }

bool LockedFile::stage(std::string_view bytes) {
    dropStaged();
    if (fd_ < 0) return false;
    std::string temp;
    const HANDLE fresh = createTemporaryBeside(target_, kConfigTempMark, temp);
    if (fresh == INVALID_HANDLE_VALUE) {
        windows_files::setErrnoFromLastError();
        writeError_ = errno;
        failure_ = errorText(writeError_);
        return false;
    }
    // The new file is locked before it takes the name, so a second instance opening
    // the path at any moment finds it locked.
    const bool ready = writeAllHandle(fresh, bytes) && FlushFileBuffers(fresh) && lockHandle(fresh);
    if (!ready) {
        writeError_ = errno ? errno : EIO;
        failure_ = errorText(writeError_);
        CloseHandle(fresh);
        DeleteFileW(windows::widen(temp).c_str());
        return false;
    }
    staged_ = std::move(temp);
    stagedFd_ = reinterpret_cast<std::intptr_t>(fresh);
    return true;
}

bool LockedFile::commitStaged() {
    if (stagedFd_ < 0) return false;
    // Windows renames nothing over a file that is open: the old one is let go first.
    CloseHandle(asHandle(fd_));
    fd_ = -1;
    if (!replaceWith(staged_, target_)) {
        writeError_ = errno;
        failure_ = errorText(writeError_);
        dropStaged();
        bool inUse = false;
        const HANDLE old = openAndLock(target_, inUse);
        if (old != INVALID_HANDLE_VALUE) fd_ = reinterpret_cast<std::intptr_t>(old);
        return false;
    }
    fd_ = stagedFd_;
    stagedFd_ = -1;
    staged_.clear();
    writeError_ = 0;
    failure_.clear();
    return true;
}

void LockedFile::dropStaged() {
    if (stagedFd_ < 0) return;
    CloseHandle(asHandle(stagedFd_));
    DeleteFileW(windows::widen(staged_).c_str());
    stagedFd_ = -1;
    staged_.clear();
}

void LockedFile::close() {
    dropStaged();
    if (fd_ >= 0) CloseHandle(asHandle(fd_));
    fd_ = -1;
    path_.clear();
    target_.clear();
}

} // namespace vesk::fs
