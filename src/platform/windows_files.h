#pragma once

// What the Windows file code shares between its files (nothing elsewhere).

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace vesk::fs::windows_files {

// Creates a new file named nativeTarget + mark + six random letters and digits, open
// for reading and writing and shared with everyone (it is renamed while open); its
// name in nativeTemp. INVALID_HANDLE_VALUE when none could be made.
HANDLE createTemporaryBeside(const std::string& nativeTarget, std::string_view mark, std::string& nativeTemp);
// Renames the file over the target, written through to the disk; errno set on failure.
bool replaceWith(const std::string& nativeTemp, const std::string& nativeTarget);
// Writes every byte; false (errno set) on the first failed write.
bool writeAllHandle(HANDLE h, std::string_view bytes);
// The identity of the file an open handle holds.
std::optional<FileIdentity> identityOfHandle(HANDLE h);
// The rest of an open file from where it stands, when the file holds at most `limit`
// bytes: a pipe or a device is NotRegular, a bigger file TooLarge, both found before a
// byte is read, and one that grows past the limit while it is read TooLarge too.
// `bytes` is empty unless Read.
FileRead readOpenFileUpTo(HANDLE h, std::string& bytes, std::uint64_t limit);
// errno from GetLastError(), for callers that read errno as on Linux.
void setErrnoFromLastError();

} // namespace vesk::fs::windows_files
#endif
