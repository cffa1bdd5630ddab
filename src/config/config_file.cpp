/*
 * Keeps one INI-style configuration file in memory, answers typed reads from it, and saves edits
 * together with the side files that hold byte values. An edit passes through submit, drain and
 * apply, and persist then puts the result on disk; inside a batch that last step waits for the
 * outermost commit. The text lives flat in text_ or, in a longer batch, in blocks_, and inBlocks_
 * tells which. The header index and the cached range hold offsets into text_, so whatever changes
 * text_ must invalidate both. Reads and value writes work on the section named by section_.
 */
#include "config/config_file.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/file_system.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kLineBreakMark = "┊*┊";

// A value must stay on one line of the file, because a CR LF inside it would end the value there
// when it is read back. Only the CR LF pair is replaced, not a CR or LF standing alone.
std::string escapeLineBreaks(std::string_view text) {
    if (text.find(kLineBreak) == std::string_view::npos) return std::string(text);
    return ReplaceAll(text, kLineBreak, kLineBreakMark);
}

std::string unescapeLineBreaks(std::string_view text) {
    if (text.find(kLineBreakMark) == std::string_view::npos) return std::string(text);
    return ReplaceAll(text, kLineBreakMark, kLineBreak);
}

} // namespace

// These words are what the file stores, and readBool compares against the same text; with other
// words here, values already saved as true would read as false.
std::string_view boolText(bool value) { return value ? "真" : "假"; }

std::string configFailureMessage() { return "配置模块出现意外，可能导致无法正常保存！详情请咨询Vesk。"; }

std::string configInUseMessage(std::string_view path) {
    return "配置文件正在被另一个正在运行的程序使用：" + std::string(path) +
           "\r\n\r\n为了不覆盖它的设置，本次运行不会读写这个配置文件。请先关闭另一个程序。";
}

// Thirteen significant digits hide binary rounding: 0.1 + 0.2 is stored as "0.3". The longest such
// text is far below 64 characters, so r.ptr marks a complete number. to_chars ignores the locale,
// so the decimal sign is a point everywhere.
std::string formatConfigNumber(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 13);
    return std::string(buf, r.ptr);
}

ConfigFile::~ConfigFile() { close(); }

// ReadOnly reads the bytes without going through file_; other access opens file_ and keeps it open
// until close. The members that describe an open file are set only after the bytes have been read,
// so a failed open leaves the object closed. openFailure_ is filled for Failed and stays empty for
// InUse.
ConfigOpenResult ConfigFile::open(std::string_view path, ConfigAccess access) {
    close();
    openFailure_.clear();
    std::string bytes;
    if (access == ConfigAccess::ReadOnly) {
        const fs::FileRead read = fs::readFileUpTo(path, bytes, kMaxConfigBytes);
        if (!read.ok()) {
            openFailure_ = fs::readFailureText(read);
            return ConfigOpenResult::Failed;
        }
    } else {
        switch (file_.open(path)) {
        case fs::LockedFile::OpenResult::InUse: return ConfigOpenResult::InUse;
        case fs::LockedFile::OpenResult::Failed: openFailure_ = file_.failure(); return ConfigOpenResult::Failed;
        case fs::LockedFile::OpenResult::Opened: break;
        }
        if (!file_.read(bytes, kMaxConfigBytes).ok()) {
            openFailure_ = file_.failure();
            // Without this the file would stay held although open reported a failure.
            file_.close();
            return ConfigOpenResult::Failed;
        }
    }
    open_ = true;
    readOnly_ = access == ConfigAccess::ReadOnly;
    path_ = std::string(path);
    text_ = std::move(bytes);
    return ConfigOpenResult::Opened;
}

// Batches still open are committed first, while file_ and path_ are there to save with; after that
// the unsaved state is dropped.
void ConfigFile::close() {
    while (batchDepth_ > 0) commit();
    file_.close();
    open_ = false;
    readOnly_ = false;
    path_.clear();
    text_.clear();
    inBlocks_ = false;
    dirty_ = false;
    pendingSideFiles_.clear();
    pendingSideIndex_.clear();
    queue_.clear();
    readProblems_.clear();
    headerIndexValid_ = false;
    cachedRangeValid_ = false;
}

