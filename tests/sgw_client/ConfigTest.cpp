// PTZ control, cruise routes and device configuration against the fake
// gateway.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GatewayFixture.h"

using fakes::FakeChannel;
using fakes::FakeDevice;
using fakes::FakeGateway;
using fakes::GatewayConfig;
using fakes::GatewayFrame;
using fakes::GatewayReply;
using sgwtest::GatewayFixture;
using sgwtest::SetText;

namespace {

using Names = std::vector<std::string>;

// Each test starts with a fake gateway holding one device, D1, with one channel, CAM1, and with a
// finished login. The requests are built by Ptz and Target, and a test then checks the return
// code, the last error and the frames the gateway recorded.
class Config : public GatewayFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because Gw() and Login() belong to it; the device is configured
        // before the login.
        GatewayFixture::SetUp();
        Gw().Configure([](GatewayConfig &c) {
            FakeDevice d;
            d.indexCode = "D1";
            FakeChannel ch;
            ch.indexCode = "CAM1";
            // The expected channel values of the configuration tests hang on this number: without
            // a resource download, 3 goes out as 4.
            ch.num = 3;
            d.channels.push_back(ch);
            c.devices.push_back(d);
        });
        m_login = Login();
    }

    // Builds a command with a different value in each numeric field, so a value sent under the
    // wrong element would show. The preset index 5 doubles as the cruise route for command 37 and
    // for the cruise reads.
    SgwPtzCommand Ptz(int command)
    {
        SgwPtzCommand c;
        // Clears the fields that are not set below, so they go in as zero.
        std::memset(&c, 0, sizeof(c));
        SetText(c.szChanIndexCode, "CAM1");
        c.iCommand = command;
        c.iAction = 1;
        c.iPresetIndex = 5;
        c.iSpeed = 6;
        c.iPriority = 7;
        c.iLockTime = 30;
        return c;
    }

    // Names both the device and the camera, so one query serves the reads that look up the camera
    // and those that go straight to the device. Alarm input 2 comes back later as ConfigParam1 and
    // in the name "AlarmIn2".
    SgwConfigQuery Target(int id)
    {
        SgwConfigQuery q;
        std::memset(&q, 0, sizeof(q));
        q.iCmdId = id;
        SetText(q.szDevIndexCode, "D1");
        SetText(q.szCameraIndexCode, "CAM1");
        q.iAlarmInNo = 2;
        return q;
    }

    // The configuration request (after the camera lookup, when there is one).
    GatewayFrame ConfigFrame()
    {
        std::vector<GatewayFrame> frames = Gw().Frames();
        // A failed EXPECT does not end the function, so the return below still has to avoid
        // calling back() on an empty vector.
        EXPECT_FALSE(frames.empty());
        return frames.empty() ? GatewayFrame() : frames.back();
    }

    int m_login = -1;
};

// A device request of device D1 up to its "Command".
const std::string kDeviceRequestHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                                       "<Message>\r\n"
                                       "<DevId>-1</DevId>\r\n"
                                       "<DevIndexCode>D1</DevIndexCode>\r\n"
                                       "<Pack type=\"PPVSP\">\r\n"
                                       "<PPVSPMessage>\r\n"
                                       "<Version>0.1</Version>\r\n"
                                       "<Sequence>1</Sequence>\r\n"
                                       "<CommandType>REQUEST</CommandType>\r\n";

// The order counts as well as the names: the tests compare this list with the children of "Params"
// as whole vectors.
const Names kPtzCommon = {"Command", "ChanIndexCode", "Priority", "UserId", "MatrixCameraId", "MonitorId"};

// Takes the first list by value, so kPtzCommon stays unchanged, and appends the extra names behind
// it in the order given.
Names With(Names names, const Names &more)
{
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

} // namespace

// ---------------------------------------------------------------- PTZ

