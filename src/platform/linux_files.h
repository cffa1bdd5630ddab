#pragma once

// What the Linux file code shares between its files (nothing elsewhere).

#ifndef _WIN32
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace vesk::fs::linux_files {

// The folder that holds a file (native path); "." for a bare name.
std::string folderOf(std::string_view nativePath);
// Makes the folder's own changes (a rename into it) durable; nothing when it cannot be
// opened.
void syncFolder(const std::string& nativeFolder);
// The rest of an open file from where it stands, when the file holds at most `limit`
// bytes: what is no regular file is NotRegular, a bigger one TooLarge, both found before
// a byte is read, and one that grows past the limit while it is read TooLarge too.
// `bytes` is empty unless Read.
FileRead readOpenFileUpTo(int fd, std::string& bytes, std::uint64_t limit);

} // namespace vesk::fs::linux_files
#endif
