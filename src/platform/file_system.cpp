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

#include "text/charset.h"

namespace vesk::fs {
namespace {

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (c < 0x80) len = 1;
        else if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else return false;
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
        }
        i += len;
    }
    return true;
}

} // namespace

std::string toNative(std::string_view path) { return isAscii(path) ? std::string(path) : GbkToUtf8(path); }

std::string fromNative(std::string_view nativePath) {
    if (isAscii(nativePath)) return std::string(nativePath);
    if (isUtf8(nativePath)) return Utf8ToGbk(nativePath);
    // Taken as GBK; a byte that is no part of a GBK character becomes "?".
    return ConvertCharset(nativePath, "GB18030", "GB18030");
}

NativePath nativePath(std::string_view enginePath) { return NativePath{toNative(enginePath)}; }

NativePath joinPath(const NativePath& dir, std::string_view nativeName) {
    NativePath out = dir;
    if (!out.bytes.empty() && out.bytes.back() != kSeparator) out.bytes += kSeparator;
    out.bytes += nativeName;
    return out;
}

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

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && out.back() != kSeparator) out += kSeparator;
    out += name;
    return out;
}

std::string fileName(std::string_view path) {
    // '/' never occurs as a GBK trail byte, so a byte search is safe.
    const size_t pos = path.rfind(kSeparator);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string parentPath(std::string_view path) {
    const size_t pos = path.rfind(kSeparator);
    if (pos == std::string_view::npos) return {};
    if (pos == 0) return "/";
    return std::string(path.substr(0, pos));
}

bool exists(std::string_view path) {
    struct stat st {};
    return ::stat(toNative(path).c_str(), &st) == 0;
}

bool isDirectory(std::string_view path) {
    struct stat st {};
    return ::stat(toNative(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(std::string_view path) { return isRegularFile(nativePath(path)); }

bool readFile(std::string_view path, std::string& bytes) { return readFile(nativePath(path), bytes); }

bool readFile(const NativePath& path, std::string& bytes) {
    return readFileUpTo(path, bytes, std::numeric_limits<std::uint64_t>::max()).ok();
}

FileRead readFileUpTo(std::string_view path, std::string& bytes, std::uint64_t limit) {
    return readFileUpTo(nativePath(path), bytes, limit);
}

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
    const auto done = [&](ReadStatus status, int error = 0) {
        ::close(fd);
        if (status != ReadStatus::Read) bytes.clear();
        result.status = status;
        result.error = error;
        return result;
    };
    if (::fstat(fd, &st) != 0) return done(ReadStatus::Failed, errno);
    if (!S_ISREG(st.st_mode)) return done(ReadStatus::NotRegular);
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
            result.size = bytes.size() + static_cast<size_t>(n);
            return done(ReadStatus::TooLarge);
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    result.size = bytes.size();
    return done(ReadStatus::Read);
}

std::string sizeText(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " 字节";
    const bool kilo = bytes < (std::uint64_t{1} << 20);
    const std::uint64_t unit = kilo ? 1024 : std::uint64_t{1} << 20;
    // Tenths, rounded up: a file just over a limit never reads as the limit itself.
    const std::uint64_t tenths = bytes / unit * 10 + ((bytes % unit) * 10 + unit - 1) / unit;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + (kilo ? " KB" : " MB");
}

std::string readFailureText(const FileRead& read) {
    switch (read.status) {
    case ReadStatus::Read: return {};
    case ReadStatus::Missing: return errorText(ENOENT);
    case ReadStatus::NotRegular: return "不是普通文件";
    case ReadStatus::TooLarge: return "文件过大：" + sizeText(read.size) + "，上限 " + sizeText(read.limit);
    case ReadStatus::Failed: return errorText(read.error);
    }
    return {};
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

StagedFiles::StagedFiles(bool ownerOnly) {
    if (!ownerOnly) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = 0666 & ~mask;
    }
}

StagedFiles::~StagedFiles() { discard(); }

bool StagedFiles::fail() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    return false;
}

bool StagedFiles::stage(std::string_view path, std::string_view bytes) {
    const std::string target = toNative(path);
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
    if (::close(fd) != 0) {
        fail();
        ::unlink(temp.c_str());
        return false;
    }
    pending_.push_back({std::move(temp), target});
    return true;
}

bool StagedFiles::flush() {
    // Flushing file by file costs a journal commit each; past a few files one flush of
    // the whole file system is much cheaper.
    constexpr size_t kFlushEachUpTo = 8;
    bool ok = true;
    if (pending_.size() <= kFlushEachUpTo) {
        for (const Pending& p : pending_) {
            const int fd = ::open(p.temp.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0) ok = fail();
            if (fd >= 0) ::close(fd);
        }
        return ok;
    }
    std::vector<std::string> dirs;
    for (const Pending& p : pending_) {
        const std::string dir = parentPath(p.target).empty() ? std::string(".") : parentPath(p.target);
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    for (const std::string& dir : dirs) {
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0 || ::syncfs(dfd) != 0) ok = fail();
        if (dfd >= 0) ::close(dfd);
    }
    return ok;
}

bool StagedFiles::commit() {
    bool ok = true;
    std::vector<std::string> dirs;
    for (const Pending& p : pending_) {
        if (::rename(p.temp.c_str(), p.target.c_str()) != 0) {
            ok = fail();
            ::unlink(p.temp.c_str());
            continue;
        }
        const std::string dir = parentPath(p.target).empty() ? std::string(".") : parentPath(p.target);
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    pending_.clear();
    // Make the renames themselves durable.
    for (const std::string& dir : dirs) {
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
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
    return ::close(fd) == 0 && ok;
}

bool appendFile(std::string_view path, std::string_view bytes) {
    const int fd = ::open(toNative(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes);
    return ::close(fd) == 0 && ok;
}

bool removeFile(std::string_view path) { return removeFile(nativePath(path)); }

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

std::vector<std::string> listFiles(std::string_view dir) {
    std::vector<std::string> names;
    for (const FolderEntry& e : listFolder(nativePath(dir))) names.push_back(fromNative(e.name));
    return names;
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

std::string errorText(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return "没有权限";
    case EROFS: return "只读的文件系统";
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case EFBIG: return "文件超过允许的大小";
    case EIO: return "磁盘读写错误";
    case EPIPE: return "读取输出的一方已关闭";
    case ENOENT: return "文件或文件夹不存在";
    case ENOTDIR: return "路径中的文件夹是一个文件";
    case EISDIR: return "这是一个文件夹";
    case EEXIST: return "文件已存在";
    case EBUSY:
    case ETXTBSY: return "文件正被使用";
    case ENAMETOOLONG: return "路径太长";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case 0: return "原因不明";
    // The system's text is in the locale's UTF-8.
    default: return "错误 " + std::to_string(error) + "：" + Utf8ToGbk(std::strerror(error));
    }
}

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

bool isReplacementTemporaryName(std::string_view name, std::string_view of) {
    if (name.size() <= of.size() || name.compare(0, of.size(), of) != 0) return false;
    const std::string_view rest = name.substr(of.size());
    for (const std::string_view mark : {kAtomicTempMark, kConfigTempMark})
        if (rest.size() == mark.size() + kTempRandomLength && rest.compare(0, mark.size(), mark) == 0) return true;
    return false;
}

} // namespace vesk::fs