TEST_F(Config, PtzCommandsSendTheirFields)
{
    // A command and the exact children expected in its "Params": the common six, then whatever
    // that command adds. Command 8 adds only the preset index, for instance, while 1, 7 and 500
    // add nothing.
    struct Case
    {
        int command;
        Names params;
    } cases[] = {
        {1, kPtzCommon},
        {7, kPtzCommon},
        {3, With(kPtzCommon, {"Action", "Speed"})},
        {8, With(kPtzCommon, {"PresetIndex"})},
        {37, With(kPtzCommon, {"CruiseRoute", "CruisePoint", "Input"})},
        {99, With(kPtzCommon, {"StartX", "StartY", "EndX", "EndY"})},
        {200, With(kPtzCommon, {"LockTime"})},
        {500, kPtzCommon},
    };
    for (const Case &c : cases) {
        // Cleared in each round, so OnlyFrame looks at the request of this command alone.
        Gw().ClearRecords();
        SgwPtzCommand cmd = Ptz(c.command);
        ASSERT_EQ(0, SGW_ControlPtz(m_login, &cmd)) << c.command;
        EXPECT_EQ(0, SGW_GetLastError());
        const GatewayFrame f = OnlyFrame();
        EXPECT_EQ("PTZ_CONTROL", f.command);
        EXPECT_EQ(c.params, f.Children("Params")) << c.command;
        // The request names the camera only; no device index code comes with it.
        EXPECT_EQ("", f.Value("DevIndexCode"));
        EXPECT_EQ("0.1", f.Value("Version"));
        if (c.command == 37) {
            EXPECT_EQ("5", f.Value("CruiseRoute")); // the preset field
        }
    }
    // The line for command 200 is looked for after the round for 500 has cleared the records, so
    // the log text has to outlast ClearRecords.
    EXPECT_NE(std::string::npos, LogText().find("ControlPtz cam indexcode:CAM1 ptz command:200 action:1 success!"));

    Gw().ClearRecords();
    // Just outside the lowest and highest commands accepted above, 1 and 500. Both are refused
    // before a request is sent, as the empty frame list at the end shows.
    for (int command : {0, 501}) {
        SgwPtzCommand cmd = Ptz(command);
        EXPECT_EQ(-1, SGW_ControlPtz(m_login, &cmd));
        EXPECT_EQ(SGW_ERR_PTZ_FORM_FAIL, SGW_GetLastError());
        EXPECT_NE(std::string::npos, LogText().find("Unsupport ptz command:" + std::to_string(command) + "!"));
    }
    EXPECT_TRUE(Gw().Frames().empty());
}

// Sends the same refusal to a control, a cruise write and a cruise read, because the read
// translates fewer status values than the other two.
TEST_F(Config, PtzRefusalsMapToTheirCodes)
{
    // A status and the last errors it leads to. 4097 becomes 1202 after a control or a write but
    // stays 4097 after a read, 4098 becomes 1205 in all three, and 555 passes through unchanged.
    // Status 200 with the text "Busy" still counts as a refusal, so the number alone does not make
    // a success.
    struct Case
    {
        int status;
        const char *description;
        int control; // after control and cruise write
        int read;    // after a cruise read
    } cases[] = {
        {200, "Busy", 200, 200},   {4097, "x", 1202, 4097}, {4098, "x", 1205, 1205}, {4100, "x", 1204, 1204},
        {4131, "x", 1203, 4131},   {4112, "x", 1206, 1206}, {4132, "x", 1012, 1012}, {555, "x", 555, 555},
    };
    SgwPtzConfig config;
    SgwPtzConfig read;
    for (const Case &c : cases) {
        // A cruise write without points is enough here: it reaches the gateway and gets the
        // prepared reply.
        std::memset(&config, 0, sizeof(config));
        config.iCommand = 30;
        const std::string reply = FakeGateway::TgwReply("PTZ_CONTROL", c.status, c.description, "", "0.1");
        SgwPtzCommand cmd = Ptz(2);
        Gw().Once("PTZ_CONTROL", GatewayReply::Body(reply));
        EXPECT_EQ(-1, SGW_ControlPtz(m_login, &cmd));
        EXPECT_EQ(c.control, SGW_GetLastError()) << c.status;
        // A reply given with Once serves one request, so it is queued again before each of the
        // three calls.
        Gw().Once("PTZ_CONTROL", GatewayReply::Body(reply));
        EXPECT_EQ(-1, SGW_SetPtzConfig(m_login, &config));
        EXPECT_EQ(c.control, SGW_GetLastError()) << c.status;
        cmd = Ptz(104);
        Gw().Once("PTZ_CONTROL", GatewayReply::Body(reply));
        EXPECT_EQ(-1, SGW_GetPtzConfig(m_login, &cmd, &read));
        EXPECT_EQ(c.read, SGW_GetLastError()) << c.status;
    }
    // No head: status 0; the cruise read starts from 401.
    SgwPtzCommand cmd = Ptz(2);
    Gw().Once("PTZ_CONTROL", GatewayReply::Body("<Message/>"));
    EXPECT_EQ(-1, SGW_ControlPtz(m_login, &cmd));
    EXPECT_EQ(0, SGW_GetLastError());
    cmd = Ptz(104);
    Gw().Once("PTZ_CONTROL", GatewayReply::Body("<Message/>"));
    EXPECT_EQ(-1, SGW_GetPtzConfig(m_login, &cmd, &read));
    EXPECT_EQ(401, SGW_GetLastError());
}

