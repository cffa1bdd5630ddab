#pragma once

// The INI-style store of every setting that survives a restart. The whole file is kept
// in memory; every change is made to the memory text by the edit rules of the format
// and then written out whole and safely (beside the file, flushed, renamed over it),
// so the file on disk is always a complete old or new content. Edits made inside a
// batch are written once, when the batch ends, with the same resulting bytes.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/ini_text.h"
#include "platform/locked_file.h"

namespace vesk {

enum class ConfigOpenResult { Opened, InUse, Failed };
enum class ConfigAccess { ReadWrite, ReadOnly };

// How the store tells the operator that a value could not be kept (the window shows a
// warning that blocks the whole program). It may call the store again; such writes
// wait for the edit in hand.
class ConfigReporter {
public:
    virtual ~ConfigReporter() = default;
    virtual void configFailure(const std::string& message) = 0;
};

std::string configFailureMessage();
// For a store whose open gave InUse: the file is another running instance's.
std::string configInUseMessage(std::string_view path);

// Sizes beyond any real file: a configuration of ten thousand sites is a few tens of
// megabytes, a side file (a column tree, a saved list) a few. Bigger ones are refused
// rather than read whole into memory.
inline constexpr std::uint64_t kMaxConfigBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMaxSideFileBytes = std::uint64_t{64} << 20;

// Booleans as every file of the program keeps them: 真 and 假.
std::string_view boolText(bool value);

// Numbers as the file keeps them: printf "%.13g" of the value, in any locale.
std::string formatConfigNumber(double value);

class ConfigFile {
public:
    // Results of deleteSection.
    static constexpr int kDeleted = 0;
    static constexpr int kNoSection = 1;
    static constexpr int kQueued = -1;
    static constexpr int kFailed = -2;

    ConfigFile() = default;
    ~ConfigFile();
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // ReadWrite creates the file (owner-only) when missing and locks it against every
    // other store: InUse when another one, in this process or another, has it; the
    // store then stays closed and changes nothing. ReadOnly reads the file as it is
    // (Failed when it cannot be read) and refuses every write.
    ConfigOpenResult open(std::string_view path, ConfigAccess access = ConfigAccess::ReadWrite);
    // Why the last open gave Failed (GBK): "没有权限", "不是普通文件", "文件过大：…".
    const std::string& openFailure() const { return openFailure_; }
    void close();
    bool isOpen() const { return open_; }
    const std::string& path() const { return path_; }
    // The whole text, exactly as on disk once every batch has ended.
    const std::string& text() const;

    void setReporter(ConfigReporter* reporter) { reporter_ = reporter; }

    void setSection(std::string_view section) { section_ = std::string(section); }
    const std::string& section() const { return section_; }

    // Writes report whether the value was stored (false as well when the write had to
    // wait for an edit in hand; it is stored right after it). Reads give the default
    // when the section or the key is missing; an empty value is empty.
    bool writeText(std::string_view key, std::string_view text);
    std::string readText(std::string_view key, std::string_view defaultText = {}) const;
    bool writeNumber(std::string_view key, double number);
    double readNumber(std::string_view key, double defaultNumber = 0) const;
    bool writeBool(std::string_view key, bool value);
    bool readBool(std::string_view key, bool defaultValue = false) const;
    // Bytes in the side file <dir>/inibin/<section>-<key>.ibn; a missing or empty one
    // reads as the default. So does one that cannot be read (no regular file, bigger
    // than kMaxSideFileBytes, unreadable), which is noted among readProblems().
    bool writeBytes(std::string_view key, std::string_view bytes);
    std::string readBytes(std::string_view key, std::string_view defaultBytes = {}) const;
    // "配置附属文件无法读取：<path>（<reason>）" for every side file read as its default
    // because it could not be read, each once, since the last call; cleared by it.
    std::vector<std::string> takeReadProblems();
    std::string sideFilePath(std::string_view section, std::string_view key) const;
    // The folder that holds the side files of the configuration at `configPath`.
    static std::string sideFolderOf(std::string_view configPath);
    // The sections in the text, each name once, in no particular order: a line that
    // opens with "[" names one up to its first "]".
    std::vector<std::string> sectionNames() const;

    // Removes the section's header and all its lines: kDeleted, kNoSection, kQueued, or
    // kFailed (a closed or read-only store, or a failed write).
    int deleteSection(std::string_view section);

    // Edits between beginBatch and commit reach the disk once, at the outermost commit,
    // side files included. commit reports whether that write worked. A write is whole
    // or nothing: the file and the side files it changes go in place together, and
    // after a failure neither has changed on disk; the edits stay in memory and go
    // out with the next write.
    void beginBatch();
    bool commit();
    bool inBatch() const { return batchDepth_ > 0; }
    // errno of the last write that failed (0 when it was no system error).
    int writeError() const { return writeError_; }

    // A batch for the life of a scope.
    class Batch {
    public:
        explicit Batch(ConfigFile& file) : file_(&file) { file_->beginBatch(); }
        ~Batch() { commit(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        bool commit() {
            if (!file_) return ok_;
            ok_ = file_->commit();
            file_ = nullptr;
            return ok_;
        }

    private:
        ConfigFile* file_;
        bool ok_ = true;
    };

private:
    struct Edit {
        enum Kind { SetValue, DeleteSection, WriteSideFile } kind;
        std::string section, key, value;
    };

    int submit(Edit edit);
    int drain();
    int apply(const Edit& edit);
    bool persist();
    void report();
    // Before an edit of the text: inside a batch, the move to blocks once it pays.
    void prepareEdit();
    static constexpr int kFlatEditsInBatch = 32;
    void ensureFlat() const;
    void ensureHeaderIndex() const;
    const std::string* lookup(std::string_view key, std::string& flatValue) const;

    bool open_ = false;
    bool readOnly_ = false;
    std::string openFailure_;
    int writeError_ = 0;
    mutable std::vector<std::string> readProblems_;
    std::string path_;
    fs::LockedFile file_;
    ConfigReporter* reporter_ = nullptr;
    std::string section_;

    // The text lives either flat or, inside a batch of many edits, as blocks.
    mutable std::string text_;
    mutable ini::IniBlocks blocks_;
    mutable bool inBlocks_ = false;
    bool dirty_ = false;
    int batchDepth_ = 0;
    int flatEdits_ = 0;          // edits of the batch made on the flat text
    bool blocksRefused_ = false; // the batch's text cannot be kept as blocks
    std::vector<std::pair<std::string, std::string>> pendingSideFiles_;  // path, bytes
    std::unordered_map<std::string, size_t> pendingSideIndex_;          // path -> its entry

    std::deque<Edit> queue_;
    bool busy_ = false;

    // Fast reads of the flat text: the first header offset of each section name whose
    // name holds no "]" (others are searched in the text), rebuilt after edits, and the
    // range of the section read last.
    mutable std::unordered_map<std::string, size_t> headerIndex_;
    mutable bool headerIndexValid_ = false;
    mutable std::string cachedSection_;
    mutable ini::SectionRange cachedRange_;
    mutable bool cachedRangeValid_ = false;
    // Keys of that section: the text before the first "=" of each line that opens after
    // a CR LF inside it, first one kept, to the offset of its value. A key that holds
    // "=" is searched in the text.
    mutable std::unordered_map<std::string_view, size_t> cachedKeys_;
};

} // namespace vesk
