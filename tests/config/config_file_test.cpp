/*
 * Drives ConfigFile through edits, reads, batches, failures and locking, and compares exact bytes
 * both in memory and on disk. Calls follow one order: open a file, select a section, then read or
 * write. A write reaches the disk at once unless a batch is open, in which case it waits for
 * commit. Fixed cases spell out the expected bytes, while the random tests apply the same edits to
 * a plain string with the ini functions and use that as the reference for the section form and for
 * the store. Tests that need POSIX modes, links, FIFOs or fork are compiled out on Windows.
 */
#include "config/config_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#ifndef _WIN32  // modes and processes of POSIX
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "config/config_store.h"
#include "config/ini_text.h"
#include "platform/file_system.h"
#include "support/build_speed.h"
#include "support/repeated_text.h"
#include "support/late_fifo.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace vesk {
namespace {

#ifndef _WIN32  // modes and processes of POSIX
// Gives the permission bits alone, without the file type. A failed stat gives 0, which can never
// equal the 0600 the tests expect, so a missing file fails them too.
mode_t fileMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}
#endif

using Ops = std::function<void(ConfigFile&)>;

// Captures by value because the closure runs long after these arguments are gone. The result of
// writeText is dropped, so a failed write shows up only in the bytes compared afterwards.
Ops set(std::string section, std::string key, std::string value) {
    return [=](ConfigFile& f) {
        f.setSection(section);
        f.writeText(key, value);
    };
}

Ops drop(std::string section) {
    return [=](ConfigFile& f) { f.deleteSection(section); };
}

// Runs the steps in the order given. The section chosen by one step stays selected for the next,
// but set names its own section each time.
Ops seq(std::vector<Ops> ops) {
    return [=](ConfigFile& f) {
        for (const Ops& op : ops) op(f);
    };
}

struct EditCase {
    // Becomes the end of the test name, so it must be unique and hold only letters, digits and
    // underscores, as gtest demands.
    const char* name;
    std::string before;
    Ops edits;
    std::string after;
};

// New keys go directly under their header and new sections go to the end. In the second case A=1
// creates "[S]" with A below it, then B=2 is put between the header and A, which gives B before A.
// Deleting a section takes its header and lines but leaves the line break before the next header,
// hence the empty line after dropping B from A, B, C.
const EditCase kEditCases[] = {
    {"FirstKeyIntoEmptyFileHasNoLeadingBreak", "", set("基本配置", "同步循环", "真"), "[基本配置]\r\n同步循环=真"},
    {"KeysOfANewSectionComeInReverseOrder", "", seq({set("S", "A", "1"), set("S", "B", "2")}),
     "[S]\r\nB=2\r\nA=1"},
    {"MissingSectionIsAppended", "[A]\r\nk=1", set("B", "k", "2"), "[A]\r\nk=1\r\n[B]\r\nk=2"},
    {"MissingKeyGoesRightUnderTheHeader", "[A]\r\nx=1\r\ny=2", set("A", "k", "3"), "[A]\r\nk=3\r\nx=1\r\ny=2"},
    {"LineBreaksInAValueAreMarked", "", set("S", "K", "a\r\nb\r\n"), "[S]\r\nK=a┊*┊b┊*┊"},
    {"KeyOfAnotherSectionIsNotFound", "[A]\r\nK=1\r\n[B]\r\nX=2", set("B", "K", "3"),
     "[A]\r\nK=1\r\n[B]\r\nK=3\r\nX=2"},
    {"KeyAfterTheNextHeaderIsNotFound", "[A]\r\nX=1\r\n[B]\r\nK=2", set("A", "K", "3"),
     "[A]\r\nK=3\r\nX=1\r\n[B]\r\nK=2"},
    {"LongerValueKeepsTheFollowingLines", "[A]\r\nK=1\r\nL=2\r\n[B]\r\nM=3", set("A", "K", "12345"),
     "[A]\r\nK=12345\r\nL=2\r\n[B]\r\nM=3"},
    {"ShorterValueKeepsTheFollowingLines", "[A]\r\nK=12345\r\nL=2\r\n[B]\r\nM=3", set("A", "K", ""),
     "[A]\r\nK=\r\nL=2\r\n[B]\r\nM=3"},
    {"ValueOfTheLastLineRunsToTheEnd", "[A]\r\nK=old", set("A", "K", "new"), "[A]\r\nK=new"},
    {"KeyIsNotAPrefixOfALongerKey", "[A]\r\nKK=1", set("A", "K", "2"), "[A]\r\nK=2\r\nKK=1"},
    {"HeaderCountsOnlyAtTheStartOfALine", "x[A]\r\nK=1", set("A", "K", "2"), "x[A]\r\nK=1\r\n[A]\r\nK=2"},
    {"HeaderInsideAValueIsNoSection", "[A]\r\nK=[B]\r\n", set("B", "K", "1"), "[A]\r\nK=[B]\r\n\r\n[B]\r\nK=1"},
    {"FirstOfTwoEqualSectionsIsUsed", "[A]\r\nK=1\r\n[A]\r\nK=2", set("A", "K", "3"), "[A]\r\nK=3\r\n[A]\r\nK=2"},
    {"DeletingAMiddleSectionLeavesItsLineBreaks", "[A]\r\na=1\r\n[B]\r\nb=2\r\n[C]\r\nc=3", drop("B"),
     "[A]\r\na=1\r\n\r\n[C]\r\nc=3"},
    {"DeletingTheFirstSection", "[A]\r\na=1\r\n[B]\r\nb=2", drop("A"), "\r\n[B]\r\nb=2"},
    {"DeletingTheLastSection", "[A]\r\na=1\r\n[B]\r\nb=2", drop("B"), "[A]\r\na=1\r\n"},
    {"DeletingAMissingSectionChangesNothing", "[A]\r\na=1", drop("B"), "[A]\r\na=1"},
    {"WriteAfterDeleteAppendsAgain", "[A]\r\na=1\r\n[B]\r\nb=2", seq({drop("A"), set("A", "a", "9")}),
     "\r\n[B]\r\nb=2\r\n[A]\r\na=9"},
    {"SectionEndingInABareHeader", "[A]\r\na=1\r\n[B]", seq({set("A", "b", "2"), set("B", "c", "3")}),
     "[A]\r\nb=2\r\na=1\r\n[B]\r\nc=3"},
};

