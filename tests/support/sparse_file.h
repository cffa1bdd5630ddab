#pragma once

// A file of `size` bytes that takes no room on disk: the stand-in for a file far over a
// reader's limit, which the reader must refuse by its size before it reads a byte.
// Sparse files are POSIX's here.
#ifndef _WIN32

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace vesk::test {

// Creates or truncates the file; false when it cannot be made.
inline bool makeSparseFile(const std::string& nativePath, std::uint64_t size) {
    const int fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    return ::close(fd) == 0 && sized;
}

} // namespace vesk::test

#endif
