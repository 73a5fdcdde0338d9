#include "Message.h"

#include <cstring>

#include "ParseXmlHelper.h"
#include "ParseXMLUtil.h"
#include "XmlFields.h"

namespace fwagent {

namespace {
const char *const kTypeTexts[] = {"", "REQ", "RSP", "POST"};
const char *const kCommandTexts[] = {"",
                                     "EXCHANGE_PUBLICKEY",
                                     "NOTIFY_DEVICE_ADD",
                                     "NOTIFY_DEVICE_DEL",
                                     "NOTIFY_DEVICE_NEEDUPDATE",
                                     "SET_DEVICE_UPDATE",
                                     "NOTIFY_DEVICE_UPDATE_STATUS"};
constexpr int kTypeCount = sizeof kTypeTexts / sizeof kTypeTexts[0];
constexpr int kCommandCount = sizeof kCommandTexts / sizeof kCommandTexts[0];

// The envelope's texts, in element order; Pack follows them.
const TField<Message> kMessageFields[] = {{"Sequence", &Message::Sequence}, {"Type", &Message::Type},
                                          {"Token", &Message::Token},       {"Command", &Message::Command},
                                          {"DataRandomKey", &Message::DataRandomKey}, {"SecuID", &Message::SecuID}};

const xmlChar *X(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}
} // namespace

MessageType MessageTypeFromText(const std::string &text)
{
    for (int i = 1; i < kTypeCount; ++i)
        if (text == kTypeTexts[i])
            return static_cast<MessageType>(i);
    return kMessageUnknown;
}

CommandType CommandTypeFromText(const std::string &text)
{
    for (int i = 1; i < kCommandCount; ++i)
        if (text == kCommandTexts[i])
            return static_cast<CommandType>(i);
    return kCommandUnknown;
}

const char *MessageTypeText(MessageType type)
{
    return type > 0 && type < kTypeCount ? kTypeTexts[type] : "";
}

const char *CommandText(CommandType command)
{
    return command > 0 && command < kCommandCount ? kCommandTexts[command] : "";
}

void Message::FromXml(xmlNodePtr element)
{
    if (element == nullptr || element->children == nullptr)
        return;
    COrderedReader r(element);
    ReadFields(r, *this, kMessageFields);
    xmlNodePtr pack = r.Element("Pack");
    if (pack == nullptr || !Pack)
        return;
    xmlNodePtr body = pack->children;
    if (FindElement(body, Pack->GetName().c_str()))
        Pack->FromXml(body);
}

xmlNodePtr Message::ToXml() const
{
    xmlNodePtr root = NewElement("Message");
    WriteFields(root, *this, kMessageFields);
    xmlNodePtr pack = xmlNewChild(root, nullptr, X("Pack"), nullptr);
    if (Pack)
        xmlAddChild(pack, Pack->ToXml());
    return root;
}

void MessageMeta::FromXml(xmlNodePtr element)
{
    if (element == nullptr || element->children == nullptr)
        return;
    COrderedReader r(element);
    r.Text("Type", Type);
    r.Text("Command", Command);
}

std::string UpgradeMessage::MessageToXml() const
{
    return TBuildXmlDoc(Msg, "v1.0");
}

} // namespace fwagent
