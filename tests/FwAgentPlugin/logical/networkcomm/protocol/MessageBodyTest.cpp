/*
 * Pins down how message bodies are read from XML elements and written back, and how a list is cut
 * into pages. The XML tests work through two helpers: Read parses text and builds a body from the
 * root element, while Write serialises a body and strips the framing so that expected strings hold
 * just the element. Together they fix the order of fields, the defaults for absent ones, the exact
 * element names and the meaning of equality. The paging test stands apart and walks a table of
 * page sizes and item counts.
 */
#include "ProtocolTestUtil.h"

#include "MessageBody.h"
#include "PageSplitter.h"
#include "ParseXmlHelper.h"

using namespace fwagent;
using fwagent_test::ProtocolTest;
using fwagent_test::ReadRoot;

namespace {

using MessageBodyTest = ProtocolTest;

// The body read from its element written as text.
template <class Body>
Body Read(const std::string &text)
{
    // The document is held here while the constructor walks the element. It is gone once Read
    // returns, so a body has to keep its own copies of the values.
    XmlDocPtr doc;
    return Body(ReadRoot(text, doc));
}

// The body's element as text (without declaration or terminator).
template <class Body>
std::string Write(const Body &body)
{
    std::string text = details::BuildDocument(body.ToXml(), "");
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // EXPECT is used because ASSERT macros need a function returning void. A mismatch is therefore
    // reported and the function carries on to the cut below.
    EXPECT_EQ(text.compare(0, declaration.size(), declaration), 0);
    EXPECT_EQ(text.back(), '\0');
    // The terminator is counted in the string's size, hence the extra 1 taken off the length. The
    // newline after the root element stays and is part of the expected texts.
    return text.substr(declaration.size(), text.size() - declaration.size() - 1);
}

} // namespace

TEST_F(MessageBodyTest, KeyAnswerReadingFollowsTheOrderedCursor)
{
    // Fields are sought in the order PublicKey, TimeOut, SecuSID, AESParam, each search going on
    // from the last hit. In the fourth case PublicKey is not found, so TimeOut is still reached
    // and gives 30; SecuSID is missing too, and AESParam still yields X.
    const struct
    {
        const char *text;
        const char *publicKey;
        int timeOut;
        const char *secuSid;
        const char *aesParam;
    } cases[] = {
        {"<DHShareKeyRsp><PublicKey>AB</PublicKey><TimeOut>30</TimeOut><SecuSID>S</SecuSID><AESParam>X</AESParam>"
         "</DHShareKeyRsp>",
         "AB", 30, "S", "X"},
        // unreadable number
        {"<DHShareKeyRsp><PublicKey>AB</PublicKey><TimeOut>abc</TimeOut><SecuSID>S</SecuSID></DHShareKeyRsp>", "AB", 0,
         "S", ""},
        // TimeOut before PublicKey: the cursor has passed it once PublicKey is found
        {"<DHShareKeyRsp><TimeOut>30</TimeOut><PublicKey>AB</PublicKey><SecuSID>S</SecuSID></DHShareKeyRsp>", "AB", 0,
         "S", ""},
        // a missing field leaves the cursor where it was
        {"<DHShareKeyRsp><TimeOut>30</TimeOut><AESParam>X</AESParam></DHShareKeyRsp>", "", 30, "", "X"},
        {"<DHShareKeyRsp/>", "", 0, "", ""},
    };
    for (const auto &c : cases) {
        const DHShareKeyRsp body = Read<DHShareKeyRsp>(c.text);
        EXPECT_EQ(body.PublicKey, c.publicKey) << c.text;
        EXPECT_EQ(body.TimeOut, c.timeOut) << c.text;
        EXPECT_EQ(body.SecuSID, c.secuSid) << c.text;
        EXPECT_EQ(body.AESParam, c.aesParam) << c.text;
    }
}

