#include "engine/time_points.h"

#include <algorithm>

#include "config/config_file.h"
#include "platform/file_system.h"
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

void parseTimePoints(std::string_view text, TimePointList& list) {
    list.clear();
    for (const std::string& line : SplitText(text, kLineBreak)) {
        if (line.empty()) continue;
        std::vector<std::string> parts = SplitText(line, kPartSeparator);
        parts.resize(std::max<size_t>(parts.size(), 3));
        list.append(std::move(parts[0]), TextToInt(parts[1]), parts[2] != boolText(false));
    }
}

TimePointFile::TimePointFile(std::string_view programDir) : path_(fs::joinPath(programDir, fileName())) {}

std::string TimePointFile::fileName() { return "时间点.计划任务"; }

bool TimePointFile::load(TimePointList& list) const {
    std::string bytes;
    if (!fs::readFile(path_, bytes)) {
        list.clear();
        return !fs::exists(path_);
    }
    parseTimePoints(bytes, list);
    return true;
}

bool TimePointFile::save(const TimePointList& list) const {
    return fs::writeFileAtomic(path_, formatTimePoints(list));
}

} // namespace vesk