class EditRules : public testing::TestWithParam<EditCase> {};

// Every case twice: one write of the file per edit, and all edits in one batch.
TEST_P(EditRules, GiveTheseExactBytesOnDiskAndInMemory) {
    const EditCase& c = GetParam();
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "key by key");
        // A new folder for each pass, so that the batched pass starts from the same bytes and not
        // from the result of the first pass.
        test::TempDir dir;
        const std::string path = dir.write("c.ini", c.before);
        ConfigFile file;
        ASSERT_EQ(file.open(path), ConfigOpenResult::Opened);
        if (batched) file.beginBatch();
        c.edits(file);
        // Commit must succeed even when the edits changed nothing, as in the case that deletes a
        // missing section.
        if (batched) {
            EXPECT_TRUE(file.commit());
        }
        EXPECT_EQ(file.text(), c.after);
        EXPECT_EQ(dir.read("c.ini"), c.after);
    }
}

INSTANTIATE_TEST_SUITE_P(ConfigFile, EditRules, testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The members are destroyed in reverse order, so the store goes before the folder that holds its
// file. Keep dir_ declared first.
class OpenedFile : public testing::Test {
protected:
    // Returns void because ASSERT_EQ leaves the function it stands in with a plain return.
    void openWith(const std::string& bytes) {
        path_ = dir_.write("c.ini", bytes);
        ASSERT_EQ(file_.open(path_), ConfigOpenResult::Opened);
    }
    test::TempDir dir_;
    std::string path_;
    ConfigFile file_;
};

TEST_F(OpenedFile, ReadsFollowTheFindRulesAndDefaults) {
    // The number is 0.01f written with 13 significant digits, enough for the cast back to float to
    // give exactly 0.01f.
    openWith("[A]\r\nT=a┊*┊b\r\nE=\r\nB1=真\r\nB2=1\r\nN=0.009999999776483\r\nX=abc\r\n[B]\r\nonlyB=1");
    file_.setSection("A");
    EXPECT_EQ(file_.readText("T"), "a\r\nb");
    // A key that is present with an empty value wins over the default; the default is for missing
    // keys.
    EXPECT_EQ(file_.readText("E", "default"), "");
    EXPECT_EQ(file_.readText("missing", "default"), "default");
    // The key exists, but under [B]. The search for it stops at the next header.
    EXPECT_EQ(file_.readText("onlyB", "d"), "d");
    EXPECT_TRUE(file_.readBool("B1"));
    // B2 holds "1", which is not the stored word for true, and since the key is present the
    // default of true does not apply.
    EXPECT_FALSE(file_.readBool("B2", true));
    EXPECT_TRUE(file_.readBool("missing", true));
    EXPECT_EQ(static_cast<float>(file_.readNumber("N")), 0.01f);
    // Text that is no number reads as 0, not as the default 7, because the key itself was found.
    EXPECT_EQ(file_.readNumber("X", 7), 0);
    EXPECT_EQ(file_.readNumber("missing", 7), 7);
    file_.setSection("C");
    EXPECT_EQ(file_.readText("T", "d"), "d");
}

TEST_F(OpenedFile, NumbersAndBooleansAreWrittenInTheStoredForm) {
    openWith("");
    file_.setSection("S");
    file_.writeNumber("f", 0.01f);
    file_.writeNumber("i", 5);
    // The cast wraps 4278190080 to 4278190080 - 4294967296 = -16777216, so the value must come out
    // with its sign and without an exponent.
    file_.writeNumber("c", static_cast<std::int32_t>(0xFF000000u));
    file_.writeNumber("e", 1e20);
    file_.writeBool("t", true);
    file_.writeBool("n", false);
    // The keys stand in reverse order of writing, since each new one goes directly under the
    // header. The float 0.01f is widened to double first, which is why its digits are not a plain
    // 0.01.
    EXPECT_EQ(file_.text(), "[S]\r\nn=假\r\nt=真\r\ne=1e+20\r\nc=-16777216\r\ni=5\r\nf=0.009999999776483");
}

#ifndef _WIN32  // modes and processes of POSIX
TEST_F(OpenedFile, SideFilesHoldTheBytesOnlyAndAreOwnerOnly) {
    openWith("");
    file_.setSection("站点序号_1");
    EXPECT_EQ(file_.readBytes("栏目数据", "none"), "none");
    // The explicit length 5 keeps the zero byte and what follows it; a string built from the
    // literal alone would end after "a". The CR LF must stay raw here, unlike in the main file,
    // where it is replaced by a mark.
    ASSERT_TRUE(file_.writeBytes("栏目数据", std::string("a\0b\r\n", 5)));
    // Side files lie in the folder inibin beside the main file and are named after section and
    // key, joined by a hyphen.
    const std::string side = fs::toNative(fs::joinPath(fs::fromNative(dir_.path()), "inibin/站点序号_1-栏目数据.ibn"));
    std::string bytes;
    ASSERT_TRUE(fs::readFile(fs::fromNative(side), bytes));
    EXPECT_EQ(bytes, std::string("a\0b\r\n", 5));
    EXPECT_EQ(fileMode(side), 0600u);
    EXPECT_EQ(file_.readBytes("栏目数据"), std::string("a\0b\r\n", 5));
    EXPECT_EQ(file_.text(), "");  // nothing in the main file
    // An empty value and a missing one cannot be told apart afterwards: both read as the default.
    ASSERT_TRUE(file_.writeBytes("栏目数据", ""));
    EXPECT_EQ(file_.readBytes("栏目数据", "none"), "none");
}

// A side file may be anything: a FIFO would hang the reader, a link to /dev/zero never
// end, a huge file fill the memory. Each reads as the default, at once, and is noted.
TEST_F(OpenedFile, SideFilesThatCannotBeReadGiveTheDefaultAndAreNoted) {
    openWith("");
    const std::string folder = dir_.file("inibin");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const auto sidePath = [&](const std::string& key) {
        return fs::toNative(fs::joinPath(fs::fromNative(folder), "S-" + key + ".ibn"));
    };
    const test::LateFifo fifo(sidePath("fifo"));
    ASSERT_TRUE(fifo.made());
    ASSERT_EQ(::symlink("/dev/zero", sidePath("zero").c_str()), 0);
    // One byte over the limit is the smallest size that must be refused. A sparse file has that
    // length without filling the disk.
    ASSERT_TRUE(test::makeSparseFile(sidePath("huge"), kMaxSideFileBytes + 1));
    file_.setSection("S");
    const auto started = std::chrono::steady_clock::now();
    // Reads each key twice to show that a problem met again is not noted a second time: the list
    // below has three entries for eight reads. The missing file gives the default without being a
    // problem.
    for (int twice = 0; twice < 2; ++twice)
        for (const char* key : {"fifo", "zero", "huge", "missing"}) EXPECT_EQ(file_.readBytes(key, "default"), "default");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    const auto problem = [&](const std::string& key, const std::string& why) {
        return "配置附属文件无法读取：" + fs::fromNative(sidePath(key)) + "（" + why + "）";
    };
    // The size in the message is rounded up: 64 MB plus one byte shows as 64.1 MB, so that it
    // never looks equal to the limit. The problems come in the order in which they were met.
    EXPECT_EQ(file_.takeReadProblems(),
              (std::vector<std::string>{problem("fifo", "不是普通文件"), problem("zero", "不是普通文件"),
                                        problem("huge", "文件过大：64.1 MB，上限 64 MB")}));
    // Taking the problems empties the list, so the caller sees each one once.
    EXPECT_TRUE(file_.takeReadProblems().empty());

    // Writing one replaces what stood there with a file.
    ASSERT_TRUE(file_.writeBytes("zero", "tree"));
    EXPECT_EQ(file_.readBytes("zero"), "tree");
    EXPECT_TRUE(file_.takeReadProblems().empty());
}

// A save is whole or nothing: when a side file cannot be written, the file keeps its
// old content too, so that the two never disagree on disk; the edits stay in memory
// and go out, side files included, with the next write that can be made.
TEST_F(OpenedFile, ASaveWhoseSideFileCannotBeWrittenLeavesTheFileAsItWas) {
    openWith("[S]\r\n栏目ID=2");
    // A plain file with the name of the side folder makes every path below it fail with ENOTDIR,
    // the error expected further down. This works for root too, unlike a folder without write
    // permission.
    const std::string blocker = dir_.write("inibin", "a file where the folder should be");
    {
        ConfigFile::Batch batch(file_);
        file_.setSection("S");
        file_.writeText("栏目ID", "5,6");
        file_.writeBytes("栏目数据", "tree with 5 and 6");
        // The side file cannot be written, so the commit must fail before the main file is
        // touched.
        EXPECT_FALSE(batch.commit());
    }
    EXPECT_EQ(file_.writeError(), ENOTDIR);
    EXPECT_EQ(dir_.read("c.ini"), "[S]\r\n栏目ID=2");
    // After the failed commit the store answers from memory, for the main text and for the side
    // bytes alike, although neither is on disk.
    EXPECT_EQ(file_.readText("栏目ID"), "5,6");
    EXPECT_EQ(file_.readBytes("栏目数据"), "tree with 5 and 6");

    ASSERT_EQ(::unlink(blocker.c_str()), 0);
    file_.setSection("T");
    // An edit in another section is enough to send out what was left over. The expected text
    // therefore holds both the old change to S and the new section T, and the side file appears as
    // well.
    ASSERT_TRUE(file_.writeText("K", "1"));
    EXPECT_EQ(dir_.read("c.ini"), "[S]\r\n栏目ID=5,6\r\n[T]\r\nK=1");
    EXPECT_EQ(dir_.read(GbkToUtf8("inibin/S-栏目数据.ibn")), "tree with 5 and 6");
}

TEST(ConfigFileOpen, WhatCannotBeOpenedIsRefusedWithItsReason) {
    test::TempDir dir;
    const test::LateFifo fifo(dir.file("fifo.ini"));
    ASSERT_TRUE(fifo.made());
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero.ini").c_str()), 0);
    ASSERT_TRUE(test::makeSparseFile(dir.file("huge.ini"), kMaxConfigBytes + 1));
    struct Case {
        const char* name;
        const char* why;
    };
    // The missing folder fails for writing too: open creates a missing file but not the folders
    // above it. The huge file is one byte over its limit and again shows a size rounded up.
    const Case cases[] = {
        {"fifo.ini", "不是普通文件"},
        {"zero.ini", "不是普通文件"},
        {"huge.ini", "文件过大：256.1 MB，上限 256 MB"},
        {"no/folder/c.ini", "文件或文件夹不存在"},
    };
    for (const ConfigAccess access : {ConfigAccess::ReadWrite, ConfigAccess::ReadOnly}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto started = std::chrono::steady_clock::now();
            ConfigFile file;
            EXPECT_EQ(file.open(dir.file(c.name), access), ConfigOpenResult::Failed);
            EXPECT_EQ(file.openFailure(), c.why);
            EXPECT_FALSE(file.isOpen());
            // A FIFO without a writer would block a plain open for reading, and /dev/zero never
            // ends, so the time limit proves that such files are refused without being read.
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        }
    }
}

