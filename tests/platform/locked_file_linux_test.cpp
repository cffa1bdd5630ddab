/*
 * Checks fs::LockedFile on real files: opening takes the lock and clears away leftovers, new
 * content goes in by replace or by stage and commitStaged, and close lets the next holder in. The
 * link test runs once for each entry of kLinkCases, building the links in a fresh folder before it
 * opens the file through them. Whole folder listings are compared afterwards, so a temporary left
 * behind or a user's file removed by mistake shows up by name.
 */
#include "platform/locked_file.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "support/late_fifo.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

namespace stdfs = std::filesystem;

// Lists everything in the folder, links and subfolders included, and sorts it because the
// iterator's order is not defined.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One arrangement of links. The paths are relative to the test folder, except that a link's
// destination is stored in the link just as it is written unless it starts with "@".
struct LinkCase {
    const char* name;
    std::string link;    // where the program is told the file is
    std::string target;  // the file the links lead to, in its own folder
    std::vector<std::pair<std::string, std::string>> links;  // link, what it points to ("@": absolute)
    // False for a dangling link, where the file first has to come into being at the far end.
    bool targetExists = true;
};

// Found by GoogleTest through the argument's namespace, so it has to stay beside LinkCase;
// failures then show the case's name.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

const LinkCase kLinkCases[] = {
    {"AbsoluteLink", "app/c.ini", "data/c.ini", {{"app/c.ini", "@data/c.ini"}}},
    {"RelativeLink", "app/c.ini", "data/c.ini", {{"app/c.ini", "../data/c.ini"}}},
    {"LinkToALink", "app/c.ini", "data/c.ini", {{"app/c.ini", "mid.ini"}, {"app/mid.ini", "../data/c.ini"}}},
    {"LinkToAMissingFile", "app/c.ini", "data/new.ini", {{"app/c.ini", "../data/new.ini"}}, false},
};

class LinkedFile : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkedFile, IsReplacedThroughTheLinkWhichStaysALink) {
    const LinkCase& c = GetParam();
    test::TempDir dir;
    stdfs::create_directories(dir.file("app"));
    stdfs::create_directories(dir.file("data"));
    if (c.targetExists) dir.write(c.target, "old");
    // Turns "@data/c.ini" into the full path inside the test folder and leaves any other text
    // alone. It serves both for making the links and for checking them afterwards.
    const auto pointsTo = [&](const std::string& to) { return to.front() == '@' ? dir.file(to.substr(1)) : to; };
    // A symbolic link may be made before its destination exists, so the order of the links does
    // not matter.
    for (const auto& [link, to] : c.links) stdfs::create_symlink(pointsTo(to), dir.file(link));

    fs::LockedFile file;
    ASSERT_EQ(file.open(dir.file(c.link)), fs::LockedFile::OpenResult::Opened);
    ASSERT_TRUE(file.replace("new"));
    // The second replacement starts from the file the first one put in place, so the holder must
    // have moved on to it.
    ASSERT_TRUE(file.replace("newer"));

    for (const auto& [link, to] : c.links) {
        // Renaming a temporary onto the given path would have turned the link into a plain file
        // and left the target with its old content.
        ASSERT_TRUE(stdfs::is_symlink(dir.file(link))) << link;
        EXPECT_EQ(stdfs::read_symlink(dir.file(link)).string(), pointsTo(to));
    }
    EXPECT_EQ(dir.read(c.target), "newer");
    std::string bytes;
    ASSERT_TRUE(file.read(bytes, 1 << 20).ok());
    EXPECT_EQ(bytes, "newer");
    // The temporaries went beside the target and were renamed away.
    EXPECT_EQ(namesIn(dir.file("data")), std::vector<std::string>{stdfs::path(c.target).filename().string()});