// Covers a cruise route in both directions, with the requests refused locally in between.
TEST_F(Config, CruiseWriteAndRead)
{
    SgwPtzConfig config;
    std::memset(&config, 0, sizeof(config));
    SetText(config.szChanIndexCode, "CAM1");
    config.iCommand = 30;
    config.iCruiseRoute = 2;
    config.iCruisePtNum = 2;
    // The members are preset, dwell time and speed, in the order in which they are sent inside
    // "PointParam".
    config.stPoints[0] = SgwCruisePoint{1, 10, 3, {}};
    config.stPoints[1] = SgwCruisePoint{2, 20, 4, {}};
    ASSERT_EQ(0, SGW_SetPtzConfig(m_login, &config));
    GatewayFrame f = OnlyFrame();
    // There is one "PointParam" for each of the iCruisePtNum points, so a count of 2 gives two of
    // them after the count itself.
    EXPECT_EQ(With(kPtzCommon, {"CruiseRoute", "CruisePtNum", "PointParam", "PointParam"}), f.Children("Params"));
    // Three names and not six: Children lists the content of a single "PointParam", although the
    // frame holds two.
    EXPECT_EQ((Names{"PresetIndex", "DwellTime", "Speed"}), f.Children("PointParam"));
    EXPECT_NE(std::string::npos, LogText().find("ControlPtz cam indexcode:CAM1 ptz command:30 success!"));

    // From here to the check for empty frames, all three calls must fail without sending anything.
    // Clearing the records first drops the frame of the successful write.
    Gw().ClearRecords();
    config.iCommand = 31;
    EXPECT_EQ(-1, SGW_SetPtzConfig(m_login, &config));
    EXPECT_EQ(SGW_ERR_TRANSMIT_FAIL, SGW_GetLastError());
    config.iCommand = 33;
    // One more than the 256 points that a read stores at most.
    config.iCruisePtNum = 257;
    EXPECT_EQ(-1, SGW_SetPtzConfig(m_login, &config));
    EXPECT_EQ(SGW_ERR_TRANSMIT_FAIL, SGW_GetLastError());
    // Of the two neighbouring commands, 104 is accepted as a cruise read and 105 is not.
    SgwPtzCommand query = Ptz(105);
    EXPECT_EQ(-1, SGW_GetPtzConfig(m_login, &query, &config));
    EXPECT_EQ(SGW_ERR_TRANSMIT_FAIL, SGW_GetLastError());
    EXPECT_TRUE(Gw().Frames().empty());

    // A flat list with three numbers per point, so these six make two points: preset 1, dwell 10,
    // speed 3, then preset 2, dwell 20, speed 4.
    Gw().Configure([](GatewayConfig &c) { c.cruisePoints = {1, 10, 3, 2, 20, 4}; });
    query = Ptz(104);
    // A cruise read takes the route from the preset field: 9 is sent as "CruiseRoute" and comes
    // back in iCruiseRoute.
    query.iPresetIndex = 9;
    // Filled with a non-zero byte, so the zero expected in the unused third point can only have
    // been written by the call.
    std::memset(&config, 'x', sizeof(config));
    ASSERT_EQ(0, SGW_GetPtzConfig(m_login, &query, &config)) << LogText();
    EXPECT_EQ("9", OnlyFrame().Value("CruiseRoute"));
    EXPECT_EQ(2, config.iCruisePtNum);
    EXPECT_EQ(9, config.iCruiseRoute);
    EXPECT_EQ(std::string("CAM1"), std::string(config.szChanIndexCode));
    EXPECT_EQ(20, config.stPoints[1].iDwellTime);
    EXPECT_EQ(0, config.stPoints[2].iPresetIndex); // zeroed first
}