const std::string& ConfigFile::text() const {
    ensureFlat();
    return text_;
}

// Moves the text back from blocks_ to text_. It is const because reads need it too. The blocks are
// released so that the text is not held twice, and the offsets go because they belong to an
// earlier text_.
void ConfigFile::ensureFlat() const {
    if (inBlocks_) {
        text_ = blocks_.text();
        blocks_ = ini::IniBlocks();
        inBlocks_ = false;
        headerIndexValid_ = false;
        cachedRangeValid_ = false;
    }
}

// ---- writes ----

bool ConfigFile::writeText(std::string_view key, std::string_view text) {
    return submit({Edit::SetValue, section_, std::string(key), escapeLineBreaks(text)}) == 0;
}

bool ConfigFile::writeNumber(std::string_view key, double number) {
    return submit({Edit::SetValue, section_, std::string(key), formatConfigNumber(number)}) == 0;
}

bool ConfigFile::writeBool(std::string_view key, bool value) {
    return submit({Edit::SetValue, section_, std::string(key), std::string(boolText(value))}) == 0;
}

bool ConfigFile::writeBytes(std::string_view key, std::string_view bytes) {
    return submit({Edit::WriteSideFile, section_, std::string(key), std::string(bytes)}) == 0;
}

int ConfigFile::deleteSection(std::string_view section) {
    return submit({Edit::DeleteSection, std::string(section), {}, {}});
}

// busy_ is set while a drain or a save is under way. An edit that arrives then, from a failure
// report for example, is only queued, so apply and persist never run inside themselves.
int ConfigFile::submit(Edit edit) {
    if (!open_ || readOnly_) return kFailed;
    queue_.push_back(std::move(edit));
    if (busy_) return kQueued;
    return drain();
}

int ConfigFile::drain() {
    // A failure report may run window events that write again; those edits wait in
    // the queue and are applied, in order, after the one in hand.
    busy_ = true;
    // The caller gets the result of the first edit of the first round, which is the one submit has
    // just queued. Edits added by failure reports are applied as well, but their results reach
    // nobody.
    int first = 0;
    bool firstRound = true;
    do {
        bool isFirst = firstRound;
        while (!queue_.empty()) {
            const Edit e = std::move(queue_.front());
            queue_.pop_front();
            const int r = apply(e);
            if (r == kFailed) report();
            if (isFirst) first = r;
            isFirst = false;
        }
        // Outside a batch each round ends with a save; inside one, commit does it. A failed save
        // is told through the reporter and turns only kDeleted into kFailed, so a value edit still
        // returns 0. The report may queue more edits, and the outer loop picks those up.
        if (batchDepth_ == 0 && !persist()) {
            report();
            if (firstRound && first == kDeleted) first = kFailed;
        }
        firstRound = false;
    } while (!queue_.empty());
    busy_ = false;
    return first;
}

void ConfigFile::prepareEdit() {
    if (batchDepth_ == 0 || inBlocks_) return;
    // The first kFlatEditsInBatch edits of a batch, and all of them once blocks were refused, work
    // on text_. For 640,000 bytes, a capacity below 650,256 is raised to at least 724,096, and the
    // following edits use up that room before the next reserve.
    if (++flatEdits_ <= kFlatEditsInBatch || blocksRefused_) {
        // A growing value must not double a long text's buffer: room for a few more
        // edits, once.
        if (text_.capacity() < text_.size() + text_.size() / 64 + 256)
            text_.reserve(text_.size() + text_.size() / 8 + 4096);
        return;
    }
    // A refusal holds until the next outermost beginBatch, so a text the blocks cannot take is not
    // loaded again at every edit.
    inBlocks_ = blocks_.load(text_);
    if (inBlocks_) {
        text_.clear();
        text_.shrink_to_fit();
        headerIndexValid_ = false;
        cachedRangeValid_ = false;
    } else {
        blocks_ = ini::IniBlocks();
        blocksRefused_ = true;
    }
}