    // The lock is the target's, whichever way a second holder comes to it.
    fs::LockedFile second;
    EXPECT_EQ(second.open(dir.file(c.target)), fs::LockedFile::OpenResult::InUse);
    EXPECT_EQ(second.open(dir.file(c.link)), fs::LockedFile::OpenResult::InUse);
    file.close();
    // Succeeds only because the first holder has closed; the two refusals before it did not spoil
    // the object.
    EXPECT_EQ(second.open(dir.file(c.link)), fs::LockedFile::OpenResult::Opened);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(LockedFileLinux, LinkedFile, testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LockedFileLinux, OpeningRemovesOnlyTheTemporariesOfItsOwnCutShortReplacements) {
    test::TempDir dir;
    dir.write("c.ini", "content");
    // The mode is set by chmod after the write, so the umask has no say in it.
    const auto make = [&](const std::string& name, mode_t mode) {
        dir.write(name, "x");
        ::chmod(dir.file(name).c_str(), mode);
    };
    // The user's own files, however much they look like temporaries.
    make("c.ini.tmp-abc123", 0600);
    make("c.ini.tmp-backup", 0644);
    make("c.ini.vesk-save-shared", 0644);   // not owner-only: never one of ours
    make("c.ini.vesk-save-keep12", 0600);
    // Both names have six characters and mode 0600 after the mark; what sets them apart from a
    // leftover is that the file has two links.
    stdfs::create_hard_link(dir.file("c.ini.vesk-save-keep12"), dir.file("c.ini.vesk-save-linked"));
    make("mine.txt", 0600);
    // The link leads to a file of mode 0600, so a check that followed it would take it for a
    // leftover.
    stdfs::create_symlink("mine.txt", dir.file("c.ini.vesk-save-symlnk"));
    make("c.ini.vesk-save-toolong", 0600);
    // Six characters, but with a dot and a dash among them, which a name made for a replacement
    // does not have.
    make("c.ini.vesk-save-a.b-cd", 0600);
    make("other.ini.vesk-save-Ab12Cd", 0600);
    // What a replacement killed before its rename leaves.
    make("c.ini.vesk-save-Xy09Qz", 0600);

    fs::LockedFile file;
    ASSERT_EQ(file.open(dir.file("c.ini")), fs::LockedFile::OpenResult::Opened);
    // Everything made above is still there except c.ini.vesk-save-Xy09Qz.
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"c.ini", "c.ini.tmp-abc123", "c.ini.tmp-backup", "c.ini.vesk-save-a.b-cd",
                                        "c.ini.vesk-save-keep12", "c.ini.vesk-save-linked", "c.ini.vesk-save-shared",
                                        "c.ini.vesk-save-symlnk", "c.ini.vesk-save-toolong", "mine.txt",
                                        "other.ini.vesk-save-Ab12Cd"}));
    std::string bytes;
    ASSERT_TRUE(file.read(bytes, 1 << 20).ok());
    EXPECT_EQ(bytes, "content");
}

// The configuration's path may lead anywhere: what is no regular file is refused at
// once with the reason, and a file is read only up to the limit given.
TEST(LockedFileLinux, RefusesWhatIsNoRegularFileAndReadsWithinItsLimit) {
    test::TempDir dir;
    const test::LateFifo fifo(dir.file("fifo.ini"));
    ASSERT_TRUE(fifo.made());
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero.ini").c_str()), 0);
    for (const char* name : {"fifo.ini", "zero.ini"}) {
        SCOPED_TRACE(name);
        const auto started = std::chrono::steady_clock::now();
        fs::LockedFile file;
        // Failed, not InUse: the caller must be able to tell a wrong kind of file from one that
        // another holder has.
        EXPECT_EQ(file.open(dir.file(name)), fs::LockedFile::OpenResult::Failed);
        EXPECT_EQ(file.failure(), "不是普通文件");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    }

    dir.write("c.ini", "0123456789");
    fs::LockedFile file;
    ASSERT_EQ(file.open(dir.file("c.ini")), fs::LockedFile::OpenResult::Opened);
    std::string bytes;
    // Ten bytes against a limit of nine: the read is refused as a whole and reports the real size,
    // while the file stays open for the next read.
    const fs::FileRead over = file.read(bytes, 9);
    EXPECT_EQ(over.status, fs::ReadStatus::TooLarge);
    EXPECT_EQ(over.size, 10u);
    EXPECT_EQ(file.failure(), "文件过大：10 字节，上限 9 字节");
    // A file of exactly the limit's size is still read.
    EXPECT_TRUE(file.read(bytes, 10).ok());
    EXPECT_EQ(bytes, "0123456789");

    // A staged content dropped leaves the file, and nothing beside it.
    ASSERT_TRUE(file.stage("new"));
    file.dropStaged();
    EXPECT_EQ(dir.read("c.ini"), "0123456789");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"c.ini", "fifo.ini", "zero.ini"}));
    // Dropping one staged content leaves the holder ready to stage another; only commitStaged
    // changes the file.
    ASSERT_TRUE(file.stage("new"));
    ASSERT_TRUE(file.commitStaged());
    EXPECT_EQ(dir.read("c.ini"), "new");
}

} // namespace
} // namespace vesk
