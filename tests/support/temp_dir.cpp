/*
 * Makes a uniquely named temporary folder when the object is built, and removes the whole tree
 * when it is destroyed. In between, path_ holds the root, and reading and writing both build their
 * paths through file(), so a relative name means the same place to both. Paths are kept as strings
 * and turned into filesystem paths at each use.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vesk::test {
namespace {

// Native paths are UTF-8; a narrow path would be read in the ANSI code page on Windows.
std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

} // namespace

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, made only when it is free.
    std::random_device random;
    // create_directory returns false for a name that already exists, so path_ stays empty and the
    // loop draws another number.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() / ("vesk-test-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) path_ = candidate.generic_string();
    }
    if (path_.empty()) throw std::runtime_error("no temporary folder");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so it needs the string's own writable buffer; pattern
    // then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    // With an error code remove_all does not throw on a filesystem error, which would end the
    // program if it escaped a destructor.
    std::error_code ec;
    std::filesystem::remove_all(fsPath(path_), ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    const std::string p = file(name);
    // A name such as "a/b.txt" needs its folder "a" first; folders that exist already are left
    // alone.
    std::filesystem::create_directories(fsPath(p).parent_path());
    std::ofstream out(fsPath(p), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string TempDir::read(const std::string& name) const {
    // Binary mode keeps CR LF as two bytes on Windows. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(fsPath(file(name)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace vesk::test
