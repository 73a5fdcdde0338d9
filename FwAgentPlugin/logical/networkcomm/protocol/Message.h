#pragma once
// The Message envelope of the upgrade-server protocol: who asks what, and a
// Pack element with exactly one body.
#include <cstdint>
#include <memory>
#include <string>

#include <libxml/tree.h>

#include "MessageBody.h"

namespace fwagent {

enum MessageType : int32_t { kMessageUnknown = 0, kMessageReq = 1, kMessageRsp = 2, kMessagePost = 3 };

enum CommandType : int32_t {
    kCommandUnknown = 0,
    kExchangePublicKey = 1,
    kNotifyDeviceAdd = 2,
    kNotifyDeviceDel = 3,
    kNotifyDeviceNeedUpdate = 4,
    kSetDeviceUpdate = 5,
    kNotifyDeviceUpdateStatus = 6,
};

// Exact, whole-text, case-sensitive mappings; anything else is unknown (0),
// and unknown values give an empty text.
MessageType MessageTypeFromText(const std::string &text);
CommandType CommandTypeFromText(const std::string &text);
const char *MessageTypeText(MessageType type);
const char *CommandText(CommandType command);

// Plain structure; copies share the body.
struct Message
{
    std::string Sequence;
    std::string Type;
    std::string Token;
    std::string Command;
    std::string DataRandomKey;
    std::string SecuID;
    std::shared_ptr<IMessageBody> Pack;

    // Each header text from the first child element of its name, wherever
    // it stands among the others; then, when a body is set, the body from
    // the first element of its name in Pack (a body is never created here).
    void FromXml(xmlNodePtr element);
    // The first element named name inside the Pack of a Message element;
    // null when there is none.
    static xmlNodePtr PackedElement(xmlNodePtr element, const char *name);
    // The "Message" element with all seven children in order.
    xmlNodePtr ToXml() const;
};

struct UpgradeMessage
{
    MessageType Type = kMessageUnknown;
    CommandType Command = kCommandUnknown;
    fwagent::Message Msg;

    // The UTF-8 document of Msg (root attribute version "v1.0"), followed by
    // one zero byte.
    std::string MessageToXml() const;
};

} // namespace fwagent