TEST_F(Config, CruiseReadBoundsThePointCount)
{
    // Builds a cruise reply whose announced count need not match the points it really holds. With
    // shortSecond the second point lacks its "DwellTime".
    auto reply = [](int announced, int points, bool shortSecond) {
        std::string params = "<ChanIndexCode>CAM1</ChanIndexCode><CruiseRoute>1</CruiseRoute><CruisePtNum>" +
                             std::to_string(announced) + "</CruisePtNum>";
        for (int i = 0; i < points; ++i) {
            params += "<PointParam><PresetIndex>" + std::to_string(i + 1) + "</PresetIndex>";
            if (!(shortSecond && i == 1))
                params += "<DwellTime>5</DwellTime>";
            params += "<Speed>3</Speed></PointParam>";
        }
        return FakeGateway::TgwReply("PTZ_CONTROL", 200, "OK", params, "0.1");
    };
    // The announced count is held between 0 and 256, and it, not the number of points received, is
    // what gets stored. 300 announced with 3 sent stores 256, the last one zero; 2 announced with
    // 3 sent stops at preset 2; -4 stores 0. In the last row reading ends at the gap in point 2,
    // so the count is still 3 but point 3 stays zero.
    struct Case
    {
        int announced;
        int points;
        bool shortSecond;
        int stored;
        int lastPreset; // preset of the last stored point
    } cases[] = {{300, 3, false, 256, 0}, {2, 3, false, 2, 2}, {-4, 3, false, 0, 0}, {3, 3, true, 3, 0}};
    for (const Case &c : cases) {
        SgwPtzCommand query = Ptz(104);
        // Not initialised here, so the zeros checked below rely on the read clearing the record
        // itself.
        SgwPtzConfig config;
        Gw().Once("PTZ_CONTROL", GatewayReply::Body(reply(c.announced, c.points, c.shortSecond)));
        ASSERT_EQ(0, SGW_GetPtzConfig(m_login, &query, &config)) << c.announced;
        EXPECT_EQ(c.stored, config.iCruisePtNum);
        // With nothing stored, the index below would be -1.
        if (c.stored > 0) {
            EXPECT_EQ(c.lastPreset, config.stPoints[c.stored - 1].iPresetIndex) << c.announced;
        }
        if (c.shortSecond) {
            EXPECT_EQ(2, config.stPoints[1].iPresetIndex); // read up to the gap, then nothing more
            EXPECT_EQ(0, config.stPoints[1].iDwellTime);
        }
    }
    // "WhichCommand" is required.
    SgwPtzCommand query = Ptz(104);
    SgwPtzConfig config;
    // Written out by hand, because this reply has to lack "WhichCommand". The status 200 in it
    // does not help: the last error is 401, the value a cruise read starts from.
    Gw().Once("PTZ_CONTROL", GatewayReply::Body("<Message><Pack type=\"TGW\"><Status>200</Status>"
                                                "<Description>OK</Description><Params><ChanIndexCode>C</ChanIndexCode>"
                                                "<CruiseRoute>1</CruiseRoute><CruisePtNum>0</CruisePtNum></Params>"
                                                "</Pack></Message>"));
    EXPECT_EQ(-1, SGW_GetPtzConfig(m_login, &query, &config));
    EXPECT_EQ(401, SGW_GetLastError());
}

// ---------------------------------------------------------------- device configuration

TEST_F(Config, ConfigurationSizesAndIds)
{
    // Larger than the biggest record, 4692 bytes, so the size passed in decides the outcome and
    // not the real memory.
    unsigned char buffer[8192];
    int returned = -1;
    SgwConfigQuery q = Target(1202); // a write id
    // The size of 1 would be too small as well, but the unknown id is what gets reported, so the
    // id is checked before the size.
    EXPECT_EQ(-1, SGW_GetDevConfigParam(m_login, &q, buffer, 1, &returned));
    EXPECT_EQ(SGW_ERR_CONFIG_CMD_UNKNOWN, SGW_GetLastError());
    q = Target(1201);
    EXPECT_EQ(-1, SGW_SetDevConfigParam(m_login, &q, buffer, 1));
    EXPECT_EQ(SGW_ERR_CONFIG_CMD_UNKNOWN, SGW_GetLastError());

    // A read id with the exact size of its record. The matching write id is one higher: 1201 reads
    // and 1202 writes the same 160 bytes.
    struct Case
    {
        int readId;
        int size;
    } cases[] = {{1201, 160}, {1301, 152}, {1305, 152}, {1309, 148}, {1311, 280}, {1313, 4692}};
    for (const Case &c : cases) {
        q = Target(c.readId);
        std::memset(buffer, 'x', sizeof(buffer));
        returned = -1;
        // One byte short is enough to be refused, 159 for id 1201. A read then leaves both the
        // buffer and the returned size untouched, and it reports a different error than the write
        // with the same size.
        EXPECT_EQ(-1, SGW_GetDevConfigParam(m_login, &q, buffer, c.size - 1, &returned)) << c.readId;
        EXPECT_EQ(SGW_ERR_BUFFER_TOO_SMALL, SGW_GetLastError());
        EXPECT_EQ('x', buffer[0]);
        EXPECT_EQ(-1, returned);
        q = Target(c.readId + 1);
        EXPECT_EQ(-1, SGW_SetDevConfigParam(m_login, &q, buffer, c.size - 1)) << c.readId + 1;
        EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());
    }
    EXPECT_TRUE(Gw().Frames().empty());
}

