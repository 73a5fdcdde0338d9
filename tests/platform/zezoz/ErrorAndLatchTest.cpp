/*
 * Checks that the last error is kept per thread and that a CInterrupted latch remembers a wakeup,
 * so a waiter is released whether Wakeup comes before or after its Wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "zezoz/Error.h"
#include "zezoz/Interrupted.h"

using namespace Zezoz;

TEST(LastError, StaysWithTheThreadThatSetIt)
{
    Error::SetLastError(ErrorCode{0, 211});
    ErrorCode seenByOther{-1, -1}, otherAfterSet{-1, -1};
    std::thread other([&] {
        seenByOther = Error::GetLastError();
        Error::SetLastError(1, 7);
        otherAfterSet = Error::GetLastError();
    });
    other.join();
    // A thread that has set nothing reads {0, 0}, not the 211 of the main thread.
    EXPECT_EQ(seenByOther, (ErrorCode{0, 0}));
    EXPECT_EQ(otherAfterSet, (ErrorCode{1, 7}));
    EXPECT_EQ(Error::GetLastError(), (ErrorCode{0, 211}));
}

TEST(Interrupted, WakeupBeforeTheWaitIsNotLost)
{
    CInterrupted latch;
    EXPECT_FALSE(latch.IsWokenUp());
    latch.Wakeup();
    latch.Wait();
    // A zero timeout only polls; true shows that the Wait above did not use up the wakeup.
    EXPECT_TRUE(latch.Wait(std::chrono::milliseconds(0)));
}

TEST(Interrupted, WakeupFromAnotherThreadReleasesTheWaiter)
{
    CInterrupted latch;
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        latch.Wait();
        woken = true;
    });
    latch.Wakeup();
    waiter.join();
    EXPECT_TRUE(woken);
}

TEST(Interrupted, TimedWaitWithoutWakeupGivesUp)
{
    CInterrupted latch;
    EXPECT_FALSE(latch.Wait(std::chrono::milliseconds(5)));
}
