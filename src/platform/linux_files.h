#pragma once

// What the Linux file code shares between its files (nothing elsewhere).

#ifndef _WIN32
#include <string>
#include <string_view>

namespace vesk::fs::linux_files {

// The folder that holds a file (native path); "." for a bare name.
std::string folderOf(std::string_view nativePath);
// Makes the folder's own changes (a rename into it) durable; nothing when it cannot be
// opened.
void syncFolder(const std::string& nativeFolder);

} // namespace vesk::fs::linux_files
#endif
