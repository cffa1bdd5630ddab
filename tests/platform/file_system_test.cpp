#include "platform/file_system.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"
#include "text/charset.h"

namespace vesk {
namespace {

TEST(FileSystem, ChineseNamesRoundTripThroughNativeUtf8) {
    test::TempDir dir;
    const std::string gbkDir = fs::fromNative(dir.path());
    const std::string path = fs::joinPath(gbkDir, "文章.txt");
    ASSERT_TRUE(fs::writeFile(path, "body"));
    EXPECT_EQ(dir.read(GbkToUtf8("文章.txt")), "body");
    std::string bytes;
    ASSERT_TRUE(fs::readFile(path, bytes));
    EXPECT_EQ(bytes, "body");
    EXPECT_EQ(fs::fileName(path), "文章.txt");
    EXPECT_EQ(fs::parentPath(path), gbkDir);
}

TEST(FileSystem, ListsFilesOnly) {
    test::TempDir dir;
    dir.write("a.txt", "1");
    dir.write("sub/b.txt", "2");
    dir.write("\xE4\xB8\xAD.txt", "3");  // 中.txt on disk
    std::vector<std::string> names = fs::listFiles(fs::fromNative(dir.path()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "中.txt"}));
    EXPECT_TRUE(fs::listFiles(fs::fromNative(dir.file("missing"))).empty());
}

TEST(FileSystem, AtomicWriteReplacesWholeFileAndCanBeOwnerOnly) {
    test::TempDir dir;
    const std::string path = dir.file("c.ini");
    ASSERT_TRUE(fs::writeFileAtomic(path, "old content, long"));
    ASSERT_TRUE(fs::writeFileAtomic(path, "new", true));
    EXPECT_EQ(dir.read("c.ini"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::writeFileAtomic(dir.file("no/such/dir/x"), "y"));
}

TEST(FileSystem, AppendRemoveAndCreateDirectories) {
    test::TempDir dir;
    const std::string folder = fs::joinPath(fs::fromNative(dir.path()), "日志/子");
    ASSERT_TRUE(fs::createDirectories(folder));
    EXPECT_TRUE(fs::isDirectory(folder));
    const std::string file = fs::joinPath(folder, "x.txt");
    ASSERT_TRUE(fs::appendFile(file, "a"));
    ASSERT_TRUE(fs::appendFile(file, "b"));
    std::string bytes;
    ASSERT_TRUE(fs::readFile(file, bytes));
    EXPECT_EQ(bytes, "ab");
    EXPECT_TRUE(fs::removeFile(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::readFile(file, bytes));
}

} // namespace
} // namespace vesk
