#pragma once

// The times of day at which the scheduled task starts an unattended run, as the
// scheduled-tasks window edits them, and the file beside the executable that keeps them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct TimePoint {
    std::string text;  // a time of day as typed, normally hh:mm:ss
    int value = 0;     // kept in the file, not used
    bool ticked = true;

    bool operator==(const TimePoint&) const = default;
};

// Ordered rows with the window's current row (-1 for none). The window mirrors rows and
// current row from here after every operation.
class TimePointList {
public:
    int size() const { return static_cast<int>(rows_.size()); }
    bool empty() const { return rows_.empty(); }
    bool validRow(int row) const { return row >= 0 && row < size(); }
    const TimePoint& row(int row) const { return rows_.at(static_cast<size_t>(row)); }
    const std::vector<TimePoint>& rows() const { return rows_; }

    int currentRow() const { return current_; }
    void setCurrentRow(int row) { current_ = validRow(row) ? row : -1; }
    void setTicked(int row, bool ticked) { rows_.at(static_cast<size_t>(row)).ticked = ticked; }

    // Appends a row as it is: no check of the text, no duplicate check. The current row
    // stays. Returns the new row's index.
    int append(std::string text, int value = 0, bool ticked = true);
    // The current row takes the text; false (nothing changed) without a current row.
    bool modifyCurrent(std::string_view text);
    // Removes the current row; the row now at its index, or else the last row, becomes
    // current. Returns the new current row (-1 for none, or when there was no current
    // row and nothing was removed).
    int deleteCurrent();
    void clear();

private:
    std::vector<TimePoint> rows_;
    int current_ = -1;
};

// Bounds beyond any real file: a row is one line of an edit box (kMaxTimePointEdit
// characters, each at most four GB18030 bytes), and a file of a million rows holds a
// few tens of megabytes.
inline constexpr int kMaxTimePointEdit = 64;
inline constexpr std::size_t kMaxTimePointTextBytes = 4 * kMaxTimePointEdit;
inline constexpr std::uint64_t kMaxTimePointFileBytes = std::uint64_t{32} << 20;

// The file text: per row text + "||" + value + "||" + 真/假 + CR LF; no rows, no bytes.
std::string formatTimePoints(const TimePointList& list);
// Replaces the list's rows by those of a file text (GBK): lines at CR LF, or at LF or CR
// alone as an editor may leave them; empty lines skipped; parts at "||" (missing ones
// empty), ticked unless the third part is exactly 假; a text longer than
// kMaxTimePointTextBytes cut there, on a character's edge. Returns how many were cut.
int parseTimePoints(std::string_view text, TimePointList& list);

// How a time-point file was read.
struct TimePointLoad {
    bool read = true;      // false: the file is there but was not read; the list is empty
    std::string failure;   // why not (GBK)
    // What a file written by hand held, and that it was read as such (GBK).
    std::vector<std::string> notes;
    explicit operator bool() const { return read; }
};

// "时间点.计划任务" in the program directory.
class TimePointFile {
public:
    explicit TimePointFile(std::string_view programDir);

    const std::string& path() const { return path_; }
    // A missing file gives an empty list. So does one that is there but cannot be
    // read (no regular file, over kMaxTimePointFileBytes, in no encoding it can tell),
    // which the result says. A file in UTF-8 or UTF-16 (with its byte-order mark), or
    // with LF or CR line ends, is read as what it is, and the result says so too.
    TimePointLoad load(TimePointList& list) const;
    // Writes the whole file safely (the old content stays whole until the new one is in
    // place); false when that failed.
    bool save(const TimePointList& list) const;

    static std::string fileName();

private:
    std::string path_;
};

} // namespace vesk