TEST_F(OpenedFile, FileIsOwnerOnlyFromCreationAndAfterEveryWrite) {
    const std::string path = dir_.file("new.ini");
    // The file does not exist yet, and its mode is checked before the first write: there must be
    // no moment at which others could read a password from it.
    ASSERT_EQ(file_.open(path), ConfigOpenResult::Opened);
    EXPECT_EQ(fileMode(path), 0600u);
    file_.setSection("S");
    file_.writeText("密码", "secret");
    EXPECT_EQ(fileMode(path), 0600u);
    file_.close();

    const std::string old = dir_.write("old.ini", "[S]\r\nK=1");
    ::chmod(old.c_str(), 0644);
    // The old file was made readable for group and others. Its mode is checked after a write,
    // which must narrow it to 0600.
    ASSERT_EQ(file_.open(old), ConfigOpenResult::Opened);
    file_.setSection("S");
    file_.writeText("K", "2");
    EXPECT_EQ(fileMode(old), 0600u);
}
#endif

TEST_F(OpenedFile, ReadsInsideABatchSeeTheEditsBeforeTheyReachTheDisk) {
    openWith("[A]\r\nK=1");
    file_.beginBatch();
    file_.setSection("A");
    file_.writeText("K", "2");
    file_.writeText("L", "x\r\ny");
    EXPECT_EQ(file_.readText("K"), "2");
    EXPECT_EQ(file_.readText("L"), "x\r\ny");
    // The disk still has the old bytes at this point, while the reads above already give the new
    // values with the line break restored.
    EXPECT_EQ(dir_.read("c.ini"), "[A]\r\nK=1");
    EXPECT_TRUE(file_.commit());
    EXPECT_EQ(dir_.read("c.ini"), "[A]\r\nL=x┊*┊y\r\nK=2");
}