// Edits the blocks can express go there; a section or key that is not plain brings the text back
// to flat form first. The next edit of the batch may then load the blocks again.
int ConfigFile::apply(const Edit& e) {
    if (e.kind != Edit::WriteSideFile) prepareEdit();
    switch (e.kind) {
    case Edit::SetValue:
        if (inBlocks_ && ini::IniBlocks::plainSection(e.section) && ini::IniBlocks::plainKey(e.key)) {
            blocks_.setValue(e.section, e.key, e.value);
        } else {
            ensureFlat();
            if (!ini::setValue(text_, e.section, e.key, e.value)) return kFailed;
            headerIndexValid_ = false;
            cachedRangeValid_ = false;
        }
        dirty_ = true;
        return 0;
    case Edit::DeleteSection: {
        int r;
        if (inBlocks_ && ini::IniBlocks::plainSection(e.section)) {
            r = blocks_.deleteSection(e.section);
        } else {
            ensureFlat();
            r = ini::deleteEntry(text_, e.section, {});
            headerIndexValid_ = false;
            cachedRangeValid_ = false;
        }
        // A deletion that removed nothing leaves dirty_ alone and so causes no write.
        if (r == kDeleted) dirty_ = true;
        return r;
    }
    case Edit::WriteSideFile: {
        std::string path = sideFilePath(e.section, e.key);
        // The last value written to a path wins and keeps the place of the first, so two writes of
        // one key leave one pending entry.
        const auto [it, added] = pendingSideIndex_.try_emplace(path, pendingSideFiles_.size());
        if (added) pendingSideFiles_.emplace_back(std::move(path), e.value);
        else pendingSideFiles_[it->second].second = e.value;
        return 0;
    }
    }
    return kFailed;
}

// Everything is staged before anything is put in place: side files, then the text, then the two
// commits in that order. Side files stay pending until their commit succeeds and dirty_ stays set
// until the file's does, so a later save tries again with what remains.
bool ConfigFile::persist() {
    if (pendingSideFiles_.empty() && !dirty_) return true;
    // The side files and the file go in place together or not at all, so that the
    // columns the file names and the trees beside it always agree on disk.
    fs::StagedFiles side(true);
    const auto failed = [&](int error) {
        side.discard();
        file_.dropStaged();
        writeError_ = error;
        return false;
    };
    bool folderMade = false;
    for (const auto& [path, bytes] : pendingSideFiles_) {
        // Side files whose bytes are already on disk are left alone; an empty value
        // and a missing file read the same. A bigger old file differs: not read.
        std::string old;
        const fs::FileRead read = fs::readFileUpTo(path, old, bytes.size());
        if (read.ok() ? old == bytes : read.status == fs::ReadStatus::Missing && bytes.empty()) continue;
        // The folder is made at the first side file that really needs writing, so a save with
        // nothing new there creates none.
        if (!folderMade) {
            if (!fs::createDirectories(fs::parentPath(path))) return failed(errno);
            folderMade = true;
        }
        if (!side.stage(path, bytes)) return failed(side.error());
    }
    if (!side.empty() && !side.flush()) return failed(side.error());
    if (dirty_ && !file_.stage(text())) return failed(file_.writeError());
    if (!side.commit()) return failed(side.error());
    pendingSideFiles_.clear();
    pendingSideIndex_.clear();
    if (dirty_) {
        if (!file_.commitStaged()) return failed(file_.writeError());
        dirty_ = false;
    }
    writeError_ = 0;
    return true;
}

void ConfigFile::report() {
    if (reporter_) reporter_->configFailure(configFailureMessage());
}