// Compares the complete request text, so element order and line breaks are fixed too. Two rounds
// run the same read, first without and then with downloaded resources.
TEST_F(Config, ReadsFindTheCameraAndAskItsDevice)
{
    Gw().Configure([](GatewayConfig &c) {
        c.configBlocks["GetMotionPara"] = "<MOTIONCFG><IsUseMotion>1</IsUseMotion><Sensitive>0</Sensitive></MOTIONCFG>";
    });
    const std::string golden = kDeviceRequestHead + "<Command>GETDEVICECONFIG</Command>\r\n"
                               "<Params>\r\n"
                               "<ConfigCmd>GetMotionPara</ConfigCmd>\r\n"
                               "<ConfigParam1>CHANNEL</ConfigParam1>\r\n"
                               "</Params>\r\n"
                               "</PPVSPMessage>\r\n"
                               "</Pack>\r\n"
                               "</Message>\r\n";
    SgwConfigQuery q = Target(1301);
    // Before a download the camera is asked for (its "ChanNum" 3 as received);
    // after one it is channel 2 of the maps. Either way channel + 1 is sent.
    for (const char *channel : {"4", "3"}) {
        Gw().ClearRecords();
        SgwMotionParam motion;
        int returned = 0;
        ASSERT_EQ(0, SGW_GetDevConfigParam(m_login, &q, &motion, sizeof(motion), &returned)) << LogText();
        EXPECT_EQ(152, returned);
        EXPECT_EQ(1, motion.iIsUseMotion);
        EXPECT_EQ(1, motion.iSensitive); // "Sensitive" 0 plus 1
        std::vector<GatewayFrame> frames = Gw().Frames();
        ASSERT_FALSE(frames.empty());
        // The first round needs two requests, the camera lookup and then the configuration read.
        // The second finds the camera locally and sends only the read.
        EXPECT_EQ(std::string(channel) == "4" ? 2u : 1u, frames.size());
        if (frames.size() == 2) {
            EXPECT_EQ("GET_CAMERA_DEVICE_INFO", frames[0].command);
        }
        std::string expected = golden;
        // Puts the channel of this round in place of the seven letters of the placeholder.
        expected.replace(expected.find("CHANNEL"), 7, channel);
        EXPECT_EQ(expected, frames.back().Text());
        // Stands at the end of the round on purpose of order: the download after round one is what
        // makes round two use the maps.
        ASSERT_EQ(0, SGW_DownloadResource(m_login));
    }
    SgwConfigQuery unknown = Target(1301);
    // The query still names device D1, but this kind of read goes by the camera, so an unknown
    // camera is an error.
    SetText(unknown.szCameraIndexCode, "CAM9");
    SgwMotionParam motion;
    int returned = 0;
    EXPECT_EQ(-1, SGW_GetDevConfigParam(m_login, &unknown, &motion, sizeof(motion), &returned));
    EXPECT_EQ(SGW_ERR_RES_NOT_FOUND, SGW_GetLastError());
}

// Checks how device values are converted on the way into the host's records, one configuration
// type after another.
TEST_F(Config, ValueRulesOfTheReads)
{
    Gw().Configure([](GatewayConfig &c) {
        // Hue, contrast, brightness and saturation, in that order. The device scale up to 255 is
        // read in steps of 25: 0 and 25 give 1, 26 gives 2, and 255 is held at 10.
        c.image[0] = 0;
        c.image[1] = 25;
        c.image[2] = 26;
        c.image[3] = 255;
        c.configBlocks["GetHideAlarmPara"] = "<HIDEALARMCFG><Sensitive>5</Sensitive></HIDEALARMCFG>";
        c.configBlocks["GetVILostPara"] = "<VILOSTCFG><IsUseVILost>1</IsUseVILost></VILOSTCFG>";
        c.configBlocks["GetAlarmInPara"] = "<ALARMININFO><AlarmInName>\xE9\x97\xA8</AlarmInName>"
                                           "<AlarmInType>1</AlarmInType><IsUseAlarmIn>1</IsUseAlarmIn></ALARMININFO>";
        // Eighteen texts, two more than the record can hold.
        std::string texts;
        for (int i = 0; i < 18; ++i)
            texts += "<STRINGINFO><String>t" + std::to_string(i) + "</String><IsShowString>1</IsShowString>"
                     "<XPos>" + std::to_string(i) + "</XPos><YPos>2</YPos></STRINGINFO>";
        c.configBlocks["GetShowStringPara"] = "<SHOWSTRINGINFO>" + texts + "</SHOWSTRINGINFO>";
    });
    int returned = 0;
    SgwConfigQuery q = Target(1201);
    SgwImageParam image;
    ASSERT_EQ(0, SGW_GetDevConfigParam(m_login, &q, &image, sizeof(image), &returned));
    EXPECT_EQ(1, image.iHue);
    EXPECT_EQ(1, image.iContrast);
    EXPECT_EQ(2, image.iBright);
    EXPECT_EQ(10, image.iSaturation);
    // No download has taken place in this test, so channel 3 goes out as 4.
    EXPECT_EQ("4", ConfigFrame().Value("Channel"));
    // One past the device scale: the read still succeeds, but the value comes back as 0.
    Gw().Configure([](GatewayConfig &c) { c.image[0] = 256; });
    ASSERT_EQ(0, SGW_GetDevConfigParam(m_login, &q, &image, sizeof(image), &returned));
    EXPECT_EQ(0, image.iHue);

    q = Target(1305);
    SgwHideAlarmParam hide;
    ASSERT_EQ(0, SGW_GetDevConfigParam(m_login, &q, &hide, sizeof(hide), &returned));
    // The reply has no enable element; a sensitivity of 5 on its own reads as enabled.
    EXPECT_EQ(1, hide.iEnable);
    EXPECT_EQ(5, hide.iSensitive);

    q = Target(1309);
    SgwVideoLostParam lost;
    ASSERT_EQ(0, SGW_GetDevConfigParam(m_login, &q, &lost, sizeof(lost), &returned));
    EXPECT_EQ(1, lost.iIsUseVILost);
    EXPECT_EQ(148, returned);

    // Drops the frames of the earlier reads, so OnlyFrame can show that the alarm input read sends
    // a single request.
    Gw().ClearRecords();
    q = Target(1311);
    SgwAlarmInParam alarm;
    ASSERT_EQ(0, SGW_GetDevConfigParam(m_login, &q, &alarm, sizeof(alarm), &returned));
    // The three UTF-8 bytes of the reply are one character, which takes two bytes in GB2312.
    EXPECT_EQ(std::string("\xC3\xC5"), std::string(alarm.szAlarmInName)); // GB2312
    EXPECT_EQ(1, alarm.iAlarmInType);
    const GatewayFrame f = OnlyFrame(); // the device is named: no lookup
    EXPECT_EQ("D1", f.Value("DevIndexCode"));
    // The alarm input number from Target stands where the camera reads send the channel.
    EXPECT_EQ("2", f.Value("ConfigParam1"));

    q = Target(1313);
    SgwOsdParam osd;
    ASSERT_EQ(0, SGW_GetDevConfigParam(m_login, &q, &osd, sizeof(osd), &returned));
    // Surplus texts are dropped without an error, so the last one kept is number 15, counted from
    // 0.
    EXPECT_EQ(16, osd.iStringNum); // of 18
    EXPECT_EQ(std::string("t15"), std::string(osd.stStrings[15].szString));
    EXPECT_EQ(15, osd.stStrings[15].iXPos);
    EXPECT_EQ(4692, returned);
}

