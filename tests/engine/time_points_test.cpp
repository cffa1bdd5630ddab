#include "engine/time_points.h"

#include <gtest/gtest.h>
#include <memory>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vesk {

void PrintTo(const TimePoint& p, std::ostream* os) {
    *os << "{" << testing::PrintToString(p.text) << ", " << p.value << ", " << (p.ticked ? "ticked" : "unticked")
        << "}";
}

namespace {

std::vector<TimePoint> rowsOf(const TimePointList& list) { return list.rows(); }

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
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class TimePointFileText : public testing::TestWithParam<ParseCase> {};

TEST_P(TimePointFileText, LoadsTheseRowsAndWritesThemBackTheSame) {
    const ParseCase& c = GetParam();
    TimePointList list;
    list.append("stale");
    list.setCurrentRow(0);
    parseTimePoints(c.text, list);
    EXPECT_EQ(rowsOf(list), c.rows);
    EXPECT_EQ(list.currentRow(), -1);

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
    ASSERT_TRUE(file.load(list));
    EXPECT_TRUE(list.empty());
}

TEST(TimePointFile, FailuresAreReported) {
    auto dir = std::make_unique<test::TempDir>();
    const TimePointList list = listOf({{"12:00:00", 0, true}});

    // The name is taken by a folder: nothing can be read or written there.
    const TimePointFile blocked(dir->path());
    ASSERT_TRUE(fs::createDirectories(blocked.path()));
    EXPECT_FALSE(blocked.save(list));
    TimePointList loaded = list;
    EXPECT_FALSE(blocked.load(loaded));
    EXPECT_TRUE(loaded.empty());

    // The program folder is gone.
    dir.reset();
    EXPECT_FALSE(blocked.save(list));
}

TEST(TimePointList, AppendModifyAndClear) {
    TimePointList list;
    EXPECT_FALSE(list.modifyCurrent("1:1:1"));  // no current row
    EXPECT_EQ(list.append("12:12:12"), 0);
    EXPECT_EQ(list.append("12:12:12"), 1);  // no duplicate check
    EXPECT_EQ(list.append("not a time"), 2);
    EXPECT_EQ(rowsOf(list), (std::vector<TimePoint>{{"12:12:12", 0, true}, {"12:12:12", 0, true}, {"not a time", 0, true}}));
    EXPECT_EQ(list.currentRow(), -1);  // appending does not move the current row
    EXPECT_FALSE(list.modifyCurrent("1:1:1"));
    EXPECT_EQ(list.row(0).text, "12:12:12");

    list.setCurrentRow(1);
    list.setTicked(1, false);
    EXPECT_TRUE(list.modifyCurrent("08:00:00"));
    EXPECT_EQ(list.row(1), (TimePoint{"08:00:00", 0, false}));
    EXPECT_EQ(list.row(0).text, "12:12:12");

    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.currentRow(), -1);
}

struct DeleteCase {
    const char* name;
    int rows;
    int current;
    std::vector<std::string> left;
    int newCurrent;
};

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
