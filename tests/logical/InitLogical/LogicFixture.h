#pragma once
// A program folder of its own holding the "Entity", "Local" and "System"
// databases made from the shipped schemas and a copy of the shipped
// simulated device network; a home folder of its own; the notify and
// device-SDK loops running; every device stand-in reset and the call
// recorder empty; the log captured. The logic layer is stopped and every
// singleton it touched destroyed after each test.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ProgramFolder.h"
#include "zezoz/Error.h"
#include "zezoz/LogCapture.h"

namespace Zezoz {
std::ostream &operator<<(std::ostream &os, const ErrorCode &e);
}

namespace talvix {
namespace test {

class LogicTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the one row of table System with this network performance,
    // the other columns as the shipped defaults would have them.
    void SetNetworkPerformance(int performance);
    // Lets the device-SDK loop run what was posted so far, then the notify
    // loop.
    static void Settle();

    ProgramFolder m_folder;
    std::string m_dir, m_home;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};

} // namespace test
} // namespace talvix