TEST_F(Config, ReadFailuresLeaveTheRecordZeroed)
{
    // Four ways to fail: a refusal by the device, a success without the expected block, a wrong
    // root element and XML that breaks off. Only the refusal passes on its own status; the others
    // share one error code.
    struct Case
    {
        std::string reply;
        int error;
    } cases[] = {
        {FakeGateway::PpvspReply("GETDEVICECONFIG", 401, "Unauthorized", ""), 401},
        {FakeGateway::PpvspReply("GETDEVICECONFIG", 200, "OK", "<Other/>"), SGW_ERR_RSP_INVALID},
        {"<Messages/>", SGW_ERR_RSP_INVALID},
        {"<Message><Pack", SGW_ERR_RSP_INVALID},
    };
    SgwConfigQuery q = Target(1301);
    for (const Case &c : cases) {
        Gw().Once("GETDEVICECONFIG", GatewayReply::Body(c.reply));
        SgwMotionParam motion;
        // The fill byte and the -1 below make sure that the zeros come from the call. This differs
        // from a buffer that is too small, where neither is touched.
        std::memset(&motion, 'x', sizeof(motion));
        int returned = -1;
        EXPECT_EQ(-1, SGW_GetDevConfigParam(m_login, &q, &motion, sizeof(motion), &returned)) << c.reply;
        EXPECT_EQ(c.error, SGW_GetLastError()) << c.reply;
        EXPECT_EQ(0, returned);
        // Compares every byte of the record, not only its named values.
        EXPECT_EQ(std::string(sizeof(motion), '\0'), std::string(reinterpret_cast<char *>(&motion), sizeof(motion)));
    }
}