TEST_F(OpenedFile, DeleteSectionReportsAMissingSection) {
    openWith("[A]\r\na=1");
    // A missing section has its own result and leaves the text alone, so the delete that follows
    // still finds [A].
    EXPECT_EQ(file_.deleteSection("B"), ConfigFile::kNoSection);
    EXPECT_EQ(file_.deleteSection("A"), ConfigFile::kDeleted);
    EXPECT_EQ(file_.text(), "");
}

// Writes made while the store reports a failure wait for the edit in hand.
struct ReenteringReporter : ConfigReporter {
    // Not owned. It must be set before the store can fail, since configFailure uses it unchecked.
    ConfigFile* file = nullptr;
    std::vector<std::string> messages;
    // Starts as true so that the test also fails if the nested write never ran.
    bool nestedResult = true;
    void configFailure(const std::string& message) override {
        messages.push_back(message);
        // Writes on the first message only. The nested write fails as well and may report in turn,
        // and answering each report with another write could go on forever.
        if (messages.size() == 1) {
            file->setSection("S");
            nestedResult = file->writeText("second", "2");
        }
    }
};

#ifndef _WIN32  // Windows keeps the folder of an open file
TEST(ConfigFileFailure, IsReportedAndLaterWritesKeepTheirOrder) {
    // Held by pointer so that the folder can be removed while the store is still open on a file in
    // it.
    auto dir = std::make_unique<test::TempDir>();
    const std::string path = dir->file("c.ini");
    ConfigFile file;
    ASSERT_EQ(file.open(path), ConfigOpenResult::Opened);
    ReenteringReporter reporter;
    reporter.file = &file;
    file.setReporter(&reporter);
    dir.reset();  // the folder goes: no write can succeed now

    file.setSection("S");
    EXPECT_FALSE(file.writeText("first", "1"));
    EXPECT_FALSE(reporter.nestedResult);
    ASSERT_GE(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0], configFailureMessage());
    // Both edits survive in memory although neither could be saved. The nested one was applied
    // after the first, so it stands above it, directly under the header.
    EXPECT_EQ(file.text(), "[S]\r\nsecond=2\r\nfirst=1");
}
#endif

