/*
 * Feeds hostile, damaged, empty and oversized texts to TParseXmlDoc and CUpgradeProtocol and
 * checks how each is refused. Besides the return value, the tests look at side effects: log events
 * from the base fixture's capture, anything written to stderr, and whether a marker file was
 * opened. That file lives in a temporary directory made for each test.
 */
#include "ProtocolTestUtil.h"

#include <sys/inotify.h>

#include <filesystem>
#include <fstream>

#include "Message.h"
#include "ParseXmlHelper.h"
#include "UpgradeProtocol.h"

using namespace fwagent;
using fwagent_test::CStderrCapture;
using fwagent_test::ProtocolTest;

namespace {

// An array rather than a pointer, so that sizeof gives its length plus one for the terminator; the
// size cap test computes its limits from that.
const char kEnvelope[] = "<Message version=\"v1.0\"><Sequence>S</Sequence><Type>RSP</Type><Token/>"
                         "<Command>NOTIFY_DEVICE_ADD</Command><DataRandomKey/><SecuID/>"
                         "<Pack><ResponseStatus><ErrorModule>0</ErrorModule><ErrorCode>7</ErrorCode>"
                         "</ResponseStatus></Pack></Message>";

class XmlInputTest : public ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        std::string dir = (std::filesystem::temp_directory_path() / "fwagent-xml-XXXXXX").string();
        ASSERT_NE(mkdtemp(&dir[0]), nullptr);
        m_dir = dir;
        m_secret = m_dir + "/secret.txt";
        // The temporary stream closes at the end of the statement, so the marker is on disk, and
        // its opening over, before a test starts to watch the file.
        std::ofstream(m_secret) << "SECRET-MARKER";
    }
    void TearDown() override
    {
        // The file goes first, since rmdir removes empty directories only.
        unlink(m_secret.c_str());
        rmdir(m_dir.c_str());
        ProtocolTest::TearDown();
    }
    std::string m_dir;
    std::string m_secret;
};