// The reverse of the read conversions, checked on the values that reach the gateway.
TEST_F(Config, WritesSendTheDeviceValues)
{
    SgwConfigQuery q = Target(1202);
    // Host values from 1 to 10 are multiplied by 25, so 1 is sent as 25 and 10 as 250. The 11 is
    // out of range and goes out as 0, as does the 0.
    SgwImageParam image = {0, 1, 10, 11, {}};
    ASSERT_EQ(0, SGW_SetDevConfigParam(m_login, &q, &image, sizeof(image)));
    GatewayFrame f = ConfigFrame();
    EXPECT_EQ("SETIMAGEPARAM", f.command);
    EXPECT_EQ((Names{"Channel", "Hue", "Contrast", "Bright", "Saturation"}), f.Children("Params"));
    EXPECT_EQ("0", f.Value("Hue"));
    EXPECT_EQ("25", f.Value("Contrast"));
    EXPECT_EQ("250", f.Value("Bright"));
    EXPECT_EQ("0", f.Value("Saturation"));

    q = Target(1302);
    SgwMotionParam motion = {1, 1, {}};
    ASSERT_EQ(0, SGW_SetDevConfigParam(m_login, &q, &motion, sizeof(motion)));
    // The write takes off the one that the read adds, so host value 1 is device value 0.
    EXPECT_EQ("0", ConfigFrame().Value("Sensitive"));

    q = Target(1306);
    // Switching off is expressed through the sensitivity: with iEnable 0 the 4 is sent as 0, and
    // with iEnable 1 it is sent as it is.
    SgwHideAlarmParam hide = {0, 4, {}};
    ASSERT_EQ(0, SGW_SetDevConfigParam(m_login, &q, &hide, sizeof(hide)));
    EXPECT_EQ("0", ConfigFrame().Value("Sensitive"));
    hide.iEnable = 1;
    ASSERT_EQ(0, SGW_SetDevConfigParam(m_login, &q, &hide, sizeof(hide)));
    EXPECT_EQ("4", ConfigFrame().Value("Sensitive"));

    q = Target(1314);
    SgwOsdParam osd;
    std::memset(&osd, 0, sizeof(osd));
    // The count decides what is sent: the second entry has no text, only a position, and still
    // gets its own "STRINGINFO".
    osd.iStringNum = 2;
    SetText(osd.stStrings[0].szString, "\xC3\xC5"); // GB2312
    osd.stStrings[1].iXPos = 9;
    ASSERT_EQ(0, SGW_SetDevConfigParam(m_login, &q, &osd, sizeof(osd)));
    f = ConfigFrame();
    EXPECT_EQ((Names{"STRINGINFO", "STRINGINFO"}), f.Children("SHOWSTRINGINFO"));
    EXPECT_EQ("\xE9\x97\xA8", f.Value("String")); // UTF-8 on the wire
    Gw().ClearRecords();
    // One more than the 16 entries of the record. A write is refused as a whole, whereas a read
    // with too many texts is cut down to 16.
    osd.iStringNum = 17;
    EXPECT_EQ(-1, SGW_SetDevConfigParam(m_login, &q, &osd, sizeof(osd)));
    EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());
    EXPECT_TRUE(Gw().Frames().empty());

    Gw().Once("SETDEVICECONFIG", GatewayReply::Body(FakeGateway::PpvspReply("SETDEVICECONFIG", 500, "err", "")));
    q = Target(1310);
    SgwVideoLostParam lost = {1, {}};
    EXPECT_EQ(-1, SGW_SetDevConfigParam(m_login, &q, &lost, sizeof(lost)));
    EXPECT_EQ(500, SGW_GetLastError());
}

// The device's "Status" as a pretty-printed reply has it, and texts that are
// no status: a refusal never leaves a success code.
TEST_F(Config, DeviceStatusIsReadAsANumber)
{
    // Blanks, tabs and line breaks around the number are ignored, but what remains must be a
    // number and nothing else, so "200 OK" is invalid. Zero, an empty text and 99999999999, which
    // does not fit a 32-bit int, are invalid too. A readable refusal such as 401 becomes the last
    // error.
    struct Case
    {
        std::string status;
        int result;
        int error;
    } cases[] = {
        {"200", 0, 0},
        {"\r\n    200\r\n  ", 0, 0},
        {"\t200 ", 0, 0},
        {" 401\n", -1, 401},
        {"200 OK", -1, SGW_ERR_RSP_INVALID},
        {"OK", -1, SGW_ERR_RSP_INVALID},
        {"0", -1, SGW_ERR_RSP_INVALID},
        {"", -1, SGW_ERR_RSP_INVALID},
        {"99999999999", -1, SGW_ERR_RSP_INVALID},
    };
    // The same valid write is repeated in each round, so only the status text can change the
    // result.
    SgwConfigQuery q = Target(1310);
    SgwVideoLostParam lost = {1, {}};
    for (const Case &c : cases) {
        Gw().Once("SETDEVICECONFIG",
                  GatewayReply::Body("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Message>\n  <Pack type=\"PPVSP\">\n"
                                     "    <PPVSPMessage>\n      <WhichCommand>SETDEVICECONFIG</WhichCommand>\n"
                                     "      <Status>" + c.status + "</Status>\n    </PPVSPMessage>\n  </Pack>\n"
                                     "</Message>\n"));
        EXPECT_EQ(c.result, SGW_SetDevConfigParam(m_login, &q, &lost, sizeof(lost))) << c.status;
        EXPECT_EQ(c.error, SGW_GetLastError()) << c.status;
    }
}

