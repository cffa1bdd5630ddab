/*
 * Checks the list of daily time points, its text form and the file that keeps it. Parsing,
 * formatting and editing are tested on a list in memory; loading and saving go through a real file
 * in a temporary folder. The tests pin the exact bytes written, the encodings and line ends
 * accepted, the size bounds, and the notes or failure that a load returns. Loads and parses often
 * begin with a filled list, to show that old rows don't survive.
 */
#include "engine/time_points.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "platform/file_system.h"
#include "support/late_fifo.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"
#include "text/charset.h"
#include "text/text_helpers.h"

namespace vesk {

// Stands outside the unnamed namespace, beside TimePoint, so that the test library finds it by the
// argument's type. PrintToString quotes the text, which makes stray blanks and line ends visible
// in a failure.
void PrintTo(const TimePoint& p, std::ostream* os) {
    *os << "{" << testing::PrintToString(p.text) << ", " << p.value << ", " << (p.ticked ? "ticked" : "unticked")
        << "}";
}

namespace {

std::vector<TimePoint> rowsOf(const TimePointList& list) { return list.rows(); }

// Goes through append, so the list has no current row, just as after a parse.
TimePointList listOf(const std::vector<TimePoint>& rows) {
    TimePointList list;
    for (const TimePoint& p : rows) list.append(p.text, p.value, p.ticked);
    return list;
}

struct ParseCase {
    const char* name;
    std::string text;
    std::vector<TimePoint> rows;
};

// A line is text||value||word. A row is unticked just when its third part is exactly 假: with a
// blank after it, as in the first line of the exact-word case, the row stays ticked. In the last
// case 真\r\r\n is a lone carriage return followed by a CRLF; the empty line between them is
// skipped, so three rows come out and not four.
const ParseCase kParseCases[] = {
    {"TickedAndUnticked", "12:00:00||0||真\r\n08:30:00||0||假\r\n",
     {{"12:00:00", 0, true}, {"08:30:00", 0, false}}},
    {"LineWithoutThirdPartIsTicked", "12:00:00||7\r\n", {{"12:00:00", 7, true}}},
    {"LineOfTextOnlyIsTicked", "9:5:7", {{"9:5:7", 0, true}}},
    {"EmptyLinesAreSkipped", "\r\n\r\n1:1:1||0||假\r\n\r\n\r\n2:2:2||0||真", {{"1:1:1", 0, false}, {"2:2:2", 0, true}}},
    {"OnlyTheExactFalseWordUnticks", "a||0||假 \r\nb||0||x\r\nc||0||\r\n", {{"a", 0, true}, {"b", 0, true}, {"c", 0, true}}},
    {"PartsAfterTheThirdAreIgnored", "a||3||假||真", {{"a", 3, false}}},
    {"ValueThatIsNoNumberIsZero", "a||x||假", {{"a", 0, false}}},
    {"EmptyTextIsKept", "||0||假", {{"", 0, false}}},
    {"GbkTextsStayBytes", "早上八点||0||真\r\n晚上||-2||假\r\n", {{"早上八点", 0, true}, {"晚上", -2, false}}},
    {"EmptyFileIsEmptyList", "", {}},
    // Line ends an editor may leave: each ends a row, never joins the rest to its value.
    {"LineFeedsAlone", "12:00:00||0||真\n08:30:00||0||假\n", {{"12:00:00", 0, true}, {"08:30:00", 0, false}}},
    {"CarriageReturnsAlone", "1:1:1||0||假\r2:2:2", {{"1:1:1", 0, false}, {"2:2:2", 0, true}}},
    {"MixedLineEnds", "a||1||假\r\nb||2||假\nc||3||真\r\r\n", {{"a", 1, false}, {"b", 2, false}, {"c", 3, true}}},
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class TimePointFileText : public testing::TestWithParam<ParseCase> {};

TEST_P(TimePointFileText, LoadsTheseRowsAndWritesThemBackTheSame) {
    const ParseCase& c = GetParam();
    TimePointList list;
    // The old row and the current row set on it must both be gone after the parse, which replaces
    // the list and does not add to it.
    list.append("stale");
    list.setCurrentRow(0);
    parseTimePoints(c.text, list);
    EXPECT_EQ(rowsOf(list), c.rows);
    EXPECT_EQ(list.currentRow(), -1);

    // The round trip compares rows, not bytes: 9:5:7 alone is written back as 9:5:7||0||真 and
    // still reads as the same row.
    TimePointList again;
    parseTimePoints(formatTimePoints(list), again);
    EXPECT_EQ(rowsOf(again), c.rows);
}

INSTANTIATE_TEST_SUITE_P(TimePoints, TimePointFileText, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimePointFormat, WritesOneCrLfLinePerRowAndNothingForNoRows) {
    EXPECT_EQ(formatTimePoints(listOf({{"12:00:00", 0, true}, {"早上", 5, false}})),
              "12:00:00||0||真\r\n早上||5||假\r\n");
    EXPECT_EQ(formatTimePoints(TimePointList{}), "");
}

TEST(TimePointFile, SavesAndLoadsBesideTheProgram) {
    test::TempDir dir;
    const TimePointFile file(dir.path());
    EXPECT_EQ(fs::fileName(file.path()), "时间点.计划任务");

    TimePointList list;
    // A missing file is a successful load of no rows, as on a first start, and not a failure.
    EXPECT_TRUE(file.load(list));  // missing file
    EXPECT_TRUE(list.empty());

    const TimePointList saved = listOf({{"12:00:00", 0, true}, {"08:30:00", 0, false}, {"晚上", 0, true}});
    ASSERT_TRUE(file.save(saved));
    std::string bytes;
    ASSERT_TRUE(fs::readFile(file.path(), bytes));
    EXPECT_EQ(bytes, "12:00:00||0||真\r\n08:30:00||0||假\r\n晚上||0||真\r\n");
    ASSERT_TRUE(file.load(list));
    EXPECT_EQ(rowsOf(list), rowsOf(saved));

    // An emptied list empties the file.
    ASSERT_TRUE(file.save(TimePointList{}));
    ASSERT_TRUE(fs::readFile(file.path(), bytes));
    EXPECT_EQ(bytes, "");
    // The list still holds the three rows loaded above, so this also shows that an empty file
    // clears it.
    ASSERT_TRUE(file.load(list));
    EXPECT_TRUE(list.empty());
}

// A row is one line of an edit box: a longer text is cut when read, on a character's
// edge (two-byte GBK and four-byte GB18030 characters stay whole), and counted.
TEST(TimePointFileText, LongTextsAreCutOnACharactersEdge) {
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    };
    const std::string a(kMaxTimePointTextBytes, 'a');
    // With the bound at 256 bytes, 255 letters and a two-byte character make 257. Cutting at 256
    // would keep half the character, so 255 bytes remain; 254 letters and a four-byte character
    // likewise leave 254. The sixty-megabyte text is over the file bound, which does not apply
    // here because the text is parsed directly.
    const Case cases[] = {
        {"AtTheBound", a, a},
        {"OneByteOver", a + "b", a},
        {"TwoByteCharacterAcrossTheBound", a.substr(1) + "中", a.substr(1)},
        {"FourByteCharacterAcrossTheBound", a.substr(2) + "\x81\x30\x81\x30", a.substr(2)},
        {"SixtyMegabytes", std::string(60u << 20, '1'), std::string(kMaxTimePointTextBytes, '1')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimePointList list;
        // The parse returns how many rows it cut. The parts after the long text and the row below
        // it must come through unharmed, so the cut may shorten the text alone.
        const int cut = parseTimePoints(c.text + "||0||假\r\n12:00:00||0||真\r\n", list);
        EXPECT_EQ(cut, c.text == c.kept ? 0 : 1);
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list.row(0).text, c.kept);
        EXPECT_FALSE(list.row(0).ticked);
        EXPECT_EQ(list.row(1), (TimePoint{"12:00:00", 0, true}));
    }
}

// A file written by hand is read as what it is, and said so: in UTF-8 a 假 is no 假 to
// a GBK reader, and the row would fire an unwanted run.
TEST(TimePointFile, FilesWrittenByHandAreReadAsWhatTheyAre) {
    test::TempDir dir;
    const TimePointFile file(dir.path());
    const std::string gbk = "12:00:00||0||假\r\n08:30:00||0||真\r\n";
    const std::vector<TimePoint> rows = {{"12:00:00", 0, false}, {"08:30:00", 0, true}};
    // Puts the byte order mark in front by hand, FE FF for big endian and FF FE for little, and
    // converts the text behind it to the same order.
    const auto utf16 = [](const std::string& text, bool bigEndian) {
        return std::string(bigEndian ? "\xFE\xFF" : "\xFF\xFE") +
               ConvertCharset(text, "GB18030", bigEndian ? "UTF-16BE" : "UTF-16LE");
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string found;  // what the note says; empty: no note
    };
    // All seven files must give the same two rows. A mark left in place would show up in front of
    // the first text, and an undetected UTF-8 file would leave its first row ticked.
    const Case cases[] = {
        {"Gbk", gbk, ""},
        {"Utf8", GbkToUtf8(gbk), "UTF-8 编码"},
        {"Utf8WithMark", "\xEF\xBB\xBF" + GbkToUtf8(gbk), "UTF-8 编码"},
        {"LineFeeds", ReplaceAll(gbk, "\r\n", "\n"), "LF 换行"},
        {"Utf8WithLineFeeds", GbkToUtf8(ReplaceAll(gbk, "\r\n", "\n")), "UTF-8 编码、LF 换行"},
        {"Utf16WithMark", utf16(gbk, false), "UTF-16 编码"},
        {"Utf16BigEndianWithMark", utf16(gbk, true), "UTF-16 编码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fs::writeFile(file.path(), c.bytes));
        TimePointList list;
        const TimePointLoad loaded = file.load(list);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(rowsOf(list), rows);
        // Two findings still make one note, joined by 、 as in the case of UTF-8 with line feeds.
        // Plain GBK with CRLF gives no note at all.
        const std::vector<std::string> notes =
            c.found.empty() ? std::vector<std::string>{}
                            : std::vector<std::string>{"时间点文件为 " + c.found + "，已按此读入：" + file.path()};
        EXPECT_EQ(loaded.notes, notes);
    }
}

// What cannot be read is refused at once with its reason, the list left empty: a FIFO
// (whose open would wait for a writer), a file over the bound, UTF-16 without its mark.
// A row too long for the window is cut and said so.
TEST(TimePointFile, WhatCannotBeReadIsRefusedAndLongRowsAreCut) {
    test::TempDir dir;
    const TimePointFile file(dir.path());
    const std::string native = fs::toNative(file.path());
    TimePointList list;
#ifndef _WIN32  // FIFOs and sparse files of POSIX
    {
        const test::LateFifo fifo(native);
        ASSERT_TRUE(fifo.made());
        const auto started = std::chrono::steady_clock::now();
        // A refused load must empty the list as well, so that old rows aren't taken for the
        // file's.
        list.append("stale");
        const TimePointLoad loaded = file.load(list);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(loaded.failure, "不是普通文件");
        EXPECT_TRUE(list.empty());
        // A load that opened the FIFO and waited for a writer would run past this second.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    }
    // The FIFO still holds the name after its block and has to go before the sparse file can take
    // it.
    ASSERT_EQ(::unlink(native.c_str()), 0);
    {
        // One byte over 32 MB is told as 32.1 MB: the size is rounded up, so the message never
        // shows a refused file as equal to the limit. A sparse file has this size without its
        // bytes being written to disk.
        ASSERT_TRUE(test::makeSparseFile(native, kMaxTimePointFileBytes + 1));
        const TimePointLoad loaded = file.load(list);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(loaded.failure, "文件过大：32.1 MB，上限 32 MB");
    }
#endif
    // The length is given because the text contains zero bytes; without it the string would end
    // after the 1. The four bytes are 1 and a colon in little-endian UTF-16.
    ASSERT_TRUE(fs::writeFile(file.path(), std::string("1\0:\0", 4)));
    EXPECT_FALSE(file.load(list));

    // Both rows, of 1000 and 300 bytes, are over the bound of 256. They are counted together in
    // one note, and the load still succeeds.
    ASSERT_TRUE(fs::writeFile(file.path(), std::string(1000, '9') + "||0||真\r\n" + std::string(300, '8') + "\r\n"));
    const TimePointLoad loaded = file.load(list);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.row(0).text.size(), kMaxTimePointTextBytes);
    EXPECT_EQ(loaded.notes, std::vector<std::string>{"时间点文件中有 2 行过长，已截为 256 字节：" + file.path()});
}

TEST(TimePointFile, FailuresAreReported) {
    // Held by pointer so that the folder can be removed in the middle of the test while the
    // TimePointFile made from its path lives on.
    auto dir = std::make_unique<test::TempDir>();
    const TimePointList list = listOf({{"12:00:00", 0, true}});

    // The name is taken by a folder: nothing can be read or written there.
    const TimePointFile blocked(dir->path());
    ASSERT_TRUE(fs::createDirectories(blocked.path()));
    EXPECT_FALSE(blocked.save(list));
    // Starts as a copy with one row, so the check for empty below shows that the failed load
    // cleared it.
    TimePointList loaded = list;
    EXPECT_EQ(blocked.load(loaded).failure, "不是普通文件");
    EXPECT_TRUE(loaded.empty());

    // The program folder is gone.
    dir.reset();
    // Saving doesn't bring a missing program folder back; it reports failure.
    EXPECT_FALSE(blocked.save(list));
}

TEST(TimePointList, AppendModifyAndClear) {
    TimePointList list;
    EXPECT_FALSE(list.modifyCurrent("1:1:1"));  // no current row
    EXPECT_EQ(list.append("12:12:12"), 0);
    EXPECT_EQ(list.append("12:12:12"), 1);  // no duplicate check
    EXPECT_EQ(list.append("not a time"), 2);
    // A text that is no time is kept as typed, since append checks nothing. Value 0 and ticked are
    // what append gives a row when told nothing else.
    EXPECT_EQ(rowsOf(list), (std::vector<TimePoint>{{"12:12:12", 0, true}, {"12:12:12", 0, true}, {"not a time", 0, true}}));
    EXPECT_EQ(list.currentRow(), -1);  // appending does not move the current row
    EXPECT_FALSE(list.modifyCurrent("1:1:1"));
    EXPECT_EQ(list.row(0).text, "12:12:12");

    list.setCurrentRow(1);
    // Unticked first, to show that modifyCurrent replaces the text and leaves the tick and the
    // value as they were.
    list.setTicked(1, false);
    EXPECT_TRUE(list.modifyCurrent("08:00:00"));
    EXPECT_EQ(list.row(1), (TimePoint{"08:00:00", 0, false}));
    EXPECT_EQ(list.row(0).text, "12:12:12");

    list.clear();
    EXPECT_TRUE(list.empty());
    // The current row was 1 before clear(), so it must be reset along with the rows.
    EXPECT_EQ(list.currentRow(), -1);
}

// The test names the rows a, b, c and so on; left lists the ones that remain, in order. A current
// or newCurrent of -1 means no current row.
struct DeleteCase {
    const char* name;
    int rows;
    int current;
    std::vector<std::string> left;
    int newCurrent;
};

// The index stays where it was unless it falls off the end. Deleting row 1 of three moves c up
// into row 1, which is current again; deleting row 2 leaves two rows, so the index drops to 1.
// With the only row gone it becomes -1.
const DeleteCase kDeleteCases[] = {
    {"FirstRowMakesTheNextCurrent", 3, 0, {"b", "c"}, 0},
    {"MiddleRowMakesTheNextCurrent", 3, 1, {"a", "c"}, 1},
    {"LastRowMakesTheNewLastCurrent", 3, 2, {"a", "b"}, 1},
    {"OnlyRowLeavesNoCurrentRow", 1, 0, {}, -1},
    {"NoCurrentRowDeletesNothing", 3, -1, {"a", "b", "c"}, -1},
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class TimePointDelete : public testing::TestWithParam<DeleteCase> {};

TEST_P(TimePointDelete, RemovesTheCurrentRowAndMovesTheCurrentRow) {
    const DeleteCase& c = GetParam();
    TimePointList list;
    for (int i = 0; i < c.rows; ++i) list.append(std::string(1, static_cast<char>('a' + i)));
    list.setCurrentRow(c.current);
    // The return value and currentRow() must agree, so a caller can use either to move its
    // selection.
    EXPECT_EQ(list.deleteCurrent(), c.newCurrent);
    EXPECT_EQ(list.currentRow(), c.newCurrent);
    std::vector<std::string> left;
    for (const TimePoint& p : list.rows()) left.push_back(p.text);
    EXPECT_EQ(left, c.left);
}

INSTANTIATE_TEST_SUITE_P(TimePoints, TimePointDelete, testing::ValuesIn(kDeleteCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
