// Status and ability queries against the fake gateway.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GatewayFixture.h"

using fakes::FakeDevice;
using fakes::FakeGateway;
using fakes::GatewayConfig;
using fakes::GatewayFrame;
using fakes::GatewayReply;
using sgwtest::Count;
using sgwtest::GatewayFixture;
using sgwtest::ResQuery;
using sgwtest::SetText;

namespace {

// Tests here share three devices, A, B and C, each with one camera (camA, camB, camC), and a login
// made once they are configured. The expected statuses depend on this setup.
class Query : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        Gw().Configure([](GatewayConfig &c) {
            for (const char *code : {"A", "B", "C"}) {
                FakeDevice d;
                d.indexCode = code;
                // Gives 1 for A, 2 for B and 3 for C. The tests expect these numbers back as
                // status, for a device as well as for its camera, so a mixed-up answer shows.
                d.network = code[0] - 'A' + 1;
                fakes::FakeChannel ch;
                ch.indexCode = std::string("cam") + code;
                d.channels.push_back(ch);
                c.devices.push_back(d);
            }
        });
        m_login = Login();
    }

    int m_login = -1;
};

// Head of the texts handed out by the work status and ability queries. It ends in a bare newline,
// while the elements after it end in a carriage return and a newline.
const char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace

TEST_F(Query, ResourceStatusAsksByKind)
{
    // Kind 3 is asked with the camera command and element; kinds 2 and 1 both use the device
    // command. The last column is the network number of the device, so camB gives 2.
    struct Case
    {
        const char *code;
        int kind;
        const char *command;
        const char *element;
        int status;
    } cases[] = {{"camB", 3, "QUERY_CAMERA_STATUS", "CameraIndexCode", 2},
                 {"C", 2, "QUERY_DEVICE_STATUS", "DevIndexCode", 3},
                 {"A", 1, "QUERY_DEVICE_STATUS", "DevIndexCode", 1}};
    for (const Case &c : cases) {
        Gw().ClearRecords();
        SgwResQuery q = ResQuery(c.code, c.kind);
        // No case expects -5, so a call that leaves the output alone cannot pass.
        int status = -5;
        ASSERT_EQ(0, SGW_QueryResStatus(m_login, &q, &status)) << c.code;
        EXPECT_EQ(c.status, status) << c.code;
        const GatewayFrame f = OnlyFrame();
        EXPECT_EQ(c.command, f.command);
        EXPECT_EQ(c.code, f.Value(c.element));
    }
    SgwResQuery q = ResQuery("A", 2);
    int status = -5;
    // The gateway says 200 but sends no params, so there is no status to read. The call fails with
    // the library's own code and sets the output to 0 instead of leaving -5 in it.
    Gw().Once("QUERY_DEVICE_STATUS", GatewayReply::Body(FakeGateway::TgwReply("QUERY_DEVICE_STATUS", 200, "OK", "")));
    EXPECT_EQ(-1, SGW_QueryResStatus(m_login, &q, &status));
    EXPECT_EQ(SGW_ERR_GATEWAY_REFUSED, SGW_GetLastError());
    EXPECT_EQ(0, status);
    status = -5;
    // For an unknown device the gateway's own status, 404, becomes the last error. The output is
    // again set to 0.
    q = ResQuery("nothing", 2);
    EXPECT_EQ(-1, SGW_QueryResStatus(m_login, &q, &status));
    EXPECT_EQ(404, SGW_GetLastError());
    EXPECT_EQ(0, status);
}

