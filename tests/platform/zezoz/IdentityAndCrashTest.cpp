/*
 * Exercises the identity record file, the GUID, Base64 and hex helpers, and the report left behind
 * by a fatal signal. The file-based tests share a fixture that makes a fresh temporary folder and
 * points the program folder at it, so the record lands there; the crash test sends its reports to
 * such a folder through the log variable. Teardown releases the identity library and clears the
 * folder override before it deletes the folder, so that one test's state does not reach the next.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "zezoz/DumpUtil.h"
#include "zezoz/Encrypt.h"
#include "zezoz/FileUtil.h"
#include "zezoz/GuidUtil.h"
#include "zezoz/IdentifyUtil.h"
#include "zezoz/Log.h"
#include "zezoz/StringUtil.h"

using namespace Zezoz;

namespace {

// Binary mode keeps sizes and bytes exact for the comparisons; a file that cannot be opened reads
// as an empty string.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it is given the string's own writable
        // storage.
        std::string dir = (std::filesystem::temp_directory_path() / "zezoz-id-XXXXXX").string();
        ASSERT_NE(mkdtemp(&dir[0]), nullptr);
        // The trailing slash lets tests append a file name directly.
        m_dir = dir + "/";
        FileUtil::SetCurExeDirForTest(m_dir);
    }
    void TearDown() override
    {
        IdentifyUtil::ReleaseIdentifyLib();
        FileUtil::SetCurExeDirForTest(std::string());
        std::filesystem::remove_all(m_dir);
    }
    std::string m_dir;
};

tagRegCfgInfo SampleRecord()
{
    // Zeroing first gives the unused tail of each text field a known value, which the memcmp of
    // whole records relies on.
    tagRegCfgInfo info {};
    std::strcpy(info.szCipher, "AES");
    std::strcpy(info.szMode, "ECB");
    std::strcpy(info.szDigest, "sha256");
    std::strcpy(info.szKey, "0123456789abcdef");
    std::strcpy(info.szIV, "fedcba9876543210");
    info.nKeyBits = 128;
    return info;
}

} // namespace

using IdentifyUtilTest = TempFolder;

TEST_F(IdentifyUtilTest, NoRecordUntilOneIsWrittenThenPrivateAndReadBack)
{
    EXPECT_EQ(IdentifyUtil::kErrNoIdentifyInfo, IdentifyUtil::InitIdentifyLib());
    tagRegCfgInfo read {};
    EXPECT_EQ(IdentifyUtil::kErrNoIdentifyInfo, IdentifyUtil::ReadIdentifyInfo(&read));
    // An Init that found no record does not count as started, so there is nothing to release.
    EXPECT_EQ(IdentifyUtil::kErrNotStarted, IdentifyUtil::ReleaseIdentifyLib());

    const tagRegCfgInfo info = SampleRecord();
    ASSERT_EQ(IdentifyUtil::kOk, IdentifyUtil::WriteIdenteifyInfo(&info));
    const std::string path = m_dir + IdentifyUtil::kFileName;
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(112, st.st_size);
    // Only the owner may read or write the file, since the record carries a key and an IV.
    EXPECT_EQ(0600u, st.st_mode & 0777);

    EXPECT_EQ(IdentifyUtil::kOk, IdentifyUtil::InitIdentifyLib());
    ASSERT_EQ(IdentifyUtil::kOk, IdentifyUtil::ReadIdentifyInfo(&read));
    EXPECT_EQ(0, std::memcmp(&info, &read, sizeof info));
    EXPECT_EQ(IdentifyUtil::kOk, IdentifyUtil::ReleaseIdentifyLib());
    EXPECT_EQ(IdentifyUtil::kErrInvalidParam, IdentifyUtil::WriteIdenteifyInfo(nullptr));
    EXPECT_EQ(IdentifyUtil::kErrInvalidParam, IdentifyUtil::ReadIdentifyInfo(nullptr));
}

TEST_F(IdentifyUtilTest, AFileThatIsNoRecordCountsAsNoneAndIsKeptAsideOnWrite)
{
    const std::string path = m_dir + IdentifyUtil::kFileName;
    // Each pass overwrites the record with junk and then writes a valid one, which must move the
    // junk aside. The second pass finds ".bad" already taken and gets ".bad.1"; the check after
    // the loop shows that the first copy was not replaced.
    for (const char *kept : {".bad", ".bad.1"}) {
        SCOPED_TRACE(kept);
        std::ofstream(path) << "not a record" << kept;
        EXPECT_EQ(IdentifyUtil::kErrNoIdentifyInfo, IdentifyUtil::InitIdentifyLib());
        const tagRegCfgInfo info = SampleRecord();
        ASSERT_EQ(IdentifyUtil::kOk, IdentifyUtil::WriteIdenteifyInfo(&info));
        EXPECT_EQ(std::string("not a record") + kept, ReadFile(path + kept));
        EXPECT_EQ(112u, ReadFile(path).size());
    }
    EXPECT_EQ("not a record.bad", ReadFile(path + ".bad"));
}

TEST(GuidUtil, RandomVersion4InThirtyTwoHexDigits)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string guid = GuidUtil::CreateGuid();
        ASSERT_EQ(32u, guid.size());
        EXPECT_EQ(std::string::npos, guid.find_first_not_of("0123456789ABCDEF")) << guid;
        EXPECT_EQ('4', guid[12]) << guid;
        EXPECT_NE(std::string::npos, std::string("89AB").find(guid[16])) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(64u, seen.size());
}

TEST(Encrypt, Base64EncodeExPadsLikeTheStandard)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {{"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const auto &c : cases)
        EXPECT_EQ(c.out, Encrypt::Base64EncodeEx(reinterpret_cast<const unsigned char *>(c.in),
                                                 std::strlen(c.in)));
    // Null input gives an empty string even when the length is not zero.
    EXPECT_EQ("", Encrypt::Base64EncodeEx(nullptr, 3));
}

TEST(StringUtil, HexString2ValueReadsPairsAndRefusesBadInput)
{
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(3, StringUtil::HexString2Value("0aFf7C", out, sizeof out));
    EXPECT_EQ(0x0A, out[0]);
    EXPECT_EQ(0xFF, out[1]);
    EXPECT_EQ(0x7C, out[2]);
    // Six digits make three bytes, so the fourth keeps its filler.
    EXPECT_EQ(0xEE, out[3]);
    const unsigned char before[4] = {1, 2, 3, 4};
    // In turn: an odd number of digits, a character that is not hexadecimal, and five bytes for a
    // buffer of four. The buffer must come back unchanged, so a partial decode may not show, as
    // with the valid "0" before the "g".
    for (const char *bad : {"abc", "0g", "0102030405"}) {
        std::memcpy(out, before, sizeof out);
        EXPECT_EQ(-1, StringUtil::HexString2Value(bad, out, sizeof out)) << bad;
        EXPECT_EQ(0, std::memcmp(out, before, sizeof out)) << bad;
    }
    EXPECT_EQ(0, StringUtil::HexString2Value("", out, 0));
}

using DumpUtilTest = TempFolder;

TEST_F(DumpUtilTest, AFatalSignalLeavesAReportWithTheSignalInTheLogFolder)
{
    // Forked, so that the child writes where this test looks.
    ::testing::FLAGS_gtest_death_test_style = "fast";
    // Set before the child is forked, so that the child inherits it.
    setenv(CLog::kLogDirVariable, m_dir.c_str(), 1);
    for (bool withHeap : {false, true}) {
        EXPECT_EXIT(
            {
                DumpUtil::RunCrashHandler();
                DumpUtil::SetDumpParam(withHeap);
                std::raise(SIGSEGV);
            },
            ::testing::KilledBySignal(SIGSEGV), "");
    }
    unsetenv(CLog::kLogDirVariable);
    int reports = 0;
    bool sawMap = false;
    for (const auto &entry : std::filesystem::directory_iterator(m_dir)) {
        const std::string name = entry.path().filename().string();
        // rfind limited to position 0 is a prefix test; other files in the folder are passed over.
        if (name.rfind("crash-", 0) != 0)
            continue;
        ++reports;
        const std::string text = ReadFile(entry.path().string());
        EXPECT_NE(std::string::npos, text.find("Fatal signal 11")) << text;
        EXPECT_NE(std::string::npos, text.find("Backtrace:")) << text;
        // One report with a memory map is enough; the check does not tie it to a particular pass.
        sawMap = sawMap || text.find("Memory map:") != std::string::npos;
    }
    // Two children crashed, and neither report may have replaced the other.
    EXPECT_EQ(2, reports);
    EXPECT_TRUE(sawMap);
}
