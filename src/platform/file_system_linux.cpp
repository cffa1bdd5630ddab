/*
 * Reads, lists, creates and replaces files through POSIX calls. Paths given as engine text are
 * converted with toNative first, while the bytes of a NativePath go to the system unchanged. A
 * whole-file read checks the name, opens it, and then checks the open descriptor again before it
 * takes a byte. A replacement goes through stage, flush and commit in that order, tied together by
 * the list of pending temporaries; whatever is still listed when the object is destroyed is
 * unlinked. Without the flush, a rename could reach the disk before the content it points to.
 */
#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux_files.h"

namespace vesk::fs {
using namespace linux_files;

// A bare name such as "a.txt" has no parent part, so it gives ".", which can be opened and synced
// like any other folder.
std::string linux_files::folderOf(std::string_view nativePath) {
    std::string dir = parentPath(nativePath);
    return dir.empty() ? std::string(".") : dir;
}

// Best effort: a folder that cannot be opened or flushed is passed over silently, since the
// renames in it have already happened.
void linux_files::syncFolder(const std::string& nativeFolder) {
    const int dfd = ::open(nativeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

// Reads from the descriptor's current position and leaves the descriptor open; closing it stays
// with the caller.
FileRead linux_files::readOpenFileUpTo(int fd, std::string& bytes, std::uint64_t limit) {
    bytes.clear();
    FileRead result;
    result.limit = limit;
    // Every exit below goes through here, which keeps the rule that bytes is empty unless the
    // status is Read, even when a read fails halfway.
    const auto done = [&](ReadStatus status, int error = 0) {
        if (status != ReadStatus::Read) bytes.clear();
        result.status = status;
        result.error = error;
        return result;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return done(ReadStatus::Failed, errno);
    if (!S_ISREG(st.st_mode)) return done(ReadStatus::NotRegular);
    // The size reported at the start serves only for the early refusal and the reserve; the loop
    // reads until end of file, so a file that shrinks or grows still gives its real length.
    result.size = static_cast<std::uint64_t>(st.st_size);
    if (result.size > limit) return done(ReadStatus::TooLarge);
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return done(ReadStatus::Failed, errno);
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the limit as well.
        if (bytes.size() + static_cast<size_t>(n) > limit) {
            // With a limit of 100, 90 bytes held and 20 more read, this reports 110: what was seen
            // so far, not necessarily the whole file.
            result.size = bytes.size() + static_cast<size_t>(n);
            return done(ReadStatus::TooLarge);
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    result.size = bytes.size();
    return done(ReadStatus::Read);
}

std::optional<FileIdentity> identityOf(const NativePath& path) {
    struct stat st {};
    if (path.bytes.empty() || ::stat(path.bytes.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<NativePath> resolvedPath(const NativePath& path) {
    if (path.bytes.empty()) return std::nullopt;
    // With a null second argument realpath allocates the result itself, so it has to be released
    // with free once copied.
    char* real = ::realpath(path.bytes.c_str(), nullptr);
    if (!real) return std::nullopt;
    NativePath out{real};
    std::free(real);
    return out;
}

std::vector<FolderEntry> listFolder(const NativePath& dir) {
    std::vector<FolderEntry> entries;
    DIR* d = ::opendir(dir.bytes.empty() ? "." : dir.bytes.c_str());
    if (!d) return entries;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        // Some file systems do not fill in d_type, so DT_UNKNOWN has to pass here and be settled
        // by the fstatat calls below.
        if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
        bool link = e->d_type == DT_LNK;
        struct stat st {};
        if (e->d_type == DT_UNKNOWN) {
            // Without following the link, as this is the one call that can tell a link from its
            // target.
            if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            link = S_ISLNK(st.st_mode);
        }
        // This one follows links, so type and identity are those of the target. A dangling link
        // fails here and is left out.
        if (::fstatat(dfd, e->d_name, &st, 0) != 0) continue;
        if (!S_ISREG(st.st_mode)) continue;
        entries.push_back({std::string(name),
                           FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                           link});
    }
    ::closedir(d);
    return entries;
}

bool isRegularFile(const NativePath& path) {
    struct stat st {};
    return ::stat(path.bytes.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool removeFile(const NativePath& path) { return ::unlink(path.bytes.c_str()) == 0; }

bool exists(std::string_view path) {
    struct stat st {};
    return ::stat(toNative(path).c_str(), &st) == 0;
}

bool isDirectory(std::string_view path) {
    struct stat st {};
    return ::stat(toNative(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Missing and Failed both carry the errno; NotRegular and TooLarge leave error at 0.
FileRead readFileUpTo(const NativePath& path, std::string& bytes, std::uint64_t limit) {
    bytes.clear();
    FileRead result;
    result.limit = limit;
    const auto failed = [&](int error) {
        // A file beneath something that is no folder is not there either.
        result.status = error == ENOENT || error == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
        result.error = error;
        return result;
    };
    // Looked at before the open, which for a FIFO would wait for a writer; opened
    // without waiting all the same, in case the name changes hands in between.
    struct stat st {};
    if (::stat(path.bytes.c_str(), &st) != 0) return failed(errno);
    if (!S_ISREG(st.st_mode)) {
        result.status = ReadStatus::NotRegular;
        return result;
    }
    const int fd = ::open(path.bytes.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failed(errno);
    // Checks type and size again on the descriptor itself, so the answer holds for the file
    // actually opened, even if the name was changed after the stat.
    result = readOpenFileUpTo(fd, bytes, limit);
    ::close(fd);
    return result;
}

StagedFiles::StagedFiles(bool ownerOnly) {
    if (!ownerOnly) {
        // umask can only be read by setting it, so it is set and put straight back. The mask is
        // needed because mkstemp creates files as 0600 whatever the mask is; with a mask of 022
        // the mode becomes 0666 & ~022 = 0644, as for an ordinary new file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = 0666 & ~mask;
    }
}

StagedFiles::~StagedFiles() { discard(); }

// Keeps the first error only, so later failures do not hide the cause. It reads errno, so it has
// to run before any cleanup call that could change it; it returns false for callers to pass on.
bool StagedFiles::fail() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    return false;
}

bool StagedFiles::stage(std::string_view path, std::string_view bytes) {
    const std::string target = toNative(path);
    // The temporary stands in the target's own folder because rename cannot cross file systems.
    // mkstemp replaces the six X characters in place, so temp holds the real name afterwards.
    std::string temp = target + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail();
    ::fchmod(fd, mode_);
    if (!writeAll(fd, bytes)) {
        fail();
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    // A close can report a write error that was delayed until then, so the content counts as
    // staged only after it succeeds.
    if (::close(fd) != 0) {
        fail();
        ::unlink(temp.c_str());
        return false;
    }
    pending_.push_back({std::move(temp), target});
    return true;
}

// Goes on after a failure so that the remaining files are still flushed; the files stay pending
// either way, for commit or discard.
bool StagedFiles::flush() {
    // Flushing file by file costs a journal commit each; past a few files one flush of
    // the whole file system is much cheaper.
    constexpr size_t kFlushEachUpTo = 8;
    bool ok = true;
    if (pending_.size() <= kFlushEachUpTo) {
        for (const Pending& p : pending_) {
            // stage has closed its descriptor, but fsync works on the file and not on the
            // descriptor that wrote it, so a read-only one will do.
            const int fd = ::open(p.temp.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0) ok = fail();
            if (fd >= 0) ::close(fd);
        }
        return ok;
    }
    std::vector<std::string> dirs;
    for (const Pending& p : pending_) {
        const std::string dir = folderOf(p.target);
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    // Targets may lie on different file systems, so each distinct folder is synced once: nine
    // files in two folders take two syncfs calls in place of nine fsyncs.
    for (const std::string& dir : dirs) {
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0 || ::syncfs(dfd) != 0) ok = fail();
        if (dfd >= 0) ::close(dfd);
    }
    return ok;
}

// A rename that fails does not stop the ones after it; false means that at least one target was
// not replaced.
bool StagedFiles::commit() {
    bool ok = true;
    std::vector<std::string> dirs;
    for (const Pending& p : pending_) {
        if (::rename(p.temp.c_str(), p.target.c_str()) != 0) {
            ok = fail();
            ::unlink(p.temp.c_str());
            continue;
        }
        const std::string dir = folderOf(p.target);
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    // Each temporary has been renamed or unlinked by now, so the destructor must find nothing left
    // to delete.
    pending_.clear();
    // Make the renames themselves durable.
    for (const std::string& dir : dirs) syncFolder(dir);
    return ok;
}

void StagedFiles::discard() {
    for (const Pending& p : pending_) ::unlink(p.temp.c_str());
    pending_.clear();
}

bool writeFile(std::string_view path, std::string_view bytes) {
    const int fd = ::open(toNative(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes);
    // The close stands first so that it runs even when the write failed.
    return ::close(fd) == 0 && ok;
}

bool appendFile(std::string_view path, std::string_view bytes) {
    const int fd = ::open(toNative(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes);
    return ::close(fd) == 0 && ok;
}

bool createDirectories(std::string_view path) {
    const std::string native = toNative(path);
    if (native.empty()) return false;
    // Makes each prefix in turn: "/a/b" gives "/a" at 2 and "/a/b" at 4. Starting at 1 keeps a
    // leading slash from yielding an empty prefix.
    for (size_t pos = 1; pos <= native.size(); ++pos) {
        if (pos != native.size() && native[pos] != '/') continue;
        const std::string prefix = native.substr(0, pos);
        // EEXIST is accepted for a file as well: in the middle of the path it makes the next mkdir
        // fail, and at the end the stat below finds it.
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;  // a file stands where a folder should be
    return false;
}

bool writeAll(int fd, std::string_view bytes) {
    // A write may take fewer bytes than asked, so the loop continues from the count already
    // written.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string executableDirectory() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the text is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    return parentPath(fromNative(std::string(buf, static_cast<size_t>(n))));
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    // An empty or relative HOME is ignored and the account entry is used.
    if (home && home[0] == '/') return fromNative(home);
    // getpwuid_r: the program may look this up from more than one thread.
    passwd entry{};
    passwd* found = nullptr;
    // The strings in entry point into this buffer, so it has to live until pw_dir is converted.
    std::vector<char> buf(16384);
    // A return of 0 with found still null means the account has no entry, so both are tested.
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return fromNative(found->pw_dir);
    return {};
}

int createNewFile(std::string_view path) {
    // O_EXCL makes the existence check and the creation one step, so two callers cannot both
    // create the same name.
    return ::open(toNative(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

bool syncFile(int fd) { return ::fsync(fd) == 0; }

bool closeFile(int fd) { return ::close(fd) == 0; }

} // namespace vesk::fs
