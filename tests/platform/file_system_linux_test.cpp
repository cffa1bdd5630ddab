/*
 * Runs the fs functions against real files and checks that the engine's GBK text and the disk's
 * UTF-8 names meet correctly. A path passed as a plain string is engine text, usually made with
 * fromNative, while a NativePath carries the disk's own bytes; TempDir and the system calls work
 * on the native side. A typical test sets files up from one side and inspects them from the other,
 * so a mistake in the conversion can't cancel itself out. Tests that touch files have a folder of
 * their own, and the one that changes HOME puts it back.
 */
#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/late_fifo.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace vesk {
namespace {

// Sets or unsets HOME for its lifetime.
class HomeVariable {
public:
    // A null value unsets HOME and an empty one sets it to nothing, which are two different cases
    // for the code under test. The old value is copied before the change because setenv may
    // invalidate the pointer getenv returned.
    explicit HomeVariable(const char* value) {
        if (const char* old = std::getenv("HOME")) old_ = old;
        if (value) ::setenv("HOME", value, 1);
        else ::unsetenv("HOME");
    }
    // Puts back the exact earlier state, including "not set at all", so later tests see the
    // environment they started with.
    ~HomeVariable() {
        if (old_) ::setenv("HOME", old_->c_str(), 1);
        else ::unsetenv("HOME");
    }

private:
    // Empty when HOME was not set at construction, which differs from HOME set to an empty string.
    std::optional<std::string> old_;
};

TEST(FileSystemLinux, ChineseNamesRoundTripThroughNativeUtf8) {
    test::TempDir dir;
    const std::string gbkDir = fs::fromNative(dir.path());
    const std::string path = fs::joinPath(gbkDir, "文章.txt");
    ASSERT_TRUE(fs::writeFile(path, "body"));
    // Looked up under its UTF-8 name: had the GBK bytes gone to disk as they are, reading back
    // through the same engine path would still succeed and only this line would fail.
    EXPECT_EQ(dir.read(GbkToUtf8("文章.txt")), "body");
    std::string bytes;
    ASSERT_TRUE(fs::readFile(path, bytes));
    EXPECT_EQ(bytes, "body");
    EXPECT_EQ(fs::fileName(path), "文章.txt");
    EXPECT_EQ(fs::parentPath(path), gbkDir);
}

TEST(FileSystemLinux, ListsFilesOnly) {
    test::TempDir dir;
    dir.write("a.txt", "1");
    // Puts a folder beside the files; neither the folder nor the file inside it may be listed.
    dir.write("sub/b.txt", "2");
    // Spelled in bytes because a plain literal in this source is GBK, while the name on disk has
    // to be UTF-8.
    dir.write("\xE4\xB8\xAD.txt", "3");  // 中.txt on disk
    std::vector<std::string> names = fs::listFiles(fs::fromNative(dir.path()));
    // The order of a folder's entries is not defined. Strings compare as unsigned bytes, so 中 (D6
    // D0 in GBK) sorts after "a".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "中.txt"}));
    // A folder that does not exist gives an empty list, so the result alone does not tell it from
    // an empty folder.
    EXPECT_TRUE(fs::listFiles(fs::fromNative(dir.file("missing"))).empty());
}

TEST(FileSystemLinux, AtomicWriteReplacesWholeFileAndCanBeOwnerOnly) {
    test::TempDir dir;
    const std::string path = dir.file("c.ini");
    // Longer than the content that follows, so a write over the old bytes without cutting the file
    // would leave a tail behind "new".
    ASSERT_TRUE(fs::writeFileAtomic(path, "old content, long"));
    ASSERT_TRUE(fs::writeFileAtomic(path, "new", true));
    EXPECT_EQ(dir.read("c.ini"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: owner read and
    // write, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The missing parent folders are not created on the way; the write fails.
    EXPECT_FALSE(fs::writeFileAtomic(dir.file("no/such/dir/x"), "y"));
}

TEST(FileSystemLinux, AppendRemoveAndCreateDirectories) {
    test::TempDir dir;
    // Two levels that are both missing, so the outer folder has to be made before the inner one.
    const std::string folder = fs::joinPath(fs::fromNative(dir.path()), "日志/子");
    ASSERT_TRUE(fs::createDirectories(folder));
    EXPECT_TRUE(fs::isDirectory(folder));
    const std::string file = fs::joinPath(folder, "x.txt");
    // The first append has to create the file, the second has to keep what is there.
    ASSERT_TRUE(fs::appendFile(file, "a"));
    ASSERT_TRUE(fs::appendFile(file, "b"));
    std::string bytes;
    ASSERT_TRUE(fs::readFile(file, bytes));
    EXPECT_EQ(bytes, "ab");
    EXPECT_TRUE(fs::removeFile(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::readFile(file, bytes));
}

// Names as a Windows archive leaves them (GBK bytes) or with a byte of no charset at all
// reach their own file, beside the UTF-8 spelling of the same text.
TEST(FileSystemLinux, NamesThatAreNotUtf8KeepTheirBytes) {
    test::TempDir dir;
    const std::string gbkName = "春天.txt";  // GBK bytes in this source
    const std::string utf8Name = GbkToUtf8(gbkName);
    // The byte FF is valid in UTF-8 nowhere and starts no GBK character, so no conversion could
    // bring this name back once it was lost.
    const std::string strayName = "a\xFF.txt";
    dir.write(gbkName, "gbk");
    dir.write(utf8Name, "utf8");
    dir.write(strayName, "stray");
    const fs::NativePath folder{dir.path()};
    std::map<std::string, std::string> bodies;
    // The names stay native bytes from the listing to the read. Taken through engine text, the GBK
    // and the UTF-8 spelling would become the same string and one file would hide the other.
    for (const fs::FolderEntry& e : fs::listFolder(folder)) {
        std::string bytes;
        ASSERT_TRUE(fs::readFile(fs::joinPath(folder, e.name), bytes));
        bodies[e.name] = bytes;
    }
    // Each name is compared with its own content, so a read that reached the other spelling's file
    // shows up as a swapped body.
    EXPECT_EQ(bodies, (std::map<std::string, std::string>{{gbkName, "gbk"}, {utf8Name, "utf8"}, {strayName, "stray"}}));
    // Shown as UTF-8 when it is UTF-8, else as GBK; a byte of neither shows as "?".
    EXPECT_EQ(fs::fromNative(utf8Name), "春天.txt");
    EXPECT_EQ(fs::fromNative(gbkName), "春天.txt");
    EXPECT_EQ(fs::fromNative(strayName), "a?.txt");
    ASSERT_TRUE(fs::removeFile(fs::joinPath(folder, gbkName)));
    EXPECT_FALSE(fs::isRegularFile(fs::joinPath(folder, gbkName)));
    // Removing the GBK spelling must not reach its UTF-8 twin.
    EXPECT_EQ(dir.read(utf8Name), "utf8");
}

TEST(FileSystemLinux, IdentitySeesThroughLinksAndOtherSpellings) {
    test::TempDir dir;
    dir.write("c.ini", "secret");
    dir.write("sub/other.ini", "x");
    ASSERT_EQ(::symlink(dir.file("c.ini").c_str(), dir.file("sub/link.ini").c_str()), 0);
    ASSERT_EQ(::link(dir.file("c.ini").c_str(), dir.file("sub/hard.ini").c_str()), 0);
    const auto id = fs::identityOf({dir.file("c.ini")});
    ASSERT_TRUE(id.has_value());
    // The first two spellings could be settled by tidying the path text, the symbolic link by
    // following it, but the hard link only by asking the file system which file it is.
    for (const std::string& spelling : {dir.path() + "/./c.ini", dir.path() + "/sub/../c.ini", dir.file("sub/link.ini"),
                                        dir.file("sub/hard.ini")})
        EXPECT_EQ(fs::identityOf({spelling}), id) << spelling;
    EXPECT_NE(fs::identityOf({dir.file("sub/other.ini")}), id);
    EXPECT_FALSE(fs::identityOf({dir.file("missing.ini")}).has_value());
    // Only the symbolic link is compared here: a hard link is a full name of its own and leads to
    // no other path.
    EXPECT_EQ(fs::resolvedPath({dir.file("sub/link.ini")}), fs::resolvedPath({dir.file("c.ini")}));

    std::map<std::string, std::pair<bool, bool>> seen;  // name -> (a link, the same file)
    // For a symbolic link the listing gives the identity of the file it leads to, and the link
    // flag is what tells it apart. A hard link matches the identity without being flagged.
    for (const fs::FolderEntry& e : fs::listFolder({dir.file("sub")})) seen[e.name] = {e.link, e.identity == *id};
    EXPECT_EQ(seen, (std::map<std::string, std::pair<bool, bool>>{
                        {"hard.ini", {false, true}}, {"link.ini", {true, true}}, {"other.ini", {false, false}}}));
}

TEST(FileSystemLinux, HomeDirectoryFromHomeOrTheAccount) {
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    // Copied at once, since getpwuid returns static storage that a later lookup may overwrite.
    const std::string accountHome = fs::fromNative(account->pw_dir);
    struct Case {
        const char* name;
        const char* home;  // nullptr: unset
        std::string expected;
    };
    const Case cases[] = {
        // The variable holds native UTF-8; the engine's text is GBK.
        {"HOME as set, Chinese included", reinterpret_cast<const char*>(u8"/srv/操作员"), "/srv/操作员"},
        {"unset: the account's", nullptr, accountHome},
        {"empty: the account's", "", accountHome},
        {"not a full path: the account's", "relative/home", accountHome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop, so each case starts from the original HOME.
        HomeVariable home(c.home);
        EXPECT_EQ(fs::homeDirectory(), c.expected);
    }
}

// Whatever stands at the path, a bounded read returns at once, and only a regular file
// within the limit gives bytes: a FIFO would block the reader until a writer comes, a
// link to /dev/zero would never end, a sparse file of gigabytes would take them.
TEST(FileSystemLinux, BoundedReadsTakeOnlyRegularFilesWithinTheirLimit) {
    test::TempDir dir;
    struct Case {
        const char* name;
        // Puts at the path whatever the case is about; the "Missing" case puts nothing there.
        std::function<void(const std::string& path)> make;
        std::uint64_t limit;
        fs::ReadStatus status;
        std::string bytes;
        std::uint64_t size;  // for TooLarge
    };
    // The inner lambda holds its own copy of the bytes because it runs long after this call has
    // returned.
    const auto content = [](std::string bytes) {
        return [bytes](const std::string& path) { ASSERT_TRUE(fs::writeFile(fs::fromNative(path), bytes)); };
    };
    const auto sparse = [](std::uint64_t size) {
        return [size](const std::string& path) { ASSERT_TRUE(test::makeSparseFile(path, size)); };
    };
    const std::uint64_t mb = 1 << 20;
    const Case cases[] = {
        {"AtTheLimit", content("abc"), 3, fs::ReadStatus::Read, "abc", 0},
        {"EmptyFile", content(""), 3, fs::ReadStatus::Read, "", 0},
        {"OneByteOver", content("abcd"), 3, fs::ReadStatus::TooLarge, "", 4},
        {"SparseTwoGigabytes", sparse(std::uint64_t{2} << 30), 8 * mb, fs::ReadStatus::TooLarge, "", std::uint64_t{2} << 30},
        {"Missing", [](const std::string&) {}, mb, fs::ReadStatus::Missing, "", 0},
        {"Folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, mb, fs::ReadStatus::NotRegular, "", 0},
        {"LinkToDevZero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, mb,
         fs::ReadStatus::NotRegular, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        c.make(path);
        // Filled beforehand so that a refused read which left the caller's old bytes in place
        // would be noticed.
        std::string bytes = "stale";
        const fs::FileRead read = fs::readFileUpTo(fs::NativePath{path}, bytes, c.limit);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(bytes, c.bytes);
        if (c.status == fs::ReadStatus::TooLarge) {
            EXPECT_EQ(read.size, c.size);
        }
        EXPECT_EQ(read.limit, c.limit);
    }

    // A FIFO: the unbounded read refuses it too, and neither waits for its writer.
    const test::LateFifo fifo(dir.file("fifo"));
    ASSERT_TRUE(fifo.made());
    const auto started = std::chrono::steady_clock::now();
    std::string bytes;
    EXPECT_EQ(fs::readFileUpTo(fs::NativePath{fifo.path()}, bytes, mb).status, fs::ReadStatus::NotRegular);
    EXPECT_FALSE(fs::readFile(fs::NativePath{fifo.path()}, bytes));
    // The one second covers both reads together.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST(FileSystemLinux, ReadFailuresAndSizesAreToldPlainly) {
    struct Case {
        // Filled in the order status, error number, size, limit; fields left out are zero.
        fs::FileRead read;
        const char* text;
    };
    const std::uint64_t mb = 1 << 20;
    // Sizes are rounded up to one decimal: 8 MB and one byte reads as 8.1 MB, so a refused file
    // never appears to be exactly at its limit. 1536 bytes come out as 1.5 KB, and whole values
    // drop the decimal.
    const Case cases[] = {
        {{fs::ReadStatus::TooLarge, 0, 300 * mb, 8 * mb}, "文件过大：300 MB，上限 8 MB"},
        {{fs::ReadStatus::TooLarge, 0, 8 * mb + 1, 8 * mb}, "文件过大：8.1 MB，上限 8 MB"},
        {{fs::ReadStatus::TooLarge, 0, 1536, 1024}, "文件过大：1.5 KB，上限 1 KB"},
        {{fs::ReadStatus::TooLarge, 0, 4, 3}, "文件过大：4 字节，上限 3 字节"},
        {{fs::ReadStatus::NotRegular}, "不是普通文件"},
        {{fs::ReadStatus::Missing, ENOENT}, "文件或文件夹不存在"},
        {{fs::ReadStatus::Failed, EACCES}, "没有权限"},
        {{fs::ReadStatus::Read}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fs::readFailureText(c.read), c.text);
}

// Files replaced together are replaced all or not at all.
TEST(FileSystemLinux, StagedFilesGoInPlaceTogetherOrNotAtAll) {
    test::TempDir dir;
    dir.write("a", "old a");
    dir.write("b", "old b");
    {
        // The inner scope matters: it is the destructor that discards what was staged without a
        // commit.
        fs::StagedFiles staged;
        ASSERT_TRUE(staged.stage(fs::fromNative(dir.file("a")), "new a"));
        EXPECT_FALSE(staged.stage(fs::fromNative(dir.file("no/folder/c")), "new c"));
        // Carries the error number of the stage that failed, here for a folder that does not
        // exist.
        EXPECT_EQ(staged.error(), ENOENT);
        // Given up: the one staged goes, leaving nothing behind.
    }
    EXPECT_EQ(dir.read("a"), "old a");
    std::vector<std::string> names = fs::listFiles(fs::fromNative(dir.path()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));

    fs::StagedFiles staged;
    // Staging only prepares the new content; the order is stage for every file, then flush, then
    // commit.
    ASSERT_TRUE(staged.stage(fs::fromNative(dir.file("a")), "new a"));
    ASSERT_TRUE(staged.stage(fs::fromNative(dir.file("b")), "new b"));
    EXPECT_EQ(dir.read("a"), "old a") << "nothing changes before the commit";
    ASSERT_TRUE(staged.flush());
    ASSERT_TRUE(staged.commit());
    EXPECT_EQ(dir.read("a"), "new a");
    EXPECT_EQ(dir.read("b"), "new b");
    names = fs::listFiles(fs::fromNative(dir.path()));
    // Two names mean that no temporary outlived the commit.
    EXPECT_EQ(names.size(), 2u);
}

} // namespace
} // namespace vesk