TEST(ConfigFileLock, ASecondStoreIsRefusedAndChangesNothing) {
    test::TempDir dir;
    const std::string path = dir.write("c.ini", "[A]\r\nK=1");
    ConfigFile first;
    ASSERT_EQ(first.open(path), ConfigOpenResult::Opened);
    first.setSection("A");
    first.writeText("K", "2");  // the file has been replaced: the lock went with it

    ConfigFile second;
    EXPECT_EQ(second.open(path), ConfigOpenResult::InUse);
    EXPECT_FALSE(second.isOpen());
    second.setSection("A");
    // A store that was refused has no file, so its writes must return false and leave the other
    // store's bytes as they are.
    EXPECT_FALSE(second.writeText("K", "3"));
    EXPECT_EQ(dir.read("c.ini"), "[A]\r\nK=2");
    EXPECT_NE(configInUseMessage(path).find(path), std::string::npos);

#ifndef _WIN32  // modes and processes of POSIX
    // Another process is refused the same way.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child answers by its exit code, 0 for refused. It leaves with _exit, which runs neither
    // the destructors of the objects copied from the parent, such as dir, nor the exit handlers.
    if (child == 0) {
        ConfigFile other;
        ::_exit(other.open(path) == ConfigOpenResult::InUse ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif

    // Closing gives up the lock. The store that was refused can then be opened with the same
    // object.
    first.close();
    EXPECT_EQ(second.open(path), ConfigOpenResult::Opened);
}

TEST(ConfigFileReadOnly, ReadsAndRefusesWrites) {
    test::TempDir dir;
    const std::string path = dir.write("c.ini", "[A]\r\nK=1");
    ConfigFile file;
    // Opening for reading only does not create a missing file, whereas opening for writing does.
    EXPECT_EQ(file.open(dir.file("missing.ini"), ConfigAccess::ReadOnly), ConfigOpenResult::Failed);
    ASSERT_EQ(file.open(path, ConfigAccess::ReadOnly), ConfigOpenResult::Opened);
    file.setSection("A");
    EXPECT_EQ(file.readText("K"), "1");
    EXPECT_FALSE(file.writeText("K", "2"));
    EXPECT_EQ(dir.read("c.ini"), "[A]\r\nK=1");
}

// The section form of the text must give exactly what the whole-text rules give,
// whatever the text and the names.
TEST(IniBlocks, MatchTheWholeTextRulesOnRandomEdits) {
    const std::vector<std::string> starts = {
        "", "[A]\r\nk=1", "\r\n", "x\r\n[A]\r\nk=1\r\n[B]\r\n", "[A]\r\nk=1\r\n[B]", "[A]x\r\nk=1",
        "[A]\r\nk=[B]\r\n[B]\r\nk=2", "[A]\r\n[A]\r\nk=2\r\n", "pre\r\n[]\r\n=1",
    };
    const std::vector<std::string> sections = {"A", "B", "C", "", "a]b", "[A", "x\r"};
    const std::vector<std::string> keys = {"k", "kk", "", "=", "[k", "k\n", "k=v"};
    const std::vector<std::string> pieces = {"1", "", "\r", "\n", "[", "]", "=", "x", "[B]"};
    // A fixed seed makes a failing round come back on the next run; the messages name the round
    // and step.
    std::mt19937 rng(20240607);
    const auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    int blockRuns = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string flat = pick(starts);
        ini::IniBlocks blocks;
        // The section form may decline a text. Such rounds are skipped and not counted.
        if (!blocks.load(flat)) continue;
        ++blockRuns;
        for (int step = 0; step < 12; ++step) {
            const std::string section = pick(sections);
            if (rng() % 5 == 0) {
                if (!ini::IniBlocks::plainSection(section)) continue;
                // Compares the results of both deletes as well as, further down, the text they
                // leave.
                ASSERT_EQ(blocks.deleteSection(section), ini::deleteEntry(flat, section, {}));
            } else {
                const std::string key = pick(keys);
                if (!ini::IniBlocks::plainSection(section) || !ini::IniBlocks::plainKey(key)) continue;
                std::string value = pick(pieces) + pick(pieces);
                if (value.find("\r\n") != std::string::npos) value = "x";  // stored values never hold CR LF
                ASSERT_TRUE(ini::setValue(flat, section, key, value));
                blocks.setValue(section, key, value);
            }
            ASSERT_EQ(blocks.text(), flat) << "round " << round << " step " << step;
            // Looks up every pair of usable names after each edit, not just the pair that was
            // edited, so that an index left stale for another section is noticed.
            for (const std::string& s : sections) {
                if (!ini::IniBlocks::plainSection(s)) continue;
                for (const std::string& k : keys) {
                    if (!ini::IniBlocks::plainKey(k)) continue;
                    const ini::SectionRange r = ini::findSection(flat, s);
                    const size_t p = ini::findKey(flat, r, k);
                    const std::string* line = blocks.findLine(s, k);
                    ASSERT_EQ(line != nullptr, p != ini::npos) << s << "/" << k;
                    if (line) {
                        // The line found holds key, "=" and value, so the value starts one past
                        // the key: for "kk=22" at offset 3.
                        ASSERT_EQ(line->substr(k.size() + 1), ini::valueAt(flat, p, k));
                    }
                }
            }
        }
    }
    // Guards against a test that passes because nearly all rounds were skipped.
    EXPECT_GT(blockRuns, 1000);
}

// Reads through the store's indexes give what the whole-text rules give, whatever the
// text, for the names the indexes hold and for the ones they leave to a text search.
TEST(ConfigFileReads, MatchTheWholeTextRulesOnRandomTexts) {
    // Whole tokens are mixed with their fragments, so that headers and line breaks also arise by
    // chance from neighbours, such as "\r" followed by "\n".
    const std::vector<std::string> pieces = {"[", "]", "=", "\r\n", "\r", "\n", "A", "k", "x", "[A]", "k=", "]]", "=="};
    const std::vector<std::string> sections = {"A", "B", "", "A]", "a]b", "[A", "x\r", "k", "]"};
    const std::vector<std::string> keys = {"k", "", "=", "k=", "k==", "[k", "k\n", "A]", "x"};
    std::mt19937 rng(20250114);
    const auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    test::TempDir dir;
    const std::string path = dir.file("c.ini");
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        for (int n = static_cast<int>(rng() % 40); n > 0; --n) text += pick(pieces);
        ASSERT_TRUE(fs::writeFile(path, text));
        ConfigFile file;
        ASSERT_EQ(file.open(path, ConfigAccess::ReadOnly), ConfigOpenResult::Opened);
        const std::vector<std::string> names = file.sectionNames();
        // One direction of the check: no listed name may be one that the text search cannot find.
        // The other direction follows for the names tried below.
        for (const std::string& name : names) ASSERT_TRUE(ini::findSection(text, name).found()) << name;
        for (const std::string& section : sections) {
            const ini::SectionRange range = ini::findSection(text, section);
            // Names with "]" are left out of the comparison with the list and are checked through
            // the reads below instead.
            if (section.find(']') == std::string::npos) {
                ASSERT_EQ(range.found(), std::find(names.begin(), names.end(), section) != names.end()) << section;
            }
            file.setSection(section);
            for (const std::string& key : keys) {
                const size_t at = ini::findKey(text, range, key);
                // The pieces contain no "<", so this default can never be mistaken for a value
                // that stands in the text.
                const std::string expected = at == ini::npos ? "<none>" : std::string(ini::valueAt(text, at, key));
                ASSERT_EQ(file.readText(key, "<none>"), expected) << "round " << round << ": [" << section << "] " << key;
            }
        }
    }
}

