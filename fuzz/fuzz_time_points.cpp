// A time-point file written by hand: any bytes, read as the scheduled task reads them
// (charset and line ends told, rows cut to the box's length). Every row must fit the
// box, and the list written back must read as the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/task_schedule.h"
#include "engine/time_points.h"
#include "platform/file_system.h"
#include "scratch_folder.h"

namespace {

// The program directory the file is read from.
const std::string& scratch() {
    static const std::string dir = [] {
        vesk::fuzz::ScratchFolder& folder = vesk::fuzz::ScratchFolder::get();
        folder.removeAtExit(vesk::fs::toNative(vesk::TimePointFile(folder.path()).path()));
        return folder.path();
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const TimePointFile file(scratch());
    if (!fs::writeFile(file.path(), bytes)) std::abort();
    TimePointList list;
    const TimePointLoad loaded = file.load(list);
    if (!loaded && !list.empty()) std::abort();
    for (const TimePoint& p : list.rows()) {
        if (p.text.size() > kMaxTimePointTextBytes) std::abort();
        if (p.text.find_first_of("\r\n") != std::string::npos) std::abort();
    }
    // Written as the window writes it and read again: the same rows, unless a text ends
    // in "|" (which the separator after it takes).
    bool roundTrips = true;
    for (const TimePoint& p : list.rows()) roundTrips = roundTrips && (p.text.empty() || p.text.back() != '|');
    TimePointList again;
    if (parseTimePoints(formatTimePoints(list), again) != 0) std::abort();
    if (roundTrips && again.rows() != list.rows()) std::abort();
    // The text as it is, without the file's decoding.
    parseTimePoints(bytes, again);
    for (const TimePoint& p : again.rows()) timePointSecond(p.text);
    return 0;
}
