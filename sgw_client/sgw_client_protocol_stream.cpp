// The stream push requests and their readers.
#include "sgw_client_protocol_stream.h"

#include "sgw_client_protocol_internal.h"

using namespace sgw_proto;

namespace {

const char *LinkText(int linkType)
{
    return linkType == 1 ? "TCP" : "UDP";
}

// Into "Message" and, when there is one, "Pack"; false without "Message".
bool EnterMediaReply(SgwXmlDoc &doc, const char *reply)
{
    doc.SetText(reply); // read whatever the parse found
    if (!StepInto(doc, "Message"))
        return false;
    StepInto(doc, "Pack");
    return true;
}

} // namespace

int CTgwPlayStreamReq::FormPlayStreamReq(SgwXmlDoc &doc) const
{
    BeginEnvelope(doc, kSgwDeclD1, nullptr, std::string(), "NVP");
    Add(doc, "Command", "PLAY_STREAM_REQ");
    Add(doc, "DevIndexCode", devIndexCode);
    Add(doc, "Channel", channel);
    Add(doc, "LinkType", LinkText(linkType));
    Add(doc, "ChannelType", streamType != 0 ? "SUB" : "MAIN");
    Add(doc, "SinkIP", sinkIp);
    Add(doc, "SinkPort", sinkPort);
    Add(doc, "RegDevType", 1);
    return 0;
}

int CTgwPlayStreamReq::ParsePlayStreamRsp(SgwXmlDoc &doc, const char *reply, int *session,
                                          std::string *description)
{
    if (!EnterMediaReply(doc, reply))
        return -1;
    // A reply without "Result" is not refused yet; the session below decides. The text is stored
    // before the "id" is checked, so the reason for a refusal reaches the caller too.
    if (Find(doc, "Result")) {
        *description = doc.ElementData();
        if (doc.ElementAttribute("id") != "200")
            return -1;
    }
    // Starts at -1 because 0 is a valid session. *session is written only on success and keeps its
    // old value otherwise.
    int value = -1;
    if (!ReadInt(doc, "Session", &value) || value < 0)
        return -1;
    *session = value;
    return 0;
}

int CTgwStopStreamReq::FormStopStreamReq(SgwXmlDoc &doc) const
{
    BeginEnvelope(doc, kSgwDeclD2, nullptr, std::string(), "NVP");
    Add(doc, "Command", "STOP_STREAM_REQ");
    Add(doc, "DevIndexCode", devIndexCode);
    Add(doc, "LinkType", LinkText(linkType));
    // The number ParsePlayStreamRsp delivered for this stream; it has to be kept from the play
    // reply until the stop.
    Add(doc, "Session", session);
    Add(doc, "RegDevType", 1);
    return 0;
}

int CTgwStopStreamReq::ParseStopStreamRsp(SgwXmlDoc &doc, const char *reply)
{
    if (!EnterMediaReply(doc, reply))
        return -1;
    // The "id" is looked at only when "Result" was found, since the attribute is read from the
    // element Find stopped at. Unlike the play reader, this one hands out no text.
    if (Find(doc, "Result") && doc.ElementAttribute("id") != "200")
        return -1;
    return 0;
}