// Opens and reads of path while it lives.
class CFileWatch
{
public:
    // Non-blocking, so that Touched returns at once when no event is waiting instead of hanging
    // the test.
    explicit CFileWatch(const std::string &path) : m_fd(inotify_init1(IN_NONBLOCK))
    {
        // The path must exist already, as inotify watches an existing file.
        inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~CFileWatch() { close(m_fd); }
    // Reading takes the events out of the queue, so a second call reports only what happened since
    // the first.
    bool Touched() const
    {
        char buffer[4096];
        return read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
};

} // namespace

TEST_F(XmlInputTest, DocumentsWithEntitiesAreRefusedWithoutExpansionFileReadOrStderr)
{
    // Each entity repeats the one before ten times: a is 10 characters, b 100, c 1000 and d 10000,
    // and the document uses d twice.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE Message [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                               "<Message><Type>&d;</Type><Command>&d;</Command></Message>";
    // This text and the next two name the marker file in three ways: as a general entity, as a
    // parameter entity and as the external DTD.
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE Message [<!ENTITY x SYSTEM \"file://" + m_secret +
                                 "\">]><Message><Type>REQ</Type><Command>&x;</Command></Message>";
    const std::string parameter = "<?xml version=\"1.0\"?><!DOCTYPE Message [<!ENTITY % p SYSTEM \"" + m_secret +
                                  "\"> %p;]><Message><Type>REQ</Type></Message>";
    const std::string externalDtd = "<?xml version=\"1.0\"?><!DOCTYPE Message SYSTEM \"" + m_secret +
                                    "\"><Message><Type>REQ</Type></Message>";
    for (const std::string &text : {laughs, external, parameter, externalDtd}) {
        capture->Clear();
        CFileWatch watch(m_secret);
        CStderrCapture err;
        Message meta;
        const bool read = TParseXmlDoc(meta, text, "Message");
        const auto parsed = CUpgradeProtocol::GetInstance()->ParseUpgradeMessage(text);
        // Stop also puts the real stderr back, so it comes before the other checks.
        EXPECT_EQ(err.Stop(), "") << text;
        EXPECT_FALSE(read) << text;
        EXPECT_EQ(meta.Type, "") << text;
        EXPECT_EQ(parsed, nullptr) << text;
        EXPECT_FALSE(watch.Touched()) << text;
        const auto logged = Logged("TParseXmlDoc");
        ASSERT_FALSE(logged.empty()) << text;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(logged[0].rfind("ERROR Cann't parse the XML, The error is at line[", 0), 0u) << logged[0];
    }
}

TEST_F(XmlInputTest, UnreadableTextLogsTheParserLineAndMessageAndNothingReachesStderr)
{
    // A damaged document in a declared multi-byte encoding: the encoding
    // layer's complaint must not reach stderr either.
    const std::string badEncoding = std::string("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<Message><Token>") +
                                    "\x82\xFF\x82" + "</Token></Message>";
    for (const std::string &text : {std::string("not xml at all"), std::string("<Message>\n<Type>REQ</Type>\n<Oops>"),
                                    badEncoding}) {
        capture->Clear();
        CStderrCapture err;
        const auto meta = CUpgradeProtocol::GetInstance()->ParseMessageMeta(text);
        EXPECT_EQ(err.Stop(), "") << text;
        EXPECT_EQ(meta.first, kMessageUnknown);
        EXPECT_EQ(meta.second, kCommandUnknown);
        const auto logged = Logged("TParseXmlDoc");
        // One parse must log one event; a second would mean the same failure was reported twice.
        ASSERT_EQ(logged.size(), 1u) << text;
        EXPECT_EQ(logged[0].rfind("ERROR Cann't parse the XML, The error is at line[", 0), 0u) << logged[0];
        EXPECT_EQ(logged[0].find("line[0]"), std::string::npos) << logged[0];
        EXPECT_EQ(logged[0].find("unknown error"), std::string::npos) << logged[0];
    }
}

TEST_F(XmlInputTest, EmptyTextFailsWithoutLogAndWrongRootIsReported)
{
    Message meta;
    EXPECT_FALSE(TParseXmlDoc(meta, "", "Message"));
    EXPECT_TRUE(Logged("TParseXmlDoc").empty());
    EXPECT_FALSE(TParseXmlDoc(meta, "<Other><Type>REQ</Type></Other>", "Message"));
    // The log is not cleared in between, so the single entry also confirms that the empty text
    // added none.
    EXPECT_EQ(Logged("TParseXmlDoc"), std::vector<std::string>{"ERROR The root element is mismatched with the XML."});
}

TEST_F(XmlInputTest, DocumentEndsAtItsFirstZeroByteAndTextsAboveTheCapAreRefused)
{
    // What follows the zero byte is malformed on purpose: the parse succeeds only if reading stops
    // there.
    std::string text = kEnvelope;
    text += '\0';
    text += "<garbage";
    auto parsed = CUpgradeProtocol::GetInstance()->ParseUpgradeMessage(text);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(std::static_pointer_cast<ResponseStatus>(parsed->Msg.Pack)->ErrorCode, 7);

    // sizeof counts the terminator, so this cap is one byte below the text's length. The later cap
    // of sizeof - 1 equals the length and must let the text through, so the limit is inclusive.
    SetMaxXmlTextSize(sizeof kEnvelope - 2);
    EXPECT_EQ(CUpgradeProtocol::GetInstance()->ParseUpgradeMessage(kEnvelope), nullptr);
    const auto logged = Logged("TParseXmlDoc");
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("line[0]"), std::string::npos) << logged.back();
    SetMaxXmlTextSize(sizeof kEnvelope - 1);
    EXPECT_NE(CUpgradeProtocol::GetInstance()->ParseUpgradeMessage(kEnvelope), nullptr);
}
