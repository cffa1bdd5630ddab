// Windows' side of the file access: UTF-16 names, both separators, the replace and the
// lock as Windows does them.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/locked_file.h"
#include "platform/windows_text.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace vesk {
namespace {

// A file made through Windows' own UTF-16 call, as an unpacked archive leaves it.
void createWide(const std::wstring& path, const std::string& bytes) {
    // Opened with share mode 0, so nobody else can open the file until the handle is closed.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    // Has to happen before the test goes on, or its own reads would meet a sharing violation.
    CloseHandle(h);
}

TEST(FileSystemWindows, Utf16NamesAreListedReadAndDeleted) {
    test::TempDir dir;
    const std::string folder = fs::fromNative(dir.path());
    // GBK text, a character beyond the BMP and one GBK lacks but GB18030 holds.
    const std::wstring names[] = {L"\u6587\u7AE0.txt", L"\U0001F600 \u6587.txt", L"\u00E9\u20AC.txt"};
    // The test folder's path is UTF-8 and is widened first, so the engine's name conversion plays
    // no part in making the files.
    for (const std::wstring& name : names) createWide(windows::widen(dir.path()) + L"\\" + name, "body");

    std::vector<std::string> listed = fs::listFiles(folder);
    std::sort(listed.begin(), listed.end());
    // Together with finding each name below, the equal count proves that nothing else was listed.
    ASSERT_EQ(listed.size(), std::size(names));
    for (const std::wstring& name : names) {
        // Goes from UTF-16 by way of UTF-8 to engine text, the spelling the listing is expected to
        // give.
        const std::string engineName = Utf8ToGbk(windows::narrow(name));
        // The trace is turned into UTF-8 for the test output, since engine text is GBK.
        SCOPED_TRACE(GbkToUtf8(engineName));
        ASSERT_NE(std::find(listed.begin(), listed.end(), engineName), listed.end());
        const std::string path = fs::joinPath(folder, engineName);
        std::string bytes;
        EXPECT_TRUE(fs::readFile(path, bytes));
        EXPECT_EQ(bytes, "body");
        // The list was taken before the loop, so deleting a file here does not disturb the search
        // for the next one.
        EXPECT_TRUE(fs::removeFile(path));
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(FileSystemWindows, BothSeparatorsAndNoBackslashInsideAGbkCharacter) {
    // 誠 is D5 5C: its second byte is a backslash that separates nothing.
    struct Case {
        const char* path;
        const char* name;
        const char* parent;
    };
    // Splitting at every 5C byte would cut 誠.txt in two and give ".txt" as its name. The parent of
    // D:\a.txt keeps its backslash, because "D:" alone means the current folder of that drive. A
    // name with no separator has an empty parent.
    const Case cases[] = {
        {"C:\\文章\\誠.txt", "誠.txt", "C:\\文章"},
        {"C:/文章/誠", "誠", "C:/文章"},
        {"D:\\誠\\a.txt", "a.txt", "D:\\誠"},
        {"D:\\a.txt", "a.txt", "D:\\"},
        {"誠", "誠", ""},
        {"\\\\server\\share\\a.txt", "a.txt", "\\\\server\\share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GbkToUtf8(c.path));
        EXPECT_EQ(fs::fileName(c.path), c.name);
        EXPECT_EQ(fs::parentPath(c.path), c.parent);
    }
    // The path's last byte is 5C but belongs to 誠, so a separator is still added.
    EXPECT_EQ(fs::joinPath("C:\\誠", "a.txt"), "C:\\誠/a.txt");
    // This backslash is a real separator, and no second one follows it.
    EXPECT_EQ(fs::joinPath("C:\\文章\\", "a.txt"), "C:\\文章\\a.txt");
}

TEST(FileSystemWindows, FailuresSayWhatLinuxWouldSay) {
    test::TempDir dir;
    const std::string folder = fs::fromNative(dir.path());
    const std::string file = fs::joinPath(folder, "文件");
    ASSERT_TRUE(fs::writeFile(file, "x"));

    // Cleared before every call, so that a value left by an earlier failure cannot satisfy the
    // check.
    errno = 0;
    // A folder is asked for below a regular file, which has to be told apart from a path that is
    // merely missing.
    EXPECT_FALSE(fs::createDirectories(fs::joinPath(file, "日志")));
    EXPECT_EQ(errno, ENOTDIR);
    const std::string sub = fs::joinPath(folder, "目录");
    ASSERT_TRUE(fs::createDirectories(fs::joinPath(sub, "深/更深")));
    errno = 0;
    // The folder is refused as a folder, whether or not it is empty.
    EXPECT_FALSE(fs::removeFile(sub));
    EXPECT_EQ(errno, EISDIR);
    errno = 0;
    // Creating a new file never opens one that is already there; the result is -1 in place of a
    // descriptor.
    EXPECT_EQ(fs::createNewFile(file), -1);
    EXPECT_EQ(errno, EEXIST);
    errno = 0;
    std::string bytes;
    EXPECT_FALSE(fs::readFile(fs::joinPath(folder, "没有"), bytes));
    EXPECT_EQ(errno, ENOENT);
}

TEST(FileSystemWindows, NewFileAndAtomicReplaceLeaveNothingBeside) {
    test::TempDir dir;
    const std::string folder = fs::fromNative(dir.path());
    const std::string log = fs::joinPath(folder, "日志.txt");
    const int fd = fs::createNewFile(log);
    ASSERT_GE(fd, 0);
    // The text already ends in CR LF. A descriptor in text mode would write another CR before the
    // LF, which the read further down would show.
    EXPECT_TRUE(fs::writeAll(fd, "一行\r\n"));
    EXPECT_TRUE(fs::syncFile(fd));
    EXPECT_TRUE(fs::closeFile(fd));

    const std::string config = fs::joinPath(folder, "配置.ini");
    ASSERT_TRUE(fs::writeFileAtomic(config, "old"));
    // The second write meets an existing file, which a plain rename on Windows would refuse to
    // replace.
    ASSERT_TRUE(fs::writeFileAtomic(config, "new"));
    std::string bytes;
    ASSERT_TRUE(fs::readFile(log, bytes));
    EXPECT_EQ(bytes, "一行\r\n");
    ASSERT_TRUE(fs::readFile(config, bytes));
    EXPECT_EQ(bytes, "new");
    // Only the two files asked for may be there, with no temporary beside them. 配 starts with C5
    // and 日 with C8, hence the order.
    std::vector<std::string> names = fs::listFiles(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"配置.ini", "日志.txt"}));  // in GBK byte order
}

TEST(FileSystemWindows, IdentityIsTheFileWhateverTheSpelling) {
    test::TempDir dir;
    const std::string folder = fs::fromNative(dir.path());
    const std::string a = fs::joinPath(folder, "甲.txt");
    ASSERT_TRUE(fs::writeFile(a, "x"));
    // Has the same content as the first file, so equal bytes cannot pass for the same file.
    ASSERT_TRUE(fs::writeFile(fs::joinPath(folder, "乙.txt"), "x"));
    const std::wstring wideA = windows::widen(fs::toNative(a));
    // The third name is a hard link to the first file, made through Windows itself.
    ASSERT_TRUE(CreateHardLinkW(windows::widen(fs::toNative(fs::joinPath(folder, "丙.txt"))).c_str(), wideA.c_str(), nullptr));

    std::string backslashed = fs::toNative(a);
    // Done on the UTF-8 form, where 5C is never part of a longer character. In GBK text this kind
    // of byte work could not tell a separator from the end of 誠.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const auto id = fs::identityOf(fs::NativePath{fs::toNative(a)});
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(fs::identityOf(fs::NativePath{backslashed}), id);
    EXPECT_EQ(fs::identityOf(fs::nativePath(fs::joinPath(folder, "丙.txt"))), id);
    EXPECT_NE(fs::identityOf(fs::nativePath(fs::joinPath(folder, "乙.txt"))), id);
    EXPECT_FALSE(fs::identityOf(fs::nativePath(fs::joinPath(folder, "丁.txt"))).has_value());
}

TEST(FileSystemWindows, HomeIsTheProfileFolder) {
    const std::string home = fs::homeDirectory();
    ASSERT_FALSE(home.empty());
    EXPECT_TRUE(fs::isDirectory(home));
    wchar_t profile[MAX_PATH] = {};
    // Zero means the variable is missing.
    ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0u);
    // Compared as native text, so a user name outside ASCII is checked through the conversion as
    // well.
    EXPECT_EQ(fs::toNative(home), windows::narrow(profile));
}

TEST(LockedFileWindows, ASecondHolderIsRefusedWhileTheContentStaysReadable) {
    test::TempDir dir;
    const std::string path = fs::joinPath(fs::fromNative(dir.path()), "Vesk·Tessivane.ini");
    fs::LockedFile first;
    ASSERT_EQ(first.open(path), fs::LockedFile::OpenResult::Opened);
    // The replacement happens while the lock is held, so the next open tests the file that took
    // the old one's place.
    ASSERT_TRUE(first.replace("[基本配置]\r\n"));

    fs::LockedFile second;
    EXPECT_EQ(second.open(path), fs::LockedFile::OpenResult::InUse);  // the lock went with the new file
    std::string bytes;
    // The lock keeps out a second holder, not a plain reader.
    EXPECT_TRUE(fs::readFile(path, bytes));
    EXPECT_EQ(bytes, "[基本配置]\r\n");
    // The holder reads through its own lock, with a limit of 1 MB.
    ASSERT_TRUE(first.read(bytes, 1 << 20).ok());
    EXPECT_EQ(bytes, "[基本配置]\r\n");

    first.close();
    // An object that was told InUse can be asked again once the first holder has closed.
    ASSERT_EQ(second.open(path), fs::LockedFile::OpenResult::Opened);
    ASSERT_TRUE(second.read(bytes, 1 << 20).ok());
    EXPECT_EQ(bytes, "[基本配置]\r\n");
}

TEST(LockedFileWindows, OpeningRemovesOnlyItsOwnCutShortReplacements) {
    test::TempDir dir;
    const std::string folder = fs::fromNative(dir.path());
    const std::string path = fs::joinPath(folder, "c.ini");
    // Of these only the second may go: it has this file's name, the mark and exactly six
    // characters. "short" has five, d.ini is another file, and "keep" lacks the mark.
    for (const char* name : {"c.ini", "c.ini.vesk-save-a1B2c3", "c.ini.vesk-save-short", "d.ini.vesk-save-a1B2c3", "c.ini.keep"})
        ASSERT_TRUE(fs::writeFile(fs::joinPath(folder, name), "x"));
    fs::LockedFile file;
    ASSERT_EQ(file.open(path), fs::LockedFile::OpenResult::Opened);
    std::vector<std::string> names = fs::listFiles(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"c.ini", "c.ini.keep", "c.ini.vesk-save-short", "d.ini.vesk-save-a1B2c3"}));
}

} // namespace
} // namespace vesk