// A tiny file of the wrong shape, as a user or a broken copy may leave it, is read in
// time and memory that follow its size. Each text is 1 to 3 MB.
struct HostileTextCase {
    const char* name;
    std::string text;
    int sites;  // what the site list load finds
};

const HostileTextCase kHostileTexts[] = {
    {"OneLineOfClosingBrackets", "[" + test::Repeated("]", 1'000'000), 0},
    {"ClosingBracketsAfterTheListHeader",
     "[站点配置]" + test::Repeated("]", 1'000'000) + "\r\n站点数=1\r\n[站点序号_1]", 1},
    {"EqualsInAValue", "[站点配置]\r\n站点数=1\r\n[站点序号_1]\r\n域名=" + test::Repeated("=", 1'000'000), 1},
    // Short lines, each searched to the far end of the text for its "]" or its "=".
    {"HeaderLinesLeftOpen", test::Repeated("[\r\n", 1'000'000) + "]", 0},
    {"KeyLinesWithoutEquals",
     "[站点配置]\r\n站点数=1\r\n[站点序号_1]" + test::Repeated("\r\nk", 1'000'000) + "=", 1},
};

// Has gtest print the case by its name; otherwise a failure would print the parameter with its
// megabytes of text.
void PrintTo(const HostileTextCase& c, std::ostream* os) { *os << c.name; }

