#pragma once

#include <string>

namespace vesk::test {

// A fresh folder under the system's temporary directory, removed with everything in it
// when the object goes away. path() is a native (UTF-8) path.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Native path of a file or folder inside; writes `bytes` to it when given.
    std::string file(const std::string& name) const;
    std::string write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

} // namespace vesk::test
