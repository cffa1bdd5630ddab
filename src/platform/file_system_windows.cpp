/*
 * Does the file work with Win32 calls on UTF-16 names, widened from the native UTF-8 bytes just
 * before each call. Failures are translated from the Win32 last error into errno, so callers can
 * read the same kind of code as on Linux. Replacing files goes through stage, flush and commit in
 * that order: a temporary is created beside the target, reopened to be flushed, and moved over the
 * target, with the pending list carrying the names between the steps. Temporaries still listed
 * when the object is destroyed are deleted. Handles opened for a single operation are mostly held
 * by a small owning class, so early returns close them.
 */
#include "platform/file_system.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <sys/stat.h>

#include "platform/windows_files.h"
#include "platform/windows_text.h"

namespace vesk::fs {
using namespace windows_files;

namespace windows_files {

// Has to run right after the failed call, before another Win32 call can replace the last error.
// Several codes share one errno, and codes not listed become EIO, so errno is never left at 0
// after a failure.
void setErrnoFromLastError() {
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: errno = EACCES; break;
    case ERROR_WRITE_PROTECT: errno = EROFS; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: errno = EBUSY; break;
    case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
    case ERROR_DIRECTORY: errno = ENOTDIR; break;
    case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
    default: errno = EIO; break;
    }
}

bool writeAllHandle(HANDLE h, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit count, so a larger size_t would be cut off. Pieces of at most 1
        // GiB avoid that: 2.5 GiB goes out in three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) {
            setErrnoFromLastError();
            return false;
        }
        done += written;
    }
    return true;
}

// The volume serial number and the file index together name a file, so two hard links give equal
// results. The index comes in two 32-bit halves: high 1 and low 2 join to 4294967298.
std::optional<FileIdentity> identityOfHandle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Reads from the handle's current position and leaves the handle open for the caller to close.
// bytes is filled only when the status is Read.
FileRead readOpenFileUpTo(HANDLE h, std::string& bytes, std::uint64_t limit) {
    bytes.clear();
    FileRead result;
    result.limit = limit;
    // A pipe or a device could block or never end: a file on a disk only.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        result.status = ReadStatus::NotRegular;
        return result;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        setErrnoFromLastError();
        // The status needs no assignment here or after a failed ReadFile, because a FileRead
        // starts out as Failed.
        result.error = errno;
        return result;
    }
    result.size = static_cast<std::uint64_t>(size.QuadPart);
    // Refusing here also keeps the reserve below from asking for more memory than the limit
    // allows.
    if (result.size > limit) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    bytes.reserve(static_cast<size_t>(result.size));
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            setErrnoFromLastError();
            bytes.clear();
            result.error = errno;
            return result;
        }
        // For a file on disk, a successful read of zero bytes means the end.
        if (n == 0) break;
        // A file that grows while it is read is held to the limit as well.
        if (bytes.size() + n > limit) {
            // The size is what was seen up to this point: 90 bytes held plus 20 read against a
            // limit of 100 gives 110.
            result.size = bytes.size() + n;
            bytes.clear();
            result.status = ReadStatus::TooLarge;
            return result;
        }
        bytes.append(buf, n);
    }
    result.size = bytes.size();
    result.status = ReadStatus::Read;
    return result;
}

} // namespace windows_files

namespace {

// Lets others read, write, rename or delete the file while it is open here; a narrower mode would
// make their opens fail with a sharing violation.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Owns one file handle and closes it on destruction. Copying is disabled because two owners would
// close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (ok()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null, so that is the
    // empty state here.
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    // Closes early so that the result can be checked. The handle is then marked empty, which keeps
    // the destructor from closing it again; closing an empty one counts as success.
    bool close() {
        const bool closed = !ok() || CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE h_;
};

// Follows symbolic links, so identity and resolved path are those of the target. The caller owns
// the handle.
HANDLE openForReading(const std::wstring& path) {
    // Backup semantics let a folder be opened too, for its identity.
    return CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}


DWORD attributesOf(std::string_view path) { return GetFileAttributesW(windows::widen(toNative(path)).c_str()); }

std::string tempSuffix() {
    // One generator per thread, so threads need no lock to draw from it.
    static thread_local std::mt19937 random{std::random_device{}()};
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    // The -1 leaves out the string's terminating zero, so the index runs from 0 to 61 over the 62
    // characters.
    for (size_t i = 0; i < kTempRandomLength; ++i) out += chars[random() % (sizeof chars - 1)];
    return out;
}

} // namespace

