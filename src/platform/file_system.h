#pragma once

// File access for the engine. Paths are engine text (GB18030); they are converted to
// the file system's UTF-8 here and nowhere else.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::fs {

constexpr char kSeparator = '/';

// Engine path text -> native path bytes, and back.
std::string toNative(std::string_view path);
std::string fromNative(std::string_view nativePath);

// Joins a directory and a name with one separator.
std::string joinPath(std::string_view dir, std::string_view name);
// The part after the last separator (the whole text when there is none).
std::string fileName(std::string_view path);
// The part before the last separator (empty when there is none).
std::string parentPath(std::string_view path);

bool exists(std::string_view path);
bool isDirectory(std::string_view path);
bool isRegularFile(std::string_view path);

// Whole content of a file; false when it cannot be opened or read.
bool readFile(std::string_view path, std::string& bytes);
// Replaces the file's content; the old content stays whole until the new one is in
// place (written beside it, flushed, renamed over it). `ownerOnly` creates it 0600.
bool writeFileAtomic(std::string_view path, std::string_view bytes, bool ownerOnly = false);
// Replaces several files, each one whole as writeFileAtomic does, with one flush for
// the lot; true when every file was replaced (the others are still replaced).
bool writeFilesAtomic(const std::vector<std::pair<std::string, std::string>>& pathsAndBytes,
                      bool ownerOnly = false);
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

// Folder that holds the running executable.
std::string executableDirectory();

} // namespace vesk::fs
