#pragma once
// A program folder of its own with a "ServerConfg.xml" naming a free port,
// and the server stopped and forgotten after each test.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "PatchService.h"
#include "PatchServiceTest.h"
#include "QtWait.h"
#include "callrecorder/CallRecorder.h"
#include "zezoz/FileUtil.h"

namespace patch_test {

using talvix::test::FreePort;

class PatchServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Zezoz::FileUtil::SetCurExeDirForTest(m_dir.path().toStdString());
        PatchServiceTest::Reset();
        CallRecorder::Clear();
        port = FreePort();
        WriteConfig("<ServerConfig>\n  <WebSocketPort>" + std::to_string(port) + "</WebSocketPort>\n</ServerConfig>\n");
    }
    void TearDown() override
    {
        PS_Release();
        PatchServiceTest::Reset();
        Zezoz::FileUtil::SetCurExeDirForTest("");
    }
    void WriteConfig(const std::string &text)
    {
        std::ofstream(ConfigPath(), std::ios::binary | std::ios::trunc) << text;
    }
    std::string ConfigPath() const { return m_dir.path().toStdString() + "/ServerConfg.xml"; }
    // Init and start on the configured port.
    bool StartServer() { return PS_Init() == PS_OK && PS_Start() == PS_OK; }

    quint16 port = 0;

private:
    QTemporaryDir m_dir;
};

} // namespace patch_test
