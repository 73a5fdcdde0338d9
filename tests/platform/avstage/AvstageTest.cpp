#include <gtest/gtest.h>

#include "avstage/Avstage.h"
#include "avstage/AvstageTest.h"
#include "callrecorder/CallRecorder.h"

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
