/*
 * Calls the exported PS_ functions directly and checks their return codes, the last error, the
 * listening port and the recorded calls. PS_Init reads the configuration from the program folder,
 * PS_Start listens on the port found there, PS_Stop closes it and PS_Release takes the
 * initialisation back. The tests walk through this order and out of it, with good and bad
 * configurations, a taken port and injected results.
 */
#include "PatchServiceFixture.h"

#include <QTcpSocket>

#include "PatchTestClient.h"

using namespace patch_test;

namespace {

using PatchServiceExportsTest = PatchServiceFixture;

// A plain TCP connect without a WebSocket handshake, so it tells only whether something listens on
// the port. A refused connect ends the wait early; otherwise it is bounded by kEventBoundMs.
bool Accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(talvix::test::kEventBoundMs);
}

} // namespace

TEST_F(PatchServiceExportsTest, ListensOnThePortOfTheConfigurationFile)
{
    ASSERT_EQ(PS_Init(), PS_OK);
    ASSERT_EQ(PS_Start(), PS_OK);
    EXPECT_EQ(PatchServiceTest::ListeningPort(), port);
    EXPECT_TRUE(Accepts(port));
    EXPECT_EQ(PS_Stop(), PS_OK);
    // Port 0 stands for not listening.
    EXPECT_EQ(PatchServiceTest::ListeningPort(), 0);
    EXPECT_FALSE(Accepts(port));
    EXPECT_EQ(PS_Release(), PS_OK);
    // The list must match exactly, so the port queries and TCP probes in between leave no record.
    EXPECT_EQ(CallRecorder::Texts("PatchService"),
              (std::vector<std::string>{"PatchService PS_Init()", "PatchService PS_Start()", "PatchService PS_Stop()",
                                        "PatchService PS_Release()"}));
}

TEST_F(PatchServiceExportsTest, ShippedConfigurationNamesTheSettingsDefaultPort)
{
    // Replaces the temporary folder set by the fixture, so that PS_Init reads the file in the
    // source tree. TearDown resets the folder.
    Zezoz::FileUtil::SetCurExeDirForTest(PATCHSERVICE_SOURCE_DIR);
    EXPECT_EQ(PS_Init(), PS_OK);
    EXPECT_EQ(PatchServiceTest::ConfiguredPort(), 15200); // not started: it may be in use here
}

TEST_F(PatchServiceExportsTest, BadConfigurationsFailWithTheirCodesAndNothingListens)
{
    // The port in it is valid, so only the size can be the cause: the padding alone is 70 * 1024 =
    // 71680 bytes, above 65536.
    const std::string big = "<ServerConfig><WebSocketPort>" + std::to_string(port) + "</WebSocketPort><Pad>" +
                            std::string(70 * 1024, 'x') + "</Pad></ServerConfig>";
    // A file that cannot be accepted as a document gives PS_ERR_CONFIG_FILE, and a readable one
    // without a usable port gives PS_ERR_CONFIG_PORT. The DTD case would expand to a good port and
    // is refused all the same. 65536 is one above the highest port, and "80a" must not be read as
    // 80.
    const struct
    {
        const char *what;
        std::string text;
        int code;
    } cases[] = {
        {"not XML", "WebSocketPort=8080", PS_ERR_CONFIG_FILE},
        {"above 64 KiB", big, PS_ERR_CONFIG_FILE},
        {"with a DTD", "<!DOCTYPE c [<!ENTITY p \"8080\">]><c><WebSocketPort>&p;</WebSocketPort></c>",
         PS_ERR_CONFIG_FILE},
        {"no port element", "<ServerConfig><Port>8080</Port></ServerConfig>", PS_ERR_CONFIG_PORT},
        {"another case", "<ServerConfig><websocketport>8080</websocketport></ServerConfig>", PS_ERR_CONFIG_PORT},
        {"not a child of the root", "<c><x><WebSocketPort>8080</WebSocketPort></x></c>", PS_ERR_CONFIG_PORT},
        {"zero", "<c><WebSocketPort>0</WebSocketPort></c>", PS_ERR_CONFIG_PORT},
        {"too high", "<c><WebSocketPort>65536</WebSocketPort></c>", PS_ERR_CONFIG_PORT},
        {"negative", "<c><WebSocketPort>-80</WebSocketPort></c>", PS_ERR_CONFIG_PORT},
        {"not a number", "<c><WebSocketPort>80a</WebSocketPort></c>", PS_ERR_CONFIG_PORT},
        {"empty", "<c><WebSocketPort/></c>", PS_ERR_CONFIG_PORT},
    };
    for (const auto &c : cases) {
        WriteConfig(c.text);
        EXPECT_EQ(PS_Init(), c.code) << c.what;
        // Has to be read before PS_Start, whose own failure replaces the last error.
        EXPECT_EQ(PS_GetLastError(), c.code) << c.what;
        EXPECT_EQ(PS_Start(), PS_ERR_NOT_INITIALISED) << c.what;
        EXPECT_EQ(PatchServiceTest::ListeningPort(), 0) << c.what;
    }
    std::remove(ConfigPath().c_str());
    EXPECT_EQ(PS_Init(), PS_ERR_CONFIG_FILE);
    EXPECT_EQ(PS_Start(), PS_ERR_NOT_INITIALISED);
    EXPECT_EQ(PS_GetLastError(), PS_ERR_NOT_INITIALISED);

    // The first WebSocketPort child counts, blanks around the number allowed.
    WriteConfig("<c>\n <WebSocketPort> " + std::to_string(port) + "\n</WebSocketPort><WebSocketPort>1</WebSocketPort></c>");
    // Starts with no PS_Release after all those failures, so a failed PS_Init leaves nothing that
    // blocks a later one.
    ASSERT_TRUE(StartServer());
    EXPECT_EQ(PatchServiceTest::ListeningPort(), port);
}

