/*
 * Checks that the bridge's load and unload calls return nonzero only when they succeed, and that
 * the loaded flag and stored path follow. State and call log are global, so both are cleared
 * before the first call; the log is compared once at the end.
 */
#include <gtest/gtest.h>

#include "callrecorder/CallRecorder.h"
#include "skyvane/SkyvaneBridge.h"
#include "skyvane/SkyvaneTest.h"

TEST(SkyvaneBridgeTest, LoadAndUnload)
{
    SkyvaneTest::Reset();
    CallRecorder::Clear();
    EXPECT_EQ(NetSkyvaneUnloadLib(), 0); // nothing loaded
    EXPECT_EQ(NetSkyvaneLoadLib(nullptr), 0);
    EXPECT_EQ(NetSkyvaneLoadLib(""), 0);
    EXPECT_FALSE(SkyvaneTest::IsLoaded());
    EXPECT_NE(NetSkyvaneLoadLib("/opt/talvix/"), 0);
    EXPECT_TRUE(SkyvaneTest::IsLoaded());
    EXPECT_EQ(SkyvaneTest::LoadPath(), "/opt/talvix/");
    EXPECT_NE(NetSkyvaneUnloadLib(), 0);
    EXPECT_FALSE(SkyvaneTest::IsLoaded());

    // The injected failure is used up by one call: the same load fails here, then succeeds on the
    // next try.
    SkyvaneTest::InjectFailure("NetSkyvaneLoadLib");
    EXPECT_EQ(NetSkyvaneLoadLib("/opt/talvix/"), 0);
    EXPECT_FALSE(SkyvaneTest::IsLoaded());
    EXPECT_NE(NetSkyvaneLoadLib("/opt/talvix/"), 0);

    // Refused and failed calls are logged too, so all seven appear; null is written bare and the
    // empty string in quotes.
    EXPECT_EQ(CallRecorder::Texts(), (std::vector<std::string>{
                                         "SkyvaneBridge NetSkyvaneUnloadLib()",
                                         "SkyvaneBridge NetSkyvaneLoadLib(null)",
                                         "SkyvaneBridge NetSkyvaneLoadLib(\"\")",
                                         "SkyvaneBridge NetSkyvaneLoadLib(\"/opt/talvix/\")",
                                         "SkyvaneBridge NetSkyvaneUnloadLib()",
                                         "SkyvaneBridge NetSkyvaneLoadLib(\"/opt/talvix/\")",
                                         "SkyvaneBridge NetSkyvaneLoadLib(\"/opt/talvix/\")",
                                     }));
    SkyvaneTest::Reset();
}
