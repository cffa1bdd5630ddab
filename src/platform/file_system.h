#pragma once

// File access for the engine. Paths are engine text (GB18030); they are converted to
// the file system's UTF-8 here and nowhere else. On Windows the native bytes are the
// UTF-8 of the UTF-16 name (WTF-8 for a lone surrogate), so every name the file system
// holds has one exact spelling here too; both separators are read there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vesk::fs {

constexpr char kSeparator = '/';

// Engine path text -> native path bytes, and back. A native name need not be UTF-8
// (a GBK name unpacked from a Windows archive, a stray 0xFF): such bytes read as GBK,
// an invalid byte as "?". That text is for showing; the file itself is reached only
// through its native bytes (NativePath).
std::string toNative(std::string_view path);
std::string fromNative(std::string_view nativePath);

// A path exactly as the file system spells it, byte for byte.
struct NativePath {
    std::string bytes;
    bool operator==(const NativePath&) const = default;
};
NativePath nativePath(std::string_view enginePath);
NativePath joinPath(const NativePath& dir, std::string_view nativeName);

// What makes two paths the same file: another spelling of the path, a symbolic link or
// a hard link to it has the same identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of what the path leads to (links followed); none when it does not exist.
std::optional<FileIdentity> identityOf(const NativePath& path);
// The path with every link and "." or ".." resolved; none when it does not exist.
std::optional<NativePath> resolvedPath(const NativePath& path);

// One regular file directly inside a folder, as the file system lists it.
struct FolderEntry {
    std::string name;       // native bytes
    FileIdentity identity;  // of the file itself, through a link
    bool link = false;      // the name is a symbolic link
};
// The regular files directly inside a folder (links to regular files included), in
// the order the file system gives them. Empty when the folder is missing or unreadable.
std::vector<FolderEntry> listFolder(const NativePath& dir);

bool isRegularFile(const NativePath& path);

// How a read of a whole file went.
enum class ReadStatus { Read, Missing, NotRegular, TooLarge, Failed };
struct FileRead {
    ReadStatus status = ReadStatus::Failed;
    int error = 0;            // errno of a Failed read
    std::uint64_t size = 0;   // what the file holds, for TooLarge
    std::uint64_t limit = 0;  // the limit it was read with
    bool ok() const { return status == ReadStatus::Read; }
};
// The whole content of a regular file of at most `limit` bytes. Anything else is never
// read: a FIFO or a device (which could block, or never end) is NotRegular, a bigger
// file TooLarge, both found before a byte is read. `bytes` is empty unless Read.
FileRead readFileUpTo(const NativePath& path, std::string& bytes, std::uint64_t limit);
FileRead readFileUpTo(std::string_view path, std::string& bytes, std::uint64_t limit);
// Why a read gave nothing, for the operator (GBK): "文件过大：12.5 MB，上限 8 MB" and
// the like.
std::string readFailureText(const FileRead& read);
// A size for the operator: "512 字节", "3.5 KB", "12.1 MB" (rounded up).
std::string sizeText(std::uint64_t bytes);

// readFileUpTo without a limit.
bool readFile(const NativePath& path, std::string& bytes);
bool removeFile(const NativePath& path);

// Joins a directory and a name with one separator.
std::string joinPath(std::string_view dir, std::string_view name);
// The part after the last separator (the whole text when there is none).
std::string fileName(std::string_view path);
// The part before the last separator (empty when there is none).
std::string parentPath(std::string_view path);

bool exists(std::string_view path);
bool isDirectory(std::string_view path);
bool isRegularFile(std::string_view path);

// Whole content of a regular file; false when it is none or cannot be read.
bool readFile(std::string_view path, std::string& bytes);
// Replaces the file's content; the old content stays whole until the new one is in
// place (written beside it, flushed, renamed over it). `ownerOnly` creates it 0600.
bool writeFileAtomic(std::string_view path, std::string_view bytes, bool ownerOnly = false);
// Several files replaced together, all or none: each new content is first written
// beside its file (stage), all are flushed (flush), and only then renamed over their
// files (commit). A failure before the commit leaves every file as it was; whatever
// was staged and not committed is removed when the object goes.
class StagedFiles {
public:
    // `ownerOnly` makes the new files 0600.
    explicit StagedFiles(bool ownerOnly = false);
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // False when the new content could not be written; nothing of it is left then.
    bool stage(std::string_view path, std::string_view bytes);
    // Makes the staged contents durable (a write error may only show here).
    bool flush();
    // Renames every staged file over its own; true when all of them were.
    bool commit();
    // Throws away what is staged.
    void discard();
    bool empty() const { return pending_.empty(); }
    // errno of the first failure.
    int error() const { return error_; }

private:
    struct Pending {
        std::string temp, target;  // native
    };
    bool fail();

    mode_t mode_ = 0600;
    std::vector<Pending> pending_;
    int error_ = 0;
};
// Creates or empties the file and writes the bytes, in place.
bool writeFile(std::string_view path, std::string_view bytes);
bool appendFile(std::string_view path, std::string_view bytes);
bool removeFile(std::string_view path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool createDirectories(std::string_view path);

// Names (not paths) of the regular files directly inside a folder, in the order the
// file system gives them; sub-folders are left out. Empty when the folder is missing
// or unreadable.
std::vector<std::string> listFiles(std::string_view dir);

// Writes every byte to an open descriptor, going on after interruptions; false on the
// first failed write.
bool writeAll(int fd, std::string_view bytes);
// Creates a file for writing only when none has its name yet: a descriptor for
// writeAll, or -1 with errno set (EEXIST when the name is taken).
int createNewFile(std::string_view path);
// Flushes what was written to the disk (a full disk may only show here); false with
// errno set when it did not go.
bool syncFile(int fd);
bool closeFile(int fd);

// Why a file operation failed, for the operator: a short GBK text for an errno value.
std::string errorText(int error);

// Folder that holds the running executable.
std::string executableDirectory();
// The user's home folder: $HOME, or the account's own when that is unset or not a
// full path; empty when neither names one.
std::string homeDirectory();

// Whether `name` is what a replacement of the file named `of` (both native file names)
// is written to before it is renamed: writeFileAtomic's `of` + ".tmp-" + six characters,
// or the configuration's `of` + ".vesk-save-" + six characters.
bool isReplacementTemporaryName(std::string_view name, std::string_view of);
// Whether `name` is what a replacement of the configuration file named `of` is written
// to, as it is made: `of` + ".vesk-save-" + six letters or digits.
bool isConfigTemporaryName(std::string_view name, std::string_view of);
inline constexpr std::string_view kAtomicTempMark = ".tmp-";
inline constexpr std::string_view kConfigTempMark = ".vesk-save-";
inline constexpr std::size_t kTempRandomLength = 6;  // mkstemp's XXXXXX

} // namespace vesk::fs
