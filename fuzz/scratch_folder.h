#pragma once

// A folder of the fuzzer's own under /tmp, made at the first call and removed when the
// fuzzer exits, with the files and folders inside it that were named to it. Names are
// native paths, made before exit, when the charset tables are already gone.

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace vesk::fuzz {

class ScratchFolder {
public:
    static ScratchFolder& get() {
        // Never destroyed: the removal at exit needs it after the statics have gone.
        static ScratchFolder* folder = new ScratchFolder;
        return *folder;
    }
    const std::string& path() const { return path_; }
    // `nativePath` (inside the folder) goes at exit; folders after the files in them.
    void removeAtExit(std::string nativePath) { inside_.push_back(std::move(nativePath)); }

private:
    ScratchFolder() {
        char pattern[] = "/tmp/vesk-fuzz-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        path_ = pattern;
        std::atexit([] { get().remove(); });
    }
    void remove() {
        for (auto it = inside_.rbegin(); it != inside_.rend(); ++it)
            if (::unlink(it->c_str()) != 0) ::rmdir(it->c_str());
        ::rmdir(path_.c_str());
    }

    std::string path_;
    std::vector<std::string> inside_;
};

} // namespace vesk::fuzz
