// Picture storage: the whole picture lands in the file or no file is left,
// with the last error and log line of the failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FailingDisk.h"
#include "PictureStorage.h"
#include "zezoz/Error.h"
#include "zezoz/LogCapture.h"

using namespace talvix;
namespace fs = std::filesystem;

namespace {

const char kWithFlag[] =
    "bool talvix::CPictureStorage::WritePicture(unsigned char *, unsigned int, "
    "const char *, const char *, bool)";
const char kWithoutFlag[] = "bool talvix::CPictureStorage::WritePicture(unsigned char *, "
                            "unsigned int, const char *, const char *)";

class PictureStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pictureXXXXXX").string();
        ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
        m_root = tmpl;
        m_capture = Zezoz::CCaptureAppender::Attach();
        Zezoz::Error::SetLastError(0, 0);
        m_data.assign(1000, 0);
        for (size_t i = 0; i < m_data.size(); ++i)
            m_data[i] = static_cast<unsigned char>(i * 7);
    }
    void TearDown() override
    {
        m_capture->Detach();
        fs::remove_all(m_root);
    }
    static std::vector<unsigned char> ReadFile(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<Zezoz::CCapturedLogEvent> Errors()
    {
        std::vector<Zezoz::CCapturedLogEvent> out;
        for (const auto &e : m_capture->Events())
            if (e.level == "ERROR")
                out.push_back(e);
        return out;
    }

    std::string m_root;
    std::vector<unsigned char> m_data;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
    CPictureStorage m_storage;
};

} // namespace

TEST_F(PictureStorageTest, WritesTheWholePictureOverAnOlderLongerFile)
{
    const std::string folder = m_root + "/shots";
    const std::string path = folder + "/a.jpg";
    ASSERT_TRUE(m_storage.WritePicture(m_data.data(), 1000, folder.c_str(), path.c_str(), true));
    EXPECT_EQ(ReadFile(path), m_data);

    // An existing file is emptied first.
    ASSERT_TRUE(m_storage.WritePicture(m_data.data(), 10, folder.c_str(), path.c_str(), false));
    EXPECT_EQ(ReadFile(path), std::vector<unsigned char>(m_data.begin(), m_data.begin() + 10));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, 0}));
}

TEST_F(PictureStorageTest, SecondFormMakesEveryParentNamedInTheFolder)
{
    const std::string folder = m_root + "/a/b/c/";
    const std::string path = folder + "d.jpg";
    ASSERT_TRUE(m_storage.WritePicture(m_data.data(), 1000, folder.c_str(), path.c_str()));
    EXPECT_EQ(ReadFile(path), m_data);

    // Without a trailing separator the last component is not made.
    const std::string bare = m_root + "/x/y";
    EXPECT_FALSE(
        m_storage.WritePicture(m_data.data(), 1000, bare.c_str(), (bare + "/z.jpg").c_str()));
    EXPECT_TRUE(fs::is_directory(m_root + "/x"));
    EXPECT_FALSE(fs::exists(bare));
}

TEST_F(PictureStorageTest, MissingArgumentsAreRefused)
{
    const std::string path = m_root + "/a.jpg";
    struct Case
    {
        unsigned char *data;
        unsigned int size;
        const char *folder;
        const char *path;
        const char *text;
    } cases[] = {
        {m_data.data(), 0, m_root.c_str(), path.c_str(),
         "Filed to VYR_WriteFile, Picture size = 0"},
        {nullptr, 10, m_root.c_str(), path.c_str(), "Filed to VYR_WriteFile, Picture size != 0"},
        {m_data.data(), 10, nullptr, path.c_str(), "Filed to VYR_WriteFile, Picture size != 0"},
        {m_data.data(), 10, m_root.c_str(), nullptr, "Filed to VYR_WriteFile, Picture size != 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        m_capture->Clear();
        Zezoz::Error::SetLastError(0, 0);
        EXPECT_FALSE(m_storage.WritePicture(c.data, c.size, c.folder, c.path, true));
        EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, 3}));
        auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message, c.text);
        EXPECT_EQ(errors[0].file, "logical/Local/PictureStorage");
        EXPECT_EQ(errors[0].function, kWithFlag);

        // The second form refuses quietly.
        m_capture->Clear();
        Zezoz::Error::SetLastError(0, 0);
        EXPECT_FALSE(m_storage.WritePicture(c.data, c.size, c.folder, c.path));
        EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, 0}));
        EXPECT_TRUE(Errors().empty());
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(PictureStorageTest, FileThatCannotBeOpenedSetsTheSystemError)
{
    const std::string folder = m_root + "/missing";
    const std::string path = folder + "/a.jpg";
    EXPECT_FALSE(m_storage.WritePicture(m_data.data(), 10, folder.c_str(), path.c_str(), false));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{6, ENOENT}));
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message,
              "Filed to VYR_WriteFile, vyr error code: " + std::to_string(ENOENT) + ".");
    EXPECT_EQ(errors[0].function, kWithFlag);
}