TEST_F(Query, BatchSendsTheIndexCodesInOneText)
{
    SgwResQuery devices[2] = {ResQuery("A", 2), ResQuery("B", 2)};
    SgwResStatus out[2];
    ASSERT_EQ(0, SGW_QueryResStatusBatch(m_login, devices, 2, out, 2)) << LogText();
    // The request is compared byte for byte. A comma follows each code, the last one included, and
    // the declaration has no space before "encoding".
    const std::string golden = "<?xml version=\"1.0\"encoding=\"UTF-8\"?><Message>\r\n"
                               "<Pack type=\"NVP\">\r\n"
                               "<Command>GET_ABATCH_DEVSTATUS_REQ</Command>\r\n"
                               "<DevIndexCode>A,B,</DevIndexCode>\r\n"
                               "</Pack>\r\n"
                               "</Message>\r\n";
    EXPECT_EQ(golden, OnlyFrame().Text());
    EXPECT_EQ(std::string("A"), std::string(out[0].szIndexCode));
    EXPECT_EQ(1, out[0].iStatus);
    EXPECT_EQ(std::string("B"), std::string(out[1].szIndexCode));
    EXPECT_EQ(2, out[1].iStatus);

    Gw().ClearRecords();
    ASSERT_EQ(0, SGW_QueryResStatusBatch(m_login, devices, 0, out, 2)); // still asked, for nobody
    EXPECT_EQ("", OnlyFrame().Value("DevIndexCode"));
    // An empty value alone could also come from an absent element; the search in the text shows
    // that the element is there, written in its short form.
    EXPECT_NE(std::string::npos, OnlyFrame().Text().find("<DevIndexCode/>"));
}

TEST_F(Query, BatchRefusals)
{
    // One camera between two devices refuses the whole batch. The empty frame list shows that this
    // is decided before anything is sent.
    SgwResQuery devices[3] = {ResQuery("A", 2), ResQuery("camB", 3), ResQuery("C", 2)};
    SgwResStatus out[4];
    EXPECT_EQ(-1, SGW_QueryResStatusBatch(m_login, devices, 3, out, 4));
    EXPECT_EQ(SGW_ERR_NOT_SUPPORT, SGW_GetLastError());
    EXPECT_TRUE(Gw().Frames().empty());
    EXPECT_NE(std::string::npos, LogText().find("ERROR - QueryResStatusBatch failed, SGW_ERR_NOT_SUPPORT(1010)."));

    // Three items: two fill a two-entry array, then 1014.
    devices[1] = ResQuery("B", 2);
    // The fill marks entries no call has written. The array really has four entries but is passed
    // as two, so the 'x' in the third proves that the size given is respected, while the first two
    // stay filled in although the call fails.
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(-1, SGW_QueryResStatusBatch(m_login, devices, 3, out, 2));
    EXPECT_EQ(SGW_ERR_BUFFER_TOO_SMALL, SGW_GetLastError());
    EXPECT_EQ(std::string("B"), std::string(out[1].szIndexCode));
    EXPECT_EQ('x', out[2].szIndexCode[0]);
    EXPECT_NE(std::string::npos,
              LogText().find("ERROR - QueryResStatusBatch failed, SGW_ERR_BUFFER_TOO_SMALL(1014)."));
    // With room for four the fourth is left as it was.
    ASSERT_EQ(0, SGW_QueryResStatusBatch(m_login, devices, 3, out, 4));
    // The mark in the fourth entry still comes from the fill above, as neither call had a reason
    // to write there.
    EXPECT_EQ(3, out[2].iStatus);
    EXPECT_EQ('x', out[3].szIndexCode[0]);

    // An index code longer than its field is cut to 127 bytes and a zero.
    const std::string longCode(200, 'L');
    // Once replaces the answer to the next request of this command. The item's code is not the one
    // asked for, so the entry is filled from the reply and not from the query.
    Gw().Once("GET_ABATCH_DEVSTATUS_REQ",
              GatewayReply::Body(FakeGateway::MediaReply("GET_ABATCH_DEVSTATUS_RSP", 200, "OK",
                                                         "<Item indexCode=\"" + longCode + "\" status=\"7\"/>")));
    ASSERT_EQ(0, SGW_QueryResStatusBatch(m_login, devices, 1, out, 4));
    EXPECT_EQ(std::string(127, 'L'), std::string(out[0].szIndexCode));
    EXPECT_EQ(7, out[0].iStatus);

    // Two kinds of bad answer are kept apart: a readable reply with status 503 passes that number
    // on as the last error, while a text that is no such reply gives SGW_ERR_RSP_INVALID.
    Gw().Once("GET_ABATCH_DEVSTATUS_REQ",
              GatewayReply::Body(FakeGateway::MediaReply("GET_ABATCH_DEVSTATUS_RSP", 503, "busy", "")));
    EXPECT_EQ(-1, SGW_QueryResStatusBatch(m_login, devices, 1, out, 4));
    EXPECT_EQ(503, SGW_GetLastError());
    Gw().Once("GET_ABATCH_DEVSTATUS_REQ", GatewayReply::Body("<Other/>"));
    EXPECT_EQ(-1, SGW_QueryResStatusBatch(m_login, devices, 1, out, 4));
    EXPECT_EQ(SGW_ERR_RSP_INVALID, SGW_GetLastError());

    // A null query list and a login handle that was not given out each have their own error code
    // and log line.
    EXPECT_EQ(-1, SGW_QueryResStatusBatch(m_login, nullptr, 1, out, 4));
    EXPECT_EQ(SGW_ERR_PTR_PARA_NULL, SGW_GetLastError());
    EXPECT_NE(std::string::npos, LogText().find("ERROR -  SGW_QueryResStatusBatch fail, SGW_ERR_PTR_PARA_NULL."));
    EXPECT_EQ(-1, SGW_QueryResStatusBatch(m_login + 1, devices, 1, out, 4));
    EXPECT_EQ(SGW_ERR_CLENT_HANDLE_NOEXIST, SGW_GetLastError());
    EXPECT_NE(std::string::npos,
              LogText().find("ERROR -  SGW_QueryResStatusBatch fail, SGW_ERR_CLENT_HANDLE_NOEXIST."));
}

