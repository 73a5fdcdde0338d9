/*
 * Translates between the Message envelope and its XML element, and between type and command values
 * and their protocol texts. Reading fills the header texts first and then lets the body already
 * set in Pack read its own element. Writing goes the same way round: header fields, the Pack
 * element, then the body's element inside it.
 */
#include "Message.h"

#include <cstring>

#include "ParseXmlHelper.h"
#include "ParseXMLUtil.h"
#include "XmlFields.h"

namespace fwagent {

namespace {
// The index is the enum value, so a text's place must match MessageType; entry 0 stands for
// unknown.
const char *const kTypeTexts[] = {"", "REQ", "RSP", "POST"};
// Indexed by CommandType in the same way: a new command needs its text here at the position of its
// enum value.
const char *const kCommandTexts[] = {"",
                                     "EXCHANGE_PUBLICKEY",
                                     "NOTIFY_DEVICE_ADD",
                                     "NOTIFY_DEVICE_DEL",
                                     "NOTIFY_DEVICE_NEEDUPDATE",
                                     "SET_DEVICE_UPDATE",
                                     "NOTIFY_DEVICE_UPDATE_STATUS"};
// Counts include the empty entry: 4 types and 7 commands, so the valid values are 1 to 3 and 1 to
// 6.
constexpr int kTypeCount = sizeof kTypeTexts / sizeof kTypeTexts[0];
constexpr int kCommandCount = sizeof kCommandTexts / sizeof kCommandTexts[0];

// The envelope's texts, in element order; Pack follows them.
const TField<Message> kMessageFields[] = {{"Sequence", &Message::Sequence}, {"Type", &Message::Type},
                                          {"Token", &Message::Token},       {"Command", &Message::Command},
                                          {"DataRandomKey", &Message::DataRandomKey}, {"SecuID", &Message::SecuID}};

// libxml2 takes unsigned characters; only the pointer type changes, so the text must already be
// UTF-8.
const xmlChar *X(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

// The first child element of parent named name, or null.
xmlNodePtr ChildElement(xmlNodePtr parent, const char *name)
{
    xmlNodePtr cursor = parent != nullptr ? parent->children : nullptr;
    // FindElement moves cursor to the match, so cursor is a result only when the call succeeds.
    return FindElement(cursor, name) ? cursor : nullptr;
}
} // namespace

MessageType MessageTypeFromText(const std::string &text)
{
    // Starts at 1 to skip the unknown entry. "RSP" matches at 2 and gives kMessageRsp, while "rsp"
    // matches nothing and gives 0.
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
    // The range check keeps a value cast from outside the enum from indexing past the table: 5
    // gives "SET_DEVICE_UPDATE", 7 gives an empty text.
    return command > 0 && command < kCommandCount ? kCommandTexts[command] : "";
}

void Message::FromXml(xmlNodePtr element)
{
    // Returns before touching a field; likewise a header element that is absent later on leaves
    // its member at the earlier value.
    if (element == nullptr || element->children == nullptr)
        return;
    // By name, not in order: the meaning of a message (its type and command)
    // must not depend on which other header elements stand before them.
    for (const TField<Message> &f : kMessageFields)
        if (xmlNodePtr node = ChildElement(element, f.name))
            this->*f.text = Utf8ToAnsi(GetNodeText(node).c_str());
    // The caller chooses the body's type beforehand, and its GetName decides which element is
    // looked for. If Pack holds no such element, the body stays as it was.
    if (Pack)
        if (xmlNodePtr body = PackedElement(element, Pack->GetName().c_str()))
            Pack->FromXml(body);
}

xmlNodePtr Message::PackedElement(xmlNodePtr element, const char *name)
{
    // The calls can be nested because ChildElement takes a null parent, so a message without Pack
    // simply gives null.
    return ChildElement(ChildElement(element, "Pack"), name);
}

xmlNodePtr Message::ToXml() const
{
    xmlNodePtr root = NewElement("Message");
    WriteFields(root, *this, kMessageFields);
    // Made even without a body, so the six texts and Pack always give seven children.
    xmlNodePtr pack = xmlNewChild(root, nullptr, X("Pack"), nullptr);
    // xmlAddChild makes the body's element part of the tree; freeing the root frees it too.
    if (Pack)
        xmlAddChild(pack, Pack->ToXml());
    return root;
}

std::string UpgradeMessage::MessageToXml() const
{
    // Only Msg is passed on. The enum members Type and Command do not reach the document, so the
    // texts Msg.Type and Msg.Command must be set before.
    return TBuildXmlDoc(Msg, "v1.0");
}

} // namespace fwagent