void ConfigFile::beginBatch() {
    if (!open_ || readOnly_) return;
    // The text is kept as blocks once the batch has made enough edits to be worth it:
    // a batch of a few edits works on the flat text and so never holds the text twice.
    if (batchDepth_++ == 0) {
        flatEdits_ = 0;
        blocksRefused_ = false;
    }
}

bool ConfigFile::commit() {
    if (batchDepth_ == 0) return false;
    // Only the outermost commit saves; an inner one returns true without touching the disk.
    if (--batchDepth_ > 0) return true;
    ensureFlat();
    if (busy_) return true;  // the drain in hand writes it out
    // Set by hand because persist runs here outside drain: writes made by the report must queue
    // up, and the drain below applies them.
    busy_ = true;
    const bool ok = persist();
    if (!ok) report();
    busy_ = false;
    if (!queue_.empty()) drain();  // writes made during the report
    return ok;
}

// ---- reads ----

void ConfigFile::ensureHeaderIndex() const {
    if (headerIndexValid_) return;
    // A line that opens with "[" heads the section named up to its first "]"; the
    // first such line of a name counts. One pass, one entry a line, whatever the line.
    headerIndex_.clear();
    const std::string_view text(text_);
    for (size_t ls = 0; ls < text.size();) {
        size_t le = text.find(kLineBreak, ls);
        if (le == std::string::npos) le = text.size();
        // A line that starts with "[" has at least one character, so le - ls - 1 cannot wrap below
        // zero.
        if (text[ls] == '[') {
            const size_t close = text.substr(ls + 1, le - ls - 1).find(']');
            if (close != std::string::npos) headerIndex_.emplace(text.substr(ls + 1, close), ls);
        }
        ls = le + kLineBreak.size();
    }
    headerIndexValid_ = true;
}

std::vector<std::string> ConfigFile::sectionNames() const {
    if (inBlocks_) return blocks_.sectionNames();
    ensureHeaderIndex();
    std::vector<std::string> names;
    names.reserve(headerIndex_.size());
    for (const auto& entry : headerIndex_) names.push_back(entry.first);
    return names;
}

// Returns null when the key is absent, otherwise flatValue holding the still escaped value. The
// first read in a section indexes all its keys, and later reads there need one search until
// section_ or the flat text changes.
const std::string* ConfigFile::lookup(std::string_view key, std::string& flatValue) const {
    if (inBlocks_) {
        if (ini::IniBlocks::plainSection(section_) && ini::IniBlocks::plainKey(key)) {
            const std::string* line = blocks_.findLine(section_, key);
            if (!line) return nullptr;
            // The line is "key=value": for key "port", the value of "port=80" starts at position
            // 5.
            flatValue.assign(*line, key.size() + 1);
            return &flatValue;
        }
        ensureFlat();
    }
    if (!cachedRangeValid_ || cachedSection_ != section_) {
        ini::SectionRange range;
        if (section_.find_first_of("]\r\n") != std::string::npos) {
            // Not a name the index holds: ask the text itself.
            range = ini::findSection(text_, section_);
        } else {
            ensureHeaderIndex();
            const auto it = headerIndex_.find(section_);
            if (it != headerIndex_.end()) {
                range.header = it->second;
                // The two added characters are the brackets: "[main]" at offset 100 ends at 100 +
                // 4 + 2 = 106.
                range.headerEnd = it->second + section_.size() + 2;
                range.end = ini::nextHeaderLine(text_, range.headerEnd);
            }
        }
        cachedSection_ = section_;
        cachedRange_ = range;
        cachedRangeValid_ = true;
        cachedKeys_.clear();
        if (range.found()) {
            const std::string_view text(text_);
            // Starting at the first line break after the header skips whatever else stands on the
            // header's line.
            for (size_t p = text.find(kLineBreak, range.headerEnd); p != std::string::npos && p < range.end;) {
                const size_t ls = p + kLineBreak.size();
                size_t le = text.find(kLineBreak, ls);
                if (le == std::string::npos) le = text.size();
                const size_t eq = text.substr(ls, le - ls).find('=');
                // The key ends at the first "=", so "a=b=c" gives key "a" and value "b=c". emplace
                // keeps the first of duplicate keys.
                if (eq != std::string::npos) cachedKeys_.emplace(text.substr(ls, eq), ls + eq + 1);
                p = le == text.size() ? std::string::npos : le;
            }
        }
    }
    size_t valueStart;
    if (key.find_first_of("=\r\n") == std::string_view::npos) {
        const auto it = cachedKeys_.find(key);
        if (it == cachedKeys_.end()) return nullptr;
        valueStart = it->second;
    } else {
        // A key containing "=" or a line break cannot be in cachedKeys_. findKey gives the offset
        // of the line break before the key: for "a=b" found at 40, the value starts at 40 + 2 + 3
        // + 1 = 46.
        const size_t keyPos = ini::findKey(text_, cachedRange_, key);
        if (keyPos == ini::npos) return nullptr;
        valueStart = keyPos + kLineBreak.size() + key.size() + 1;
    }
    size_t valueEnd = text_.find(kLineBreak, valueStart);
    if (valueEnd == std::string::npos) valueEnd = text_.size();
    flatValue.assign(text_, valueStart, valueEnd - valueStart);
    return &flatValue;
}