TEST_F(Query, WorkStatusAnswersTheParamsAsAText)
{
    const std::string answer = std::string(kDecl) +
                               "<WorkStatus>\r\n<DevIndexCode>B</DevIndexCode>\r\n<RunStatus>0</RunStatus>\r\n"
                               "</WorkStatus>\r\n";
    // Both variants must behave alike apart from the command they send, so the same steps run for
    // each through a function pointer.
    for (bool ex : {false, true}) {
        Gw().ClearRecords();
        // One byte more than the answer is the smallest buffer that works: the text plus its zero.
        std::vector<char> out(answer.size() + 1, 'x');
        auto query = ex ? SGW_QueryDeviceWorkStatusEx : SGW_QueryDeviceWorkStatus;
        ASSERT_EQ(0, query(m_login, "B", out.data(), static_cast<int>(out.size())));
        EXPECT_EQ(answer, std::string(out.data()));
        const GatewayFrame f = OnlyFrame();
        EXPECT_EQ(ex ? "QUERY_DEVICE_WORK_STATUS_EX" : "QUERY_DEVICE_WORK_STATUS", f.command);
        EXPECT_EQ("B", f.Value("DevIndexCode"));
        EXPECT_FALSE(f.Has("Params"));

        // An answer of exactly the buffer's size has no room for its zero.
        out.assign(answer.size(), 'x');
        EXPECT_EQ(-1, query(m_login, "B", out.data(), static_cast<int>(out.size())));
        EXPECT_EQ(SGW_ERR_BUFFER_TOO_SMALL, SGW_GetLastError());
        // The buffer was filled with 'x' and comes back as zeros throughout, so a failed call
        // leaves no cut-off text that could be taken for an answer.
        EXPECT_EQ(std::string(answer.size(), '\0'), std::string(out.data(), out.size()));
    }
    // "Params" holding two elements is no document of its own.
    Gw().Once("QUERY_DEVICE_WORK_STATUS",
              GatewayReply::Body(FakeGateway::TgwReply("QUERY_DEVICE_WORK_STATUS", 200, "OK", "<a/><b/>", "0.1")));
    char out[256];
    EXPECT_EQ(-1, SGW_QueryDeviceWorkStatus(m_login, "B", out, sizeof(out)));
    EXPECT_EQ(SGW_ERR_RSP_INVALID, SGW_GetLastError());
}

