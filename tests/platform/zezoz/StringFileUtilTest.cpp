/*
 * Tests for text replacement and clean-up, the program folder and the deletion of folder trees.
 * The string tests work at the edges of a buffer or a length limit, where a replacement must
 * either fit whole or leave the text alone. The file tests build real trees under a temporary
 * folder that removes itself, with symbolic links pointing out of the tree to be deleted.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "zezoz/FileUtil.h"
#include "zezoz/StringUtil.h"

using namespace Zezoz;

TEST(StringUtil, EraseInvalidCharDropsControlAndReservedCharacters)
{
    // The third input needs its explicit length of 15, since it holds a NUL that would otherwise
    // end it after "nul". Tab, newline, NUL and DEL are dropped, while the UTF-8 bytes above 0x7f
    // in the fourth input stay.
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"Camera 01", "Camera 01"},
        {"a\\b/c:d*e?f\"g<h>i|j", "abcdefghij"},
        {std::string("tab\there\nnul\0x\x7f", 15), "tabherenulx"},
        {"Kamera \xc3\xbc \xe7\x9b\xae", "Kamera \xc3\xbc \xe7\x9b\xae"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringUtil::StringEraseInvalidChar(c.in), c.out) << c.in;
}

TEST(StringUtil, ReplaceInCStringWithinCapacity)
{
    // Ten characters grow to twelve, which with the terminator take 13 of the 16 bytes.
    char buf[16] = "it's Bob's";
    EXPECT_TRUE(StringUtil::StringReplace(buf, sizeof buf, "'", "''"));
    EXPECT_STREQ(buf, "it''s Bob''s");

    char exact[8] = "a'b'c"; // result "a''b''c" needs 8 bytes
    EXPECT_TRUE(StringUtil::StringReplace(exact, sizeof exact, "'", "''"));
    EXPECT_STREQ(exact, "a''b''c");

    char tight[8] = "a'b'c'"; // result needs 10 bytes: left as it was
    EXPECT_FALSE(StringUtil::StringReplace(tight, sizeof tight, "'", "''"));
    EXPECT_STREQ(tight, "a'b'c'");

    char longer[16] = "abcabc";
    EXPECT_TRUE(StringUtil::StringReplace(longer, sizeof longer, "abc", "x"));
    EXPECT_STREQ(longer, "xx");
    EXPECT_TRUE(StringUtil::StringReplace(longer, sizeof longer, "", "y"));
    EXPECT_STREQ(longer, "xx");

    // No terminator lies within the given size, so the call must refuse without reading past the
    // array.
    char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_FALSE(StringUtil::StringReplace(unterminated, sizeof unterminated, "a", "b"));
    EXPECT_EQ(unterminated[0], 'a');
}

TEST(StringUtil, ReplaceInStdStringCutsToTheLimitFirst)
{
    // The quote is character 71. The text is cut to 64 before the search, so nothing is left to
    // replace and the count is 0.
    std::string name = std::string(70, 'n') + "'";
    EXPECT_EQ(StringUtil::StringReplace(name, "'", "''", 64), 0u);
    EXPECT_EQ(name, std::string(64, 'n'));

    std::string quoted = "O'Neil's view";
    EXPECT_EQ(StringUtil::StringReplace(quoted, "'", "''", 64), 2u);
    EXPECT_EQ(quoted, "O''Neil''s view");

    // Inserted text is not searched again: three matches give six letters. Otherwise the
    // replacement would feed itself without end.
    std::string grows = "aaa";
    EXPECT_EQ(StringUtil::StringReplace(grows, "a", "aa", 260), 3u);
    EXPECT_EQ(grows, "aaaaaa");
}

namespace {
// A folder that lasts as long as the object. If it can't be made, path stays empty and the
// destructor deletes nothing, so tests check path first.
class TempDir
{
public:
    TempDir()
    {
        std::string dir = (std::filesystem::temp_directory_path() / "zezoz-fu-XXXXXX").string();
        // mkdtemp() overwrites the X's in place, so it needs the string's own writable buffer, and
        // path is copied only afterwards.
        if (mkdtemp(&dir[0]) != nullptr)
            path = dir;
    }
    ~TempDir()
    {
        if (!path.empty())
            FileUtil::DeleteDir(path);
    }
    std::string path;
};

void Touch(const std::string &path)
{
    // The unnamed stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path) << "x";
}
bool Exists(const std::string &path)
{
    struct stat st;
    // lstat() looks at a link itself, so a link counts as existing even when its target is gone.
    return lstat(path.c_str(), &st) == 0;
}
} // namespace

TEST(FileUtil, ProgramFolderIsTheExecutablesFolderWithATrailingSlash)
{
    char exe[4096] = {0};
    // readlink() adds no terminator. The zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string expected(exe);
    expected.erase(expected.rfind('/') + 1);
    EXPECT_EQ(FileUtil::GetCurExeDirUtf8(), expected);
    EXPECT_EQ(FileUtil::GetCurExeDir(), expected);

    // The folder set here is state of the whole process, so the test has to end with the real one
    // in place again. The literal is split because the f of "fung" would be read as part of the
    // hex escape before it.
    FileUtil::SetCurExeDirForTest("/tmp/Pr\xc3\xbc" "fung \xe7\x9b\xae");
    EXPECT_EQ(FileUtil::GetCurExeDirUtf8(), "/tmp/Pr\xc3\xbc" "fung \xe7\x9b\xae/");
    FileUtil::InitCurExeDirUtf8("/opt/prog/");
    EXPECT_EQ(FileUtil::GetCurExeDir(), "/opt/prog/");
    FileUtil::SetCurExeDirForTest("");
    EXPECT_EQ(FileUtil::GetCurExeDirUtf8(), expected);
}

TEST(FileUtil, DeleteDirRemovesATreeWithoutFollowingLinks)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    const std::string keep = tmp.path + "/keep", doomed = tmp.path + "/doomed \xc3\xa4";
    ASSERT_EQ(mkdir(keep.c_str(), 0700), 0);
    Touch(keep + "/precious");
    ASSERT_EQ(mkdir(doomed.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((doomed + "/sub").c_str(), 0700), 0);
    Touch(doomed + "/sub/file");
    Touch(doomed + "/file");
    // If the deletion followed this link, it would empty the keep folder and take the file checked
    // at the end.
    ASSERT_EQ(symlink(keep.c_str(), (doomed + "/link-to-keep").c_str()), 0);
    const std::string linkDir = tmp.path + "/link-dir";
    ASSERT_EQ(symlink(keep.c_str(), linkDir.c_str()), 0);

    EXPECT_FALSE(FileUtil::DeleteDir(linkDir)); // a link is not a folder
    EXPECT_FALSE(FileUtil::DeleteDir(keep + "/precious"));
    EXPECT_FALSE(FileUtil::DeleteDir(tmp.path + "/absent"));
    EXPECT_TRUE(FileUtil::DeleteDir(doomed));

    EXPECT_FALSE(Exists(doomed));
    EXPECT_TRUE(Exists(keep + "/precious"));
    EXPECT_TRUE(Exists(linkDir));
}