TEST_F(MessageBodyTest, ListItemsAreTakenInDocumentOrderPastForeignNodes)
{
    // Only direct children with the item's name count: the one nested in Foreign is skipped, as
    // are the comment and the loose text, which leaves three items.
    const std::string text =
        "<NotifyDevUpdateStates>"
        "<DevUpdateState><Name>a</Name><Guid>1</Guid><ID>5</ID><UpdatePackageName>p</UpdatePackageName>"
        "<Progress>10</Progress><State>2</State><Error>0</Error></DevUpdateState>"
        "<!-- a comment --><Foreign><DevUpdateState><Guid>nested</Guid></DevUpdateState></Foreign>"
        "<DevUpdateState><Guid>2</Guid><Progress>50</Progress></DevUpdateState>text"
        "<DevUpdateState><Guid>3</Guid><Error>-4</Error></DevUpdateState>"
        "</NotifyDevUpdateStates>";
    const NotifyDevUpdateStates body = Read<NotifyDevUpdateStates>(text);
    // This must stop the test on failure, because the lines below index into the list.
    ASSERT_EQ(body.Items.size(), 3u);
    const DevUpdateState &first = *body.Items[0];
    EXPECT_EQ(first.Name, "a");
    EXPECT_EQ(first.ID, 5);
    EXPECT_EQ(first.UpdatePackageName, "p");
    EXPECT_EQ(first.Progress, 10);
    EXPECT_EQ(first.State, 2);
    EXPECT_EQ(body.Items[1]->Guid, "2");
    EXPECT_EQ(body.Items[1]->Progress, 50);
    EXPECT_EQ(body.Items[2]->Guid, "3");
    EXPECT_EQ(body.Items[2]->Error, -4);

    // Reading the same element again appends: the list is not cleared.
    NotifyDevUpdateStates twice = body;
    XmlDocPtr doc;
    twice.FromXml(ReadRoot(text, doc));
    ASSERT_EQ(twice.Items.size(), 6u);
    // Index 3 is the first item of the second reading, after the three that came with the copy.
    EXPECT_EQ(twice.Items[3]->Name, "a");
}