TEST_F(Query, AbilityCarriesTheExtensionInsideExtParams)
{
    const std::string ext = "<Ext><Item>1</Item></Ext>";
    SgwAbilityQuery q;
    // Zeroing first gives the fields not set below a known value.
    std::memset(&q, 0, sizeof(q));
    q.iResType = 2;
    SetText(q.szIndexcode, "A");
    SetText(q.szCommand, "GetAbility");
    q.iVersion = 2;
    q.pExtParams = ext.c_str();
    // The length counts the characters without the closing zero.
    q.iExtParamsLen = static_cast<int32_t>(ext.size());
    char out[512];
    ASSERT_EQ(0, SGW_GetDeviceAbility(m_login, &q, out, sizeof(out))) << LogText();
    // Two version elements appear: the 0.1 of the message, and the query's own iVersion 2, written
    // as 2.0 inside "Params". The extension is placed unchanged between the "ExtParams" tags, on a
    // line of its own.
    const std::string golden = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                               "<Message>\r\n"
                               "<Pack type=\"TGW\">\r\n"
                               "<Version>0.1</Version>\r\n"
                               "<Sequence>1</Sequence>\r\n"
                               "<CommandType>REQUEST</CommandType>\r\n"
                               "<Command>QUERY_DEVICE_ABILITY</Command>\r\n"
                               "<Indexcode>A</Indexcode>\r\n"
                               "<ResType>2</ResType>\r\n"
                               "<Params>\r\n"
                               "<Command>GetAbility</Command>\r\n"
                               "<Version>2.0</Version>\r\n"
                               "<ExtParams>\r\n"
                               "<Ext><Item>1</Item></Ext>\r\n"
                               "</ExtParams>\r\n"
                               "</Params>\r\n"
                               "</Pack>\r\n"
                               "</Message>\r\n";
    EXPECT_EQ(golden, OnlyFrame().Text());
    // The caller gets only what stands inside the reply's "Params", as a document with its own
    // declaration, not the whole message.
    EXPECT_EQ(std::string(kDecl) + "<Ability>\r\n<ResType>2</ResType>\r\n</Ability>\r\n", std::string(out));

    // A set pointer with length 0 sends an empty "ExtParams".
    Gw().ClearRecords();
    q.iExtParamsLen = 0;
    ASSERT_EQ(0, SGW_GetDeviceAbility(m_login, &q, out, sizeof(out)));
    EXPECT_NE(std::string::npos, OnlyFrame().Text().find("<ExtParams/>\r\n"));

    Gw().ClearRecords();
    // The extension becomes part of the request's XML, so an element that is never closed is
    // refused before sending. The length 5 covers all of "<Ext>", which means the text itself is
    // at fault and not a wrong length.
    const std::string broken = "<Ext>";
    q.pExtParams = broken.c_str();
    q.iExtParamsLen = 5;
    EXPECT_EQ(-1, SGW_GetDeviceAbility(m_login, &q, out, sizeof(out)));
    EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());
    EXPECT_TRUE(Gw().Frames().empty());

    // With a null pointer the length left at 5 does not matter: the error below comes from the
    // reply, so the request did go out. Two elements in "Params" give SGW_ERR_GATEWAY_REFUSED
    // here, whereas the work status query reports SGW_ERR_RSP_INVALID for the same params.
    q.pExtParams = nullptr;
    Gw().Once("QUERY_DEVICE_ABILITY",
              GatewayReply::Body(FakeGateway::TgwReply("QUERY_DEVICE_ABILITY", 200, "OK", "<a/><b/>", "0.1")));
    EXPECT_EQ(-1, SGW_GetDeviceAbility(m_login, &q, out, sizeof(out)));
    EXPECT_EQ(SGW_ERR_GATEWAY_REFUSED, SGW_GetLastError());
    // A status outside the usual HTTP range is passed on unchanged too.
    Gw().Once("QUERY_DEVICE_ABILITY",
              GatewayReply::Body(FakeGateway::TgwReply("QUERY_DEVICE_ABILITY", 4001, "no", "", "0.1")));
    EXPECT_EQ(-1, SGW_GetDeviceAbility(m_login, &q, out, sizeof(out)));
    EXPECT_EQ(4001, SGW_GetLastError());
}
