#pragma once
// The stream push requests: the gateway pushes a device's stream to an
// address of the host's choice ("PLAY_STREAM_REQ") until it is told to stop
// ("STOP_STREAM_REQ").
#include <string>

#include "sgw_xml_doc.h"

class CTgwPlayStreamReq
{
public:
    std::string devIndexCode;
    int channel = 0;
    int linkType = 0;   // 1 "TCP", else "UDP"
    int streamType = 0; // non-zero "SUB", else "MAIN"
    std::string sinkIp;
    int sinkPort = 0;

    int FormPlayStreamReq(SgwXmlDoc &doc) const;
    // Sets the reply text itself. 0 with the gateway's session number (0 or
    // more); -1 otherwise. The "Result" text, when there is one, goes to
    // *description.
    static int ParsePlayStreamRsp(SgwXmlDoc &doc, const char *reply, int *session, std::string *description);
};

class CTgwStopStreamReq
{
public:
    std::string devIndexCode;
    int linkType = 0; // 1 "TCP", else "UDP"
    int session = 0;

    int FormStopStreamReq(SgwXmlDoc &doc) const;
    // Sets the reply text itself. 0 when "Result" is absent or its "id" is
    // "200"; -1 otherwise.
    static int ParseStopStreamRsp(SgwXmlDoc &doc, const char *reply);
};