std::string ConfigFile::readText(std::string_view key, std::string_view defaultText) const {
    std::string value;
    // The default stands in for a missing key only; a key with nothing after "=" reads as empty
    // text.
    if (!lookup(key, value)) return std::string(defaultText);
    return unescapeLineBreaks(value);
}

double ConfigFile::readNumber(std::string_view key, double defaultNumber) const {
    std::string value;
    if (!lookup(key, value)) return defaultNumber;
    return TextToDouble(value);
}

bool ConfigFile::readBool(std::string_view key, bool defaultValue) const {
    std::string value;
    if (!lookup(key, value)) return defaultValue;
    // A key that is present with other text reads as false, not as defaultValue.
    return value == boolText(true);
}

// Section "main" and key "tree" give "main-tree.ibn" in the "inibin" folder beside the
// configuration file.
std::string ConfigFile::sideFilePath(std::string_view section, std::string_view key) const {
    std::string name(section);
    name += '-';
    name += key;
    name += ".ibn";
    return fs::joinPath(sideFolderOf(path_), name);
}

std::string ConfigFile::sideFolderOf(std::string_view configPath) {
    return fs::joinPath(fs::parentPath(configPath), "inibin");
}

std::string ConfigFile::readBytes(std::string_view key, std::string_view defaultBytes) const {
    if (!open_) return std::string(defaultBytes);
    const std::string path = sideFilePath(section_, key);
    // Bytes not yet saved come first, so a batch reads back its own writes. An empty pending value
    // gives the default, just as an empty or missing file does.
    if (const auto it = pendingSideIndex_.find(path); it != pendingSideIndex_.end()) {
        const std::string& pending = pendingSideFiles_[it->second].second;
        return pending.empty() ? std::string(defaultBytes) : pending;
    }
    std::string bytes;
    const fs::FileRead read = fs::readFileUpTo(path, bytes, kMaxSideFileBytes);
    // A missing file is normal and gives the default quietly. Other failures also give the
    // default, but are noted once per distinct text for takeReadProblems.
    if (!read.ok() && read.status != fs::ReadStatus::Missing) {
        std::string problem = "配置附属文件无法读取：" + path + "（" + fs::readFailureText(read) + "）";
        if (std::find(readProblems_.begin(), readProblems_.end(), problem) == readProblems_.end())
            readProblems_.push_back(std::move(problem));
    }
    if (!read.ok() || bytes.empty()) return std::string(defaultBytes);
    return bytes;
}

// Hands the list over and leaves it empty, so a problem is given out once unless a later read
// meets it again.
std::vector<std::string> ConfigFile::takeReadProblems() { return std::exchange(readProblems_, {}); }

} // namespace vesk
