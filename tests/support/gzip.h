#pragma once

#include <string>

namespace vesk::test {

// The bytes in gzip format, as a server sends a compressed page.
std::string gzipBytes(const std::string& data);

} // namespace vesk::test