// Returns an open handle that the caller must close, and leaves the chosen name in nativeTemp. On
// failure the last error is still set for the caller to translate.
HANDLE windows_files::createTemporaryBeside(const std::string& nativeTarget, std::string_view mark, std::string& nativeTemp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        nativeTemp = nativeTarget + std::string(mark) + tempSuffix();
        // CREATE_NEW fails when the name exists, so a file already there is never overwritten.
        const HANDLE h = CreateFileW(windows::widen(nativeTemp).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already taken is worth another suffix; with any other error a new name would
        // not help, so it is returned at once.
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

// The write-through flag makes the call wait until the move is on disk, so commit has no separate
// folder flush here. Copying between volumes is not enabled, which suits a temporary that lies
// beside its target.
bool windows_files::replaceWith(const std::string& nativeTemp, const std::string& nativeTarget) {
    if (MoveFileExW(windows::widen(nativeTemp).c_str(), windows::widen(nativeTarget).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    setErrnoFromLastError();
    return false;
}

std::optional<FileIdentity> identityOf(const NativePath& path) {
    if (path.bytes.empty()) return std::nullopt;
    Handle h(openForReading(windows::widen(path.bytes)));
    if (!h.ok()) return std::nullopt;
    return identityOfHandle(h.get());
}

std::optional<NativePath> resolvedPath(const NativePath& path) {
    if (path.bytes.empty()) return std::nullopt;
    Handle h(openForReading(windows::widen(path.bytes)));
    if (!h.ok()) return std::nullopt;
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        // On success this returns the length without the terminating zero; when the buffer is too
        // small it returns the size needed. A result below the buffer size therefore means the
        // path is complete.
        const DWORD n = GetFinalPathNameByHandleW(h.get(), out.data(), static_cast<DWORD>(out.size()), 0);
        if (n == 0) return std::nullopt;
        if (n < out.size()) {
            out.resize(n);
            break;
        }
        out.resize(n + 1);
    }
    // The \\?\ form is for long paths; the plain one is what a person reads.
    if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) out = L"\\\\" + out.substr(8);
    else if (out.rfind(L"\\\\?\\", 0) == 0) out = out.substr(4);
    return NativePath{windows::narrow(out)};
}

std::vector<FolderEntry> listFolder(const NativePath& dir) {
    std::vector<FolderEntry> entries;
    const NativePath base = dir.bytes.empty() ? NativePath{"."} : dir;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileExW(windows::widen(joinPath(base, "*").bytes).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return entries;
    // The first entry is already in found when the loop starts, so the search advances at the end
    // of each pass.
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        // dwReserved0 holds the reparse tag only when the attribute is set. Other kinds of reparse
        // point are not symbolic links and are treated as the file or folder they appear to be.
        const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
        // A link to a folder passes this test and is dropped by the isRegularFile check below.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link) continue;
        FolderEntry entry{windows::narrow(name), {}, link};
        // A link counts by what it leads to: a regular file, and its identity.
        const NativePath full = joinPath(base, entry.name);
        if (link && !isRegularFile(full)) continue;
        // The identity needs the file opened, so an entry that cannot be opened for reading is
        // left out of the list.
        const std::optional<FileIdentity> id = identityOf(full);
        if (!id) continue;
        entry.identity = *id;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return entries;
}

// Any existing name that is not a folder counts as regular here; reads also check the type of the
// opened handle.
bool isRegularFile(const NativePath& path) {
    const DWORD a = GetFileAttributesW(windows::widen(path.bytes).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool removeFile(const NativePath& path) {
    const std::wstring wide = windows::widen(path.bytes);
    if (DeleteFileW(wide.c_str())) return true;
    // errno is taken before the attribute query below, which may change the last error.
    setErrnoFromLastError();
    // Windows refuses a folder as access denied; the reason is that it is a folder.
    const DWORD a = GetFileAttributesW(wide.c_str());
    if (errno == EACCES && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) errno = EISDIR;
    return false;
}

bool exists(std::string_view path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool isDirectory(std::string_view path) {
    const DWORD a = attributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

FileRead readFileUpTo(const NativePath& path, std::string& bytes, std::uint64_t limit) {
    bytes.clear();
    FileRead result;
    result.limit = limit;
    const std::wstring wide = windows::widen(path.bytes);
    // The attributes are asked for first so that a folder is reported as NotRegular; opening one
    // without backup semantics would fail as access denied.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        setErrnoFromLastError();
        result.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
        result.error = errno;
        return result;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        result.status = ReadStatus::NotRegular;
        return result;
    }
    Handle h(CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) {
        setErrnoFromLastError();
        // The file can vanish between the attribute query and the open, so a missing name is
        // recognised here too.
        result.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
        result.error = errno;
        return result;
    }
    return readOpenFileUpTo(h.get(), bytes, limit);
}

// Windows gives a new file its folder's permissions: owner-only has nothing to set.
StagedFiles::StagedFiles(bool) {}

StagedFiles::~StagedFiles() { discard(); }

// Keeps the first error only, and reads errno, so it has to be called before cleanup that might
// change it.
bool StagedFiles::fail() {
    if (error_ == 0) error_ = errno ? errno : EIO;
    return false;
}

bool StagedFiles::stage(std::string_view path, std::string_view bytes) {
    const std::string target = toNative(path);
    std::string temp;
    Handle h(createTemporaryBeside(target, kAtomicTempMark, temp));
    if (!h.ok()) {
        setErrnoFromLastError();
        return fail();
    }
    const bool written = writeAllHandle(h.get(), bytes);
    // Saved now because closing and deleting may change errno before fail reads it.
    const int error = errno;
    // The close stands first so that it runs whether or not the write succeeded. If only the close
    // failed there is no saved error, and EIO is reported.
    if (!h.close() || !written) {
        DeleteFileW(windows::widen(temp).c_str());
        errno = written ? EIO : error;
        return fail();
    }
    pending_.push_back({std::move(temp), target});
    return true;
}

bool StagedFiles::flush() {
    bool ok = true;
    for (const Pending& p : pending_) {
        // stage has closed its handle, so the file is opened again; FlushFileBuffers requires
        // write access even though nothing is written.
        Handle h(CreateFileW(windows::widen(p.temp).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.ok() || !FlushFileBuffers(h.get())) {
            setErrnoFromLastError();
            ok = fail();
        }
    }
    return ok;
}

// A replacement that fails does not stop the ones after it; its temporary is deleted at once,
// because the list is cleared afterwards and discard would no longer find it.
bool StagedFiles::commit() {
    bool ok = true;
    for (const Pending& p : pending_) {
        if (!replaceWith(p.temp, p.target)) {
            ok = fail();
            DeleteFileW(windows::widen(p.temp).c_str());
        }
    }
    pending_.clear();
    return ok;
}

void StagedFiles::discard() {
    for (const Pending& p : pending_) DeleteFileW(windows::widen(p.temp).c_str());
    pending_.clear();
}

namespace {

// The disposition decides what happens to existing content: CREATE_ALWAYS empties the file,
// OPEN_ALWAYS keeps it. Both create a file that is missing.
bool writeThrough(std::string_view path, DWORD access, DWORD disposition, std::string_view bytes) {
    Handle h(CreateFileW(windows::widen(toNative(path)).c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) {
        setErrnoFromLastError();
        return false;
    }
    const bool ok = writeAllHandle(h.get(), bytes);
    return h.close() && ok;
}

} // namespace

bool writeFile(std::string_view path, std::string_view bytes) {
    return writeThrough(path, GENERIC_WRITE, CREATE_ALWAYS, bytes);
}

bool appendFile(std::string_view path, std::string_view bytes) {
    // FILE_APPEND_DATA alone makes every write land at the end, as O_APPEND does.
    return writeThrough(path, FILE_APPEND_DATA, OPEN_ALWAYS, bytes);
}

bool createDirectories(std::string_view path) {
    const std::string native = toNative(path);
    if (native.empty()) return false;
    // Makes each prefix in turn, with either separator: "C:\data\x" gives "C:", which is skipped,
    // then "C:\data" at 7 and the whole path at 9.
    for (size_t pos = 1; pos <= native.size(); ++pos) {
        if (pos != native.size() && native[pos] != '/' && native[pos] != '\\') continue;
        const std::string prefix = native.substr(0, pos);
        if (prefix.size() == 2 && prefix[1] == ':') continue;  // a drive
        const std::wstring wide = windows::widen(prefix);
        if (CreateDirectoryW(wide.c_str(), nullptr)) continue;
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS) {
            // An existing folder is fine and the loop goes on; a file with that name ends it,
            // since nothing can be created beneath it.
            const DWORD a = GetFileAttributesW(wide.c_str());
            if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) {
                errno = ENOTDIR;  // a file stands where a folder should be
                return false;
            }
        } else if (error != ERROR_ACCESS_DENIED) {  // a share's root cannot be made, but is there
            // Puts the saved code back, because the translation reads the last error itself.
            SetLastError(error);
            setErrnoFromLastError();
            return false;
        }
    }
    const DWORD a = GetFileAttributesW(windows::widen(native).c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return true;
    // A refused creation is let through in the loop and shows up here as a missing path, hence
    // EACCES.
    errno = a == INVALID_FILE_ATTRIBUTES ? EACCES : ENOTDIR;
    return false;
}

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // _write returns an int, so a count above its range could not be reported back; 1 GiB
        // pieces stay within it.
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1 << 30));
        const int n = ::_write(fd, bytes.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

int createNewFile(std::string_view path) {
    // Others may read, rename or delete the file while it is being written, but not open it for
    // writing.
    const HANDLE h = CreateFileW(windows::widen(toNative(path)).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return -1;
    }
    // The descriptor takes over the handle, so closeFile closes both. Binary mode keeps the
    // runtime from turning "\n" into "\r\n".
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    // Without a descriptor the handle still belongs to this function and would leak.
    if (fd < 0) CloseHandle(h);
    return fd;
}

bool syncFile(int fd) { return ::_commit(fd) == 0; }

bool closeFile(int fd) { return ::_close(fd) == 0; }

std::string executableDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return ".";
        // A path that does not fit is cut off and the buffer size returned, so only a smaller
        // result is complete; otherwise the buffer doubles, from 260 to 520 and so on.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return parentPath(fromNative(windows::narrow(path)));
}

std::string homeDirectory() {
    // The profile folder (C:\\Users\\name), as the shell knows it.
    wchar_t* path = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path)) && path)
        out = fromNative(windows::narrow(path));
    // The shell allocates the text and the caller frees it, whether or not the call succeeded; a
    // null pointer is allowed.
    CoTaskMemFree(path);
    return out;
}

} // namespace vesk::fs
