#include <gtest/gtest.h>

#include <link.h>

#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <vector>

#include "TestClips.h"
#include "avstage/Avstage.h"
#include "avstage/AvstageTest.h"
#include "callrecorder/CallRecorder.h"

namespace {

// The files of the libraries this process has loaded whose names hold part.
std::vector<std::string> LoadedLibraries(const std::string &part)
{
    struct Search
    {
        const std::string &part;
        std::vector<std::string> found;
    } search{part, {}};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto &search = *static_cast<Search *>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, search.part.c_str()))
                search.found.push_back(info->dlpi_name);
            return 0;
        },
        &search);
    return search.found;
}

} // namespace

TEST(AvstageTest, InitAndUninit)
{
    AvstageTest::Reset();
    CallRecorder::Clear();
    EXPECT_EQ(UninitAvstage(), 0); // not started
    EXPECT_NE(InitAvstage(), 0);
    EXPECT_TRUE(AvstageTest::IsStarted());
    EXPECT_NE(UninitAvstage(), 0);
    EXPECT_FALSE(AvstageTest::IsStarted());

    AvstageTest::InjectFailure("InitAvstage");
    EXPECT_EQ(InitAvstage(), 0);
    EXPECT_FALSE(AvstageTest::IsStarted());

    EXPECT_EQ(CallRecorder::Texts("Avstage"), (std::vector<std::string>{
                                                  "Avstage UninitAvstage()",
                                                  "Avstage InitAvstage()",
                                                  "Avstage UninitAvstage()",
                                                  "Avstage InitAvstage()",
                                              }));
    AvstageTest::Reset();
}

// libmpv, and the two hundred media libraries it brings, are loaded when a
// clip is first opened or recorded, not with this library: a process that
// plays nothing (every start of the program) does without them. This test
// program opens no clip before this test.
TEST(AvstageTest, TheMediaLibraryComesWithTheFirstClipNotWithTheLibrary)
{
    EXPECT_EQ(LoadedLibraries("libmpv"), std::vector<std::string>{});
    EXPECT_EQ(LoadedLibraries("libavcodec"), std::vector<std::string>{});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TestClips::ClipSpec spec;
    spec.seconds = 1;
    spec.sound = false;
    ASSERT_TRUE(TestClips::MakeClip(dir.filePath("clip.mp4").toStdString(), spec));
    EXPECT_EQ(LoadedLibraries("libmpv").size(), 1u);
}
