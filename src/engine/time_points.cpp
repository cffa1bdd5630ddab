/*
 * Holds the edited rows of scheduled times and moves them to and from a text file. A row travels
 * as one line of three parts; parseTimePoints() reads the lines formatTimePoints() writes and also
 * takes looser ones typed by hand. load() decodes the bytes before parsing them and puts refusals
 * and notes in its result, while save() formats the list and replaces the file. Edits act on a
 * current row, whose index stays valid or -1.
 */
#include "engine/time_points.h"

#include <algorithm>
#include <utility>

#include "config/config_file.h"
#include "engine/config_warning.h"
#include "http/text_decoding.h"
#include "platform/file_system.h"
#include "text/gbk.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kPartSeparator = "||";

} // namespace

int TimePointList::append(std::string text, int value, bool ticked) {
    rows_.push_back(TimePoint{std::move(text), value, ticked});
    return size() - 1;
}

bool TimePointList::modifyCurrent(std::string_view text) {
    if (!validRow(current_)) return false;
    rows_[static_cast<size_t>(current_)].text = std::string(text);
    return true;
}

int TimePointList::deleteCurrent() {
    if (!validRow(current_)) return -1;
    rows_.erase(rows_.begin() + current_);
    // With three rows and row 2 current, two rows are left and row 1 becomes current; deleting the
    // only row gives 0 - 1 = -1, which is the mark for none.
    if (current_ >= size()) current_ = size() - 1;
    return current_;
}

void TimePointList::clear() {
    rows_.clear();
    current_ = -1;
}

std::string formatTimePoints(const TimePointList& list) {
    std::string text;
    for (const TimePoint& p : list.rows()) {
        text += p.text;
        text += kPartSeparator;
        text += std::to_string(p.value);
        text += kPartSeparator;
        text += boolText(p.ticked);
        text += kLineBreak;
    }
    return text;
}

int parseTimePoints(std::string_view text, TimePointList& list) {
    list.clear();
    int cut = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // A CR LF is passed as one break, a lone CR or LF as one byte. Without a final break, end
        // is the text's size, where compare() is still allowed, and start moves beyond it, which
        // ends the loop.
        start = end + (text.compare(end, 2, kLineBreak) == 0 ? 2 : 1);
        if (line.empty()) continue;
        std::string_view parts[3];
        std::string_view rest = line;
        // A line with fewer separators leaves the later parts empty, so 08:30:00 alone gives a
        // ticked row; whatever follows a third separator is ignored.
        for (std::string_view& part : parts) {
            const size_t at = rest.find(kPartSeparator);
            part = rest.substr(0, at);
            if (at == std::string_view::npos) break;
            rest = rest.substr(at + kPartSeparator.size());
        }
        std::string_view shown = parts[0];
        if (shown.size() > kMaxTimePointTextBytes) {
            size_t keep = 0;
            // Whole characters are kept up to 256 bytes: with 255 kept and a two-byte character
            // next, 257 is too many and the cut falls at 255.
            while (keep < shown.size()) {
                const size_t next = keep + gbkCharLength(shown, keep, GbkSplit::Gb18030);
                if (next > kMaxTimePointTextBytes) break;
                keep = next;
            }
            shown = shown.substr(0, keep);
            ++cut;
        }
        list.append(std::string(shown), TextToInt(parts[1]), parts[2] != boolText(false));
    }
    return cut;
}

TimePointFile::TimePointFile(std::string_view programDir) : path_(fs::joinPath(programDir, fileName())) {}

// The run asks for this name too, to keep the file out of the article lists.
std::string TimePointFile::fileName() { return "时间点.计划任务"; }

TimePointLoad TimePointFile::load(TimePointList& list) const {
    TimePointLoad result;
    // Cleared before reading, so that a missing or refused file leaves no earlier rows behind.
    list.clear();
    std::string bytes;
    const fs::FileRead read = fs::readFileUpTo(path_, bytes, kMaxTimePointFileBytes);
    if (read.status == fs::ReadStatus::Missing) return result;
    if (!read.ok()) {
        result.read = false;
        result.failure = fs::readFailureText(read);
        return result;
    }
    // What the window writes is GBK with CR LF; a file written by hand is read as what
    // it is, never taken for GBK (a UTF-8 假 would tick its row).
    const DecodedText decoded = decodeText(bytes, TextCharset::Detect);
    if (decoded.text.find('\0') != std::string::npos) {
        result.read = false;
        result.failure = "无法识别的编码（有零字节：UTF-16 须有字节顺序标记）";
        return result;
    }
    std::vector<std::string> traits;
    if (decoded.charset == TextCharset::Utf8) traits.push_back("UTF-8 编码");
    if (decoded.charset == TextCharset::Utf16Le || decoded.charset == TextCharset::Utf16Be)
        traits.push_back("UTF-16 编码");
    for (std::string& trait : lineEndTraits(decoded.text)) traits.push_back(std::move(trait));
    if (!traits.empty())
        result.notes.push_back("时间点文件为 " + joinTraits(traits) + "，已按此读入：" + path_);
    if (const int cut = parseTimePoints(decoded.text, list); cut > 0)
        result.notes.push_back("时间点文件中有 " + IntToText(cut) + " 行过长，已截为 " +
                               IntToText(static_cast<long long>(kMaxTimePointTextBytes)) + " 字节：" + path_);
    return result;
}

bool TimePointFile::save(const TimePointList& list) const {
    return fs::writeFileAtomic(path_, formatTimePoints(list));
}

} // namespace vesk