TEST_F(PictureStorageTest, FailedWriteRemovesTheFile)
{
    // Through a link to a device that refuses every write: the link is what
    // gets removed, the device stays.
    ASSERT_TRUE(fs::exists("/dev/full"));
    const std::string path = m_root + "/full.jpg";
    fs::create_symlink("/dev/full", path);
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        m_capture->Clear();
        if (!fs::is_symlink(fs::symlink_status(path)))
            fs::create_symlink("/dev/full", path);
        const bool written =
            form == 0
                ? m_storage.WritePicture(m_data.data(), 1000, m_root.c_str(), path.c_str(), false)
                : m_storage.WritePicture(m_data.data(), 1000, (m_root + "/").c_str(), path.c_str());
        EXPECT_FALSE(written);
        EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{6, ENOSPC}));
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        EXPECT_TRUE(fs::exists("/dev/full"));
        auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message,
                  "Filed to VYR_WriteFile, vyr error code: " + std::to_string(ENOSPC) + ".");
        EXPECT_EQ(errors[0].function, form == 0 ? kWithFlag : kWithoutFlag);
    }
}

// A picture whose folder cannot be made (a disk turned read-only, a file of
// the user's where a folder should be) is told by that folder and its error,
// not by the file's "No such file or directory": in the failure text, the
// last error and the log line, by either form.
TEST_F(PictureStorageTest, AFileWhoseFolderCannotBeMadeIsToldByTheFolderAndItsError)
{
    // What a write of <folder>/a.jpg by form 0 (the folder itself made) or
    // 1 (each folder named before a separator) tells.
    const auto outcome = [this](int form, const std::string &folder) {
        m_capture->Clear();
        Zezoz::Error::SetLastError(0, 0);
        CPictureStorage storage;
        const std::string path = folder + "/a.jpg";
        const bool written = form == 0
                                 ? storage.WritePicture(m_data.data(), 10, folder.c_str(), path.c_str(), true)
                                 : storage.WritePicture(m_data.data(), 10, (folder + "/").c_str(), path.c_str());
        const Zezoz::ErrorCode error = Zezoz::Error::GetLastError();
        std::string told = (written ? "written" : storage.GetFailure()) + " | " + std::to_string(error.module) + "/" +
                           std::to_string(error.code);
        for (const auto &e : Errors())
            told += " | " + e.message;
        return told;
    };
    // The file's own line as before (its open's code), then the folder's.
    const auto notMade = [](const std::string &folder, int error, int fileError) {
        return "The folder [" + folder + "] could not be made: " + std::strerror(error) + " (errno " +
               std::to_string(error) + ") | 6/" + std::to_string(error) + " | Filed to VYR_WriteFile, vyr error code: " +
               std::to_string(fileError) + ". | Failed to make the folder [" + folder + "], vyr error code: " +
               std::to_string(error) + ".";
    };

    // A file in the way: the folder below it (form 0), or the file's own
    // name as a folder (form 1).
    std::ofstream(m_root + "/in-the-way") << "the user's";
    const std::string below = m_root + "/in-the-way/shots";
    EXPECT_EQ(outcome(0, below), notMade(below, ENOTDIR, ENOTDIR));
    EXPECT_EQ(outcome(1, below), notMade(m_root + "/in-the-way", ENOTDIR, ENOTDIR));
    EXPECT_EQ(outcome(1, m_root + "/fine"), "written | 0/0");

    // A disk turned read-only: the folder it holds stands, the new one
    // cannot be made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const talvix::test::FailingDisk readOnly(TALVIX_READONLY_SHIM);
    EXPECT_EXIT(
        {
            const std::string mount = m_root + "/mount";
            fs::create_directory(mount);
            ::setenv("READONLYSHIM_UNDER", (mount + "/").c_str(), 1);
            const std::string shots = mount + "/shots";
            std::string outcomes = outcome(0, shots) + "\n" + outcome(1, shots);
            const std::string expected = notMade(shots, EROFS, EROFS) + "\n" + notMade(shots, EROFS, EROFS);
            ::unsetenv("READONLYSHIM_UNDER");
            std::fprintf(stderr, "%s\n", outcomes.c_str());
            fs::remove_all(m_root);
            std::_Exit(outcomes == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
