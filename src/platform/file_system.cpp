#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "text/charset.h"
#include "text/gbk.h"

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

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == kSeparator;
#endif
}

// Where the last separator stands, or npos.
size_t lastSeparator(std::string_view path) {
#ifdef _WIN32
    // Windows reads a backslash as a separator too, and that byte can be the second one
    // of a GBK character: the text is read a character at a time.
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < path.size(); i += gbkCharLength(path, i))
        if (isSeparator(path[i])) found = i;
    return found;
#else
    // '/' never occurs as a GBK trail byte, so a byte search is safe.
    return path.rfind(kSeparator);
#endif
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
    if (!out.bytes.empty() && !isSeparator(out.bytes.back())) out.bytes += kSeparator;
    out.bytes += nativeName;
    return out;
}

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && lastSeparator(out) + 1 != out.size()) out += kSeparator;
    out += name;
    return out;
}

std::string fileName(std::string_view path) {
    const size_t pos = lastSeparator(path);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string parentPath(std::string_view path) {
    const size_t pos = lastSeparator(path);
    if (pos == std::string_view::npos) return {};
    if (pos == 0) return std::string(path.substr(0, 1));
#ifdef _WIN32
    if (pos == 2 && path[1] == ':') return std::string(path.substr(0, 3));  // "C:\" is a folder, "C:" is not
#endif
    return std::string(path.substr(0, pos));
}

bool isRegularFile(std::string_view path) { return isRegularFile(nativePath(path)); }

bool readFile(std::string_view path, std::string& bytes) { return readFile(nativePath(path), bytes); }

bool readFile(const NativePath& path, std::string& bytes) {
    return readFileUpTo(path, bytes, std::numeric_limits<std::uint64_t>::max()).ok();
}

FileRead readFileUpTo(std::string_view path, std::string& bytes, std::uint64_t limit) {
    return readFileUpTo(nativePath(path), bytes, limit);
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

// One file staged alone: the same temporary beside it, flush and rename as a group's.
bool writeFileAtomic(std::string_view path, std::string_view bytes, bool ownerOnly) {
    StagedFiles staged(ownerOnly);
    if (staged.stage(path, bytes) && staged.flush() && staged.commit()) return true;
    staged.discard();
    errno = staged.error();
    return false;
}

bool removeFile(std::string_view path) { return removeFile(nativePath(path)); }

std::vector<std::string> listFiles(std::string_view dir) {
    std::vector<std::string> names;
    for (const FolderEntry& e : listFolder(nativePath(dir))) names.push_back(fromNative(e.name));
    return names;
}

std::string errorText(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return "没有权限";
    case EROFS: return "只读的文件系统";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return "磁盘空间不足";
    case EFBIG: return "文件超过允许的大小";
    case EIO: return "磁盘读写错误";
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

namespace {

// The random part of `name` when it is `of` + mark + kTempRandomLength characters.
std::optional<std::string_view> randomPartOf(std::string_view name, std::string_view of, std::string_view mark) {
    if (name.size() != of.size() + mark.size() + kTempRandomLength || !name.starts_with(of) ||
        name.substr(of.size(), mark.size()) != mark)
        return std::nullopt;
    return name.substr(of.size() + mark.size());
}

bool isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

} // namespace

bool isReplacementTemporaryName(std::string_view name, std::string_view of) {
    for (const std::string_view mark : {kAtomicTempMark, kConfigTempMark})
        if (randomPartOf(name, of, mark)) return true;
    return false;
}

bool isConfigTemporaryName(std::string_view name, std::string_view of) {
    const std::optional<std::string_view> random = randomPartOf(name, of, kConfigTempMark);
    return random && std::all_of(random->begin(), random->end(), isLetterOrDigit);
}

} // namespace vesk::fs
