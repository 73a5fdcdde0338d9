// Readers of the gateway protocol on texts too large for a session's reply
// buffers: what a record has no room for is not stored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sgw_client_protocol.h"

// The reply announces 300 points and really carries 300, so neither the count nor the list ends
// the reading early. The reader has to stop by itself at 256, and it must report the number
// stored, not the number announced.
TEST(ProtocolReaders, CruisePointsStopAtTheRecordsRoom)
{
    std::string params = "<ChanIndexCode>C</ChanIndexCode><CruiseRoute>1</CruiseRoute><CruisePtNum>300</CruisePtNum>";
    for (int i = 1; i <= 300; ++i)
        params += "<PointParam><PresetIndex>" + std::to_string(i) +
                  "</PresetIndex><DwellTime>1</DwellTime><Speed>1</Speed></PointParam>";
    const std::string reply = "<Message><Pack type=\"TGW\"><WhichCommand>PTZ_CONTROL</WhichCommand>"
                              "<Status>200</Status><Description>OK</Description><Params>" +
                              params + "</Params></Pack></Message>";
    // The guard array sits directly behind the record, and its 0x5A bytes are compared at the end.
    // A write running past the last point changes them.
    struct Guarded
    {
        SgwPtzConfig config;
        unsigned char after[64];
    } g;
    std::memset(&g, 0, sizeof(g));
    std::memset(g.after, 0x5A, sizeof(g.after));
    SgwXmlDoc doc;
    int status = 0;
    std::string description;
    ASSERT_EQ(0, CTgwPtzControlReq::ParseGetPtzConfigRsp(doc, reply.c_str(), &g.config, &status, &description));
    EXPECT_EQ(256, g.config.iCruisePtNum);
    // Indexes in the reply start at 1, so slot 255 holds preset 256.
    EXPECT_EQ(256, g.config.stPoints[255].iPresetIndex);
    EXPECT_EQ(std::string(sizeof(g.after), '\x5A'), std::string(reinterpret_cast<char *>(g.after), sizeof(g.after)));
}

TEST(ProtocolReaders, OsdTextsStopAtSixteen)
{
    std::string texts;
    // Both limits are passed at once: 40 texts, each 200 letters long. Text i uses letter 'a' + i
    // and position i, so slot 15 must show 'p' and 15.
    for (int i = 0; i < 40; ++i)
        texts += "<STRINGINFO><String>" + std::string(200, 'a' + i % 26) + "</String><XPos>" + std::to_string(i) +
                 "</XPos></STRINGINFO>";
    const std::string reply = "<Message><Pack type=\"PPVSP\"><PPVSPMessage><Status>200</Status><Params><ConfigXML>"
                              "<SHOWSTRINGINFO>" + texts + "</SHOWSTRINGINFO></ConfigXML></Params></PPVSPMessage>"
                              "</Pack></Message>";
    struct Guarded
    {
        SgwOsdParam osd;
        unsigned char after[64];
    } g;
    std::memset(&g, 0, sizeof(g));
    std::memset(g.after, 0x5A, sizeof(g.after));
    SgwXmlDoc doc(reply.c_str());
    int error = 0;
    // The status is read first, from the same parsed document the texts are then taken from.
    ASSERT_EQ(0, ParsePpvspStatus(doc, &error));
    ASSERT_EQ(0, CTgwDeviceConfigReq::ParseShowStringParaRsp(doc, &g.osd, &error));
    EXPECT_EQ(16, g.osd.iStringNum);
    EXPECT_EQ(15, g.osd.stStrings[15].iXPos);
    EXPECT_EQ(std::string(127, 'p'), std::string(g.osd.stStrings[15].szString)); // 127 bytes and the zero
    EXPECT_EQ(std::string(sizeof(g.after), '\x5A'), std::string(reinterpret_cast<char *>(g.after), sizeof(g.after)));
}