TEST_F(PatchServiceExportsTest, TakenPortFailsToStartAndNothingListensForTheServer)
{
    // Holds the configured port, so PS_Init succeeds and the conflict shows only in PS_Start.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, port));
    ASSERT_EQ(PS_Init(), PS_OK);
    EXPECT_EQ(PS_Start(), PS_ERR_LISTEN);
    EXPECT_EQ(PS_GetLastError(), PS_ERR_LISTEN);
    EXPECT_EQ(PatchServiceTest::ListeningPort(), 0);
    holder.close();
    EXPECT_EQ(PS_Start(), PS_OK); // still initialised
}

TEST_F(PatchServiceExportsTest, StopAndReleaseAreSafeAtAnyTimeAndTheServerStartsAgain)
{
    EXPECT_EQ(PS_Stop(), PS_OK);
    EXPECT_EQ(PS_Release(), PS_OK);
    ASSERT_TRUE(StartServer());
    // The refused second start must not disturb the running server; the client connects to it
    // right after.
    EXPECT_EQ(PS_Start(), PS_ERR_ALREADY_RUNNING);
    EXPECT_EQ(PS_GetLastError(), PS_ERR_ALREADY_RUNNING);

    CTestClient client;
    ASSERT_TRUE(client.Open(port));
    EXPECT_TRUE(WaitUntil([] { return PatchServiceTest::ConnectionCount() == 1; }));
    EXPECT_EQ(PS_Stop(), PS_OK);
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(PatchServiceTest::ConnectionCount(), 0);
    EXPECT_EQ(PS_Stop(), PS_OK);
    EXPECT_EQ(PS_Release(), PS_OK);
    EXPECT_EQ(PS_Release(), PS_OK);
    EXPECT_EQ(PS_Start(), PS_ERR_NOT_INITIALISED);

    // Again on the same port.
    ASSERT_TRUE(StartServer());
    CTestClient again;
    ASSERT_TRUE(again.Open(port));
    EXPECT_EQ(again.ExchangeKeys(), std::make_pair(0, 0));
}

TEST_F(PatchServiceExportsTest, InjectedResultsComeBackInTheOrderOfTheCalls)
{
    // Results wait under the name of their function. The 88 is still pending after two PS_Init
    // calls and is used up by the first PS_Start.
    PatchServiceTest::InjectResult("PS_Init", 77);
    PatchServiceTest::InjectResult("PS_Start", 88);
    EXPECT_EQ(PS_Init(), 77);
    EXPECT_EQ(PS_GetLastError(), 77);
    EXPECT_EQ(PS_Init(), PS_OK); // once only
    EXPECT_EQ(PS_Start(), 88);
    EXPECT_EQ(PS_GetLastError(), 88);
    EXPECT_EQ(PatchServiceTest::ListeningPort(), 0);
    EXPECT_EQ(PS_Start(), PS_OK);
    PS_Stop();
    PS_Release();
    // Calls that returned an injected result are recorded like the others, and so is
    // PS_GetLastError.
    EXPECT_EQ(CallRecorder::Texts("PatchService"),
              (std::vector<std::string>{"PatchService PS_Init()", "PatchService PS_GetLastError()",
                                        "PatchService PS_Init()", "PatchService PS_Start()",
                                        "PatchService PS_GetLastError()", "PatchService PS_Start()",
                                        "PatchService PS_Stop()", "PatchService PS_Release()"}));
}