class HostileText : public testing::TestWithParam<HostileTextCase> {};

TEST_P(HostileText, LoadsInTimeThatFollowsItsSize) {
    test::TempDir dir;
    const std::string path = dir.write("c.ini", GetParam().text);
    const auto start = std::chrono::steady_clock::now();
    ConfigFile file;
    ASSERT_EQ(file.open(path), ConfigOpenResult::Opened);
    // The settings read are dropped, since only the time the lookups take matters here.
    loadGlobalSettings(file, GlobalSettings());
    SiteList list;
    EXPECT_EQ(loadSiteList(file, list).added, GetParam().sites);
    file.setSection("站点序号_1");
    file.readText("=");  // a key the indexes leave to the text search
    // Linear work is a few milliseconds; the faults this guards against took minutes
    // or ran out of memory.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5) * test::kBuildSlowdown);
}

INSTANTIATE_TEST_SUITE_P(ConfigFile, HostileText, testing::ValuesIn(kHostileTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// A batch of a few edits works on the whole text, a longer one moves to the section form
// on the way; either gives on disk what the whole-text rules give.
TEST(ConfigFileBatch, ShortAndLongBatchesGiveTheWholeTextRules) {
    const std::vector<std::string> sections = {"A", "B", "C", "D", "a]b"};
    const std::vector<std::string> keys = {"k", "kk", "[k", "x"};
    const std::vector<std::string> values = {"1", "", "22", "[B]", "=", "long value"};
    std::mt19937 rng(20261225);
    const auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    for (int round = 0; round < 60; ++round) {
        std::string expected = "[A]\r\nk=0\r\n[B]\r\nkk=1";
        test::TempDir dir;
        ConfigFile file;
        ASSERT_EQ(file.open(dir.write("c.ini", expected)), ConfigOpenResult::Opened);
        file.beginBatch();
        // Between 1 and 80 edits, so that the rounds cover short batches as well as long ones.
        const int edits = 1 + static_cast<int>(rng() % 80);
        for (int i = 0; i < edits; ++i) {
            const std::string section = pick(sections);
            if (rng() % 6 == 0) {
                file.deleteSection(section);
                // The same edit goes to the reference string at once, while the store holds its
                // own back until commit.
                ini::deleteEntry(expected, section, {});
            } else {
                const std::string key = pick(keys), value = pick(values);
                file.setSection(section);
                file.writeText(key, value);
                ASSERT_TRUE(ini::setValue(expected, section, key, value));
            }
        }
        ASSERT_TRUE(file.commit());
        ASSERT_EQ(dir.read("c.ini"), expected) << "round " << round << ", " << edits << " edits";
        ASSERT_EQ(file.text(), expected);
    }
}

// The store with names the section form does not take: the batch falls back to the
// whole-text rules and still writes what key-by-key writing writes.
TEST(ConfigFileBatch, UnusualNamesGiveTheKeyByKeyBytes) {
    // Ordinary names are mixed with ones that hold "]", "[" or line breaks, so the batch meets
    // both kinds in one run, with a delete in between.
    const Ops edits = seq({set("A", "k", "1"), set("a]b", "k", "2"), set("A", "[k", "3"), set("x\r\ny", "k", "4"),
                           drop("A"), set("B", "k\n", "5")});
    std::string keyByKey, batched;
    for (const bool batch : {false, true}) {
        test::TempDir dir;
        ConfigFile file;
        ASSERT_EQ(file.open(dir.write("c.ini", "[B]\r\nk=0\r\n[C]")), ConfigOpenResult::Opened);
        if (batch) file.beginBatch();
        edits(file);
        if (batch) file.commit();
        (batch ? batched : keyByKey) = dir.read("c.ini");
    }
    EXPECT_EQ(batched, keyByKey);
    // Two empty results would also be equal, for instance if nothing had been written in either
    // pass.
    EXPECT_FALSE(keyByKey.empty());
}

} // namespace
} // namespace vesk
