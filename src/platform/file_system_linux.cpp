#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::fs {

std::optional<FileIdentity> identityOf(const NativePath& path) {
    struct stat st {};
    if (path.bytes.empty() || ::stat(path.bytes.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<NativePath> resolvedPath(const NativePath& path) {
    if (path.bytes.empty()) return std::nullopt;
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
        if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
        bool link = e->d_type == DT_LNK;
        struct stat st {};
        if (e->d_type == DT_UNKNOWN) {
            if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            link = S_ISLNK(st.st_mode);
        }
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

bool readFile(const NativePath& path, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.bytes.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool writeFileAtomic(std::string_view path, std::string_view bytes, bool ownerOnly) {
    const std::string target = toNative(path);
    std::string temp = target + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    if (!ownerOnly) {
        // mkstemp makes 0600; keep the usual permissions for ordinary files.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const std::string dir = parentPath(target).empty() ? std::string(".") : parentPath(target);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool writeFilesAtomic(const std::vector<std::pair<std::string, std::string>>& pathsAndBytes, bool ownerOnly) {
    // Flushing file by file costs a journal commit each; past a few files one flush of
    // the whole file system is much cheaper.
    constexpr size_t kFlushEachUpTo = 8;
    const bool flushEach = pathsAndBytes.size() <= kFlushEachUpTo;
    mode_t mode = 0600;
    if (!ownerOnly) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    struct Pending {
        std::string temp, target;
    };
    std::vector<Pending> pending;
    bool allOk = true;
    for (const auto& [path, bytes] : pathsAndBytes) {
        const std::string target = toNative(path);
        std::string temp = target + ".tmp-XXXXXX";
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) {
            allOk = false;
            continue;
        }
        ::fchmod(fd, mode);
        const bool ok = writeAll(fd, bytes) && (!flushEach || ::fsync(fd) == 0);
        if (::close(fd) != 0 || !ok) {
            ::unlink(temp.c_str());
            allOk = false;
            continue;
        }
        pending.push_back({std::move(temp), target});
    }
    std::vector<std::string> dirs;
    for (const Pending& p : pending) {
        const std::string dir = parentPath(p.target).empty() ? std::string(".") : parentPath(p.target);
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    if (!flushEach) {
        for (const std::string& dir : dirs) {
            const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dfd >= 0) {
                ::syncfs(dfd);
                ::close(dfd);
            }
        }
    }
    for (const Pending& p : pending) {
        if (::rename(p.temp.c_str(), p.target.c_str()) != 0) {
            ::unlink(p.temp.c_str());
            allOk = false;
        }
    }
    for (const std::string& dir : dirs) {
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return allOk;
}

bool writeFile(std::string_view path, std::string_view bytes) {
    const int fd = ::open(toNative(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes);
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
    for (size_t pos = 1; pos <= native.size(); ++pos) {
        if (pos != native.size() && native[pos] != '/') continue;
        const std::string prefix = native.substr(0, pos);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;  // a file stands where a folder should be
    return false;
}

bool writeAll(int fd, std::string_view bytes) {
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

int createNewFile(std::string_view path) {
    return ::open(toNative(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

bool syncFile(int fd) { return ::fsync(fd) == 0; }

bool closeFile(int fd) { return ::close(fd) == 0; }

std::string executableDirectory() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    return parentPath(fromNative(std::string(buf, static_cast<size_t>(n))));
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return fromNative(home);
    // getpwuid_r: the program may look this up from more than one thread.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return fromNative(found->pw_dir);
    return {};
}

} // namespace vesk::fs