TEST_F(MessageBodyTest, EveryFieldIsWrittenAlsoWhenEmpty)
{
    AddDevicesReq add;
    // One default device shows that an empty nested list still writes its Networks element,
    // whereas an empty top-level list, as in DelDevicesReq, writes nothing inside the root.
    add.Items.push_back(std::make_shared<AddDevicesReq::Device>());
    const struct
    {
        // Owns its text, since Write returns a temporary that a plain pointer would outlive.
        std::string written;
        const char *expected;
    } cases[] = {
        {Write(ResponseStatus()),
         "<ResponseStatus>\n  <ErrorModule>0</ErrorModule>\n  <ErrorCode>0</ErrorCode>\n</ResponseStatus>\n"},
        {Write(DHShareKeyRsp()), "<DHShareKeyRsp>\n  <PublicKey/>\n  <TimeOut>0</TimeOut>\n  <SecuSID/>\n"
                                 "  <AESParam/>\n</DHShareKeyRsp>\n"},
        {Write(add), "<AddDevicesReq>\n  <Device>\n    <Name/>\n    <Guid/>\n    <UserName/>\n    <Pwd/>\n"
                     "    <Networks/>\n  </Device>\n</AddDevicesReq>\n"},
        {Write(DelDevicesReq()), "<DelDevicesReq/>\n"},
        {Write(DeviceUpdateInfo()),
         "<DeviceUpdateInfo>\n  <Name/>\n  <Guid/>\n  <ID>0</ID>\n  <UpdatePackageName/>\n  <UpdateDescription/>\n"
         "  <UpdatePackageVersion/>\n  <History>\n    <Language>0</Language>\n    <ConfigVersion/>\n"
         "    <DevTypeName/>\n    <FirmwareVersion/>\n    <BuildNumber/>\n  </History>\n</DeviceUpdateInfo>\n"},
        {Write(DevUpdateReq()), "<DevUpdateReq>\n  <Name/>\n  <Guid/>\n  <ID>0</ID>\n  <UpdatePackageName/>\n"
                                "  <UpdatePackagPath/>\n  <StateFeedBack>0</StateFeedBack>\n</DevUpdateReq>\n"},
        {Write(DevUpdateState()), "<DevUpdateState>\n  <Name/>\n  <Guid/>\n  <ID>0</ID>\n  <UpdatePackageName/>\n"
                                  "  <Progress>0</Progress>\n  <State>0</State>\n  <Error>0</Error>\n</DevUpdateState>\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.written, c.expected);
}

TEST_F(MessageBodyTest, ItemsRoundTripAndNamesAreExact)
{
    DevUpdateReq req;
    // Holds characters that XML reserves, so the comparison after reading back covers both
    // escaping and unescaping.
    req.Name = "cam <1> & \"2\"";
    req.Guid = "G";
    req.ID = -3;
    req.UpdatePackageName = "fw.bin";
    req.UpdatePackagPath = "/tmp/'fw'.bin";
    req.StateFeedBack = 1;
    XmlDocPtr doc;
    std::string text = Write(req);
    EXPECT_NE(text.find("<UpdatePackagPath>/tmp/'fw'.bin</UpdatePackagPath>"), std::string::npos) << text;
    EXPECT_EQ(DevUpdateReq(ReadRoot(text, doc)), req);

    // The name with the missing letter is the only one read.
    const DevUpdateReq spelled =
        Read<DevUpdateReq>("<DevUpdateReq><UpdatePackagePath>/x</UpdatePackagePath></DevUpdateReq>");
    EXPECT_EQ(spelled.UpdatePackagPath, "");

    DeviceUpdateInfo info;
    info.Name = "n";
    info.ID = 9;
    // The line break has to survive even though the writer indents its output.
    info.UpdateDescription = "line1\nline2";
    info.History.Language = 2;
    info.History.BuildNumber = "build 7";
    EXPECT_EQ(DeviceUpdateInfo(ReadRoot(Write(info), doc)), info);

    AddDevicesReq::Device device;
    device.Name = "d";
    device.Networks.push_back(std::make_shared<Network>());
    device.Networks[0]->Ip = "10.0.0.1";
    device.Networks[0]->Port = 8000;
    const AddDevicesReq::Device back(ReadRoot(Write(device), doc));
    ASSERT_EQ(back.Networks.size(), 1u);
    // The networks are compared through their pointers: reading creates new objects, and shared
    // pointers are equal only when they point to the same one.
    EXPECT_EQ(*back.Networks[0], *device.Networks[0]);
    EXPECT_EQ(back.Name, "d");
}

TEST_F(MessageBodyTest, ListBodiesCompareByTheIdentityOfTheirItems)
{
    SetDevUpdateReqs a;
    a.Items.push_back(std::make_shared<DevUpdateReq>());
    // The copy shares the item objects with the original, so the two lists hold equal pointers. A
    // change made to an item through one list shows in the other.
    SetDevUpdateReqs copy = a;
    EXPECT_TRUE(copy == a);
    SetDevUpdateReqs lookalike;
    lookalike.Items.push_back(std::make_shared<DevUpdateReq>());
    EXPECT_TRUE(*lookalike.Items[0] == *a.Items[0]);
    // Equal content in separate objects is not enough, so code that wants to compare by value must
    // go item by item, as the line above does.
    EXPECT_FALSE(lookalike == a);
}

TEST(PageSplitterTest, PagesOfTheGivenSize)
{
    const struct
    {
        int size;
        int count;
        // Expected length of each page: 1001 items at 500 a page give 500, 500 and 1. An empty
        // list, or a size of zero or less, gives no filled page.
        std::vector<size_t> pages;
    } cases[] = {
        {500, 1001, {500, 500, 1}}, {500, 500, {500}}, {100, 250, {100, 100, 50}},
        {3, 0, {}},                 {0, 5, {}},        {-1, 5, {}},
    };
    for (const auto &c : cases) {
        std::vector<int> items(static_cast<size_t>(c.count));
        // Each item equals its index, so the first item of a page tells where in the list that
        // page begins.
        for (int i = 0; i < c.count; ++i)
            items[static_cast<size_t>(i)] = i;
        CPageSplitter<int> splitter;
        splitter.SetPageSize(c.size);
        splitter.SetList(items);
        // The count never drops below 1 here: with no items, or with size 0 and five items, one
        // page is reported although page 0 comes back empty.
        EXPECT_EQ(splitter.GetPageCount(), c.pages.empty() ? 1 : static_cast<int>(c.pages.size()));
        // Reused for all calls, so GetPage has to replace the old content; appending would break
        // the size check on the second page.
        std::vector<int> page;
        int next = 0;
        for (size_t p = 0; p < c.pages.size(); ++p) {
            splitter.GetPage(static_cast<int>(p), page);
            ASSERT_EQ(page.size(), c.pages[p]) << c.size << "/" << c.count << " page " << p;
            EXPECT_EQ(page.front(), next);
            next += static_cast<int>(page.size());
        }
        // One past the last filled page must empty the vector, not leave the previous page in it.
        splitter.GetPage(static_cast<int>(c.pages.size()), page);
        EXPECT_TRUE(page.empty());
    }
}