TEST_F(Config, AlarmInputWriteNamesAnUnnamedInput)
{
    SgwConfigQuery q = Target(1312);
    SgwAlarmInParam alarm;
    // Leaves the name empty, which is the case under test, along with the alarm type 0 expected in
    // the request.
    std::memset(&alarm, 0, sizeof(alarm));
    alarm.iIsUseAlarmIn = 1;
    ASSERT_EQ(0, SGW_SetDevConfigParam(m_login, &q, &alarm, sizeof(alarm)));
    EXPECT_EQ(std::string("AlarmIn2"), std::string(alarm.szAlarmInName)); // written into the host's record
    // The schedule expected for a record that is zero apart from iIsUseAlarmIn: seven days from
    // Monday to Sunday, each from 00:00 to 24:00.
    std::string days;
    for (const char *day : {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"})
        days += std::string("<") + day + ">\r\n<TIME>\r\n<StartTime>00:00</StartTime>\r\n<StopTime>24:00</StopTime>\r\n"
                "</TIME>\r\n</" + day + ">\r\n";
    const std::string golden = kDeviceRequestHead + "<Command>SETDEVICECONFIG</Command>\r\n"
                               "<Params>\r\n"
                               "<ConfigCmd>SetAlarmInPara</ConfigCmd>\r\n"
                               "<ConfigParam1>2</ConfigParam1>\r\n"
                               "<ConfigParam2>1</ConfigParam2>\r\n"
                               "<ConfigXML>\r\n"
                               "<ALARMININFO>\r\n"
                               "<AlarmInName>AlarmIn2</AlarmInName>\r\n"
                               "<AlarmInType>0</AlarmInType>\r\n"
                               "<IsUseAlarmIn>1</IsUseAlarmIn>\r\n"
                               "<LINKAGETYPE>\r\n"
                               "<Upload>1</Upload>\r\n"
                               "</LINKAGETYPE>\r\n"
                               "<ALARMTIME>\r\n" +
                               days +
                               "</ALARMTIME>\r\n"
                               "</ALARMININFO>\r\n"
                               "</ConfigXML>\r\n"
                               "</Params>\r\n"
                               "</PPVSPMessage>\r\n"
                               "</Pack>\r\n"
                               "</Message>\r\n";
    // OnlyFrame also shows that the write needs no camera lookup, as the device is named in the
    // query.
    EXPECT_EQ(golden, OnlyFrame().Text());
}

TEST_F(Config, PassThroughCarriesTheHostsXml)
{
    // The id is 0 because the command is the one inside the host's XML, GETX.
    SgwConfigQuery target = Target(0);
    const char *xml = "<PPVSPMessage><Command>GETX</Command></PPVSPMessage>";
    const std::string inner = "<PPVSPMessage><Status>200</Status><Value>7</Value></PPVSPMessage>";
    const std::string reply = "<Message><Pack type=\"PPVSP\">" + inner + "</Pack></Message>";
    // Unlike Once, this handler answers repeatedly: it serves both reads and the first write
    // below, until the second On replaces it.
    Gw().On("GETX", [&](const GatewayFrame &) { return GatewayReply::Body(reply); });
    // The host gets the content of "Pack" without the envelope, with an XML declaration in front
    // and a line break at the end.
    const std::string answer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + inner + "\r\n";
    // One byte more than the text, for the terminating null. The second read below takes that byte
    // away and fails.
    std::vector<char> out(answer.size() + 1, 'x');
    int returned = -1;
    ASSERT_EQ(0, SGW_GetConfigTransparent(m_login, &target, xml, 1, out.data(), static_cast<int>(out.size()),
                                          &returned))
        << LogText();
    EXPECT_EQ(answer, std::string(out.data()));
    EXPECT_EQ(0, returned);
    const GatewayFrame f = OnlyFrame();
    // The host's XML lies directly in "Pack", and the device id and index code are added around it
    // from the target.
    EXPECT_EQ((Names{"PPVSPMessage"}), f.Children("Pack"));
    EXPECT_EQ("-1", f.Value("DevId"));
    EXPECT_EQ("D1", f.Value("DevIndexCode"));

    out.assign(answer.size(), 'x'); // exactly the answer's size
    EXPECT_EQ(-1, SGW_GetConfigTransparent(m_login, &target, xml, 1, out.data(), static_cast<int>(out.size()),
                                           &returned));
    EXPECT_EQ(SGW_ERR_BUFFER_TOO_SMALL, SGW_GetLastError());

    ASSERT_EQ(0, SGW_SetConfigTransparent(m_login, &target, xml, 1));
    // Here the status stands directly under "Pack", not inside a "PPVSPMessage" as in the first
    // reply, and it is still found and reported.
    Gw().On("GETX", [](const GatewayFrame &) {
        return GatewayReply::Body("<Message><Pack type=\"PPVSP\"><Status>500</Status></Pack></Message>");
    });
    EXPECT_EQ(-1, SGW_SetConfigTransparent(m_login, &target, xml, 1));
    EXPECT_EQ(500, SGW_GetLastError());

    Gw().ClearRecords();
    // The XML has no closing tag, and the call is refused before a request goes out.
    EXPECT_EQ(-1, SGW_SetConfigTransparent(m_login, &target, "<a>", 3));
    EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());
    EXPECT_TRUE(Gw().Frames().empty());
}
