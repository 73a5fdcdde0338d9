/*
 * Builds outgoing upgrade requests and turns received documents back into messages with the
 * fitting body. Each builder copies its input into a body object and lets NewRequest put the
 * envelope around it; long device and request lists are first cut into pages, one message per
 * page. On the way in, the header's type and command choose the body class through CreateBody, and
 * that body then reads its own element. The class keeps no state between calls.
 */
#include "UpgradeProtocol.h"

#include "PageSplitter.h"
#include "ParseXmlHelper.h"
#include "zezoz/Encrypt.h"
#include "zezoz/GuidUtil.h"
#include "zezoz/Singleton.h"

namespace fwagent {

namespace {

// A new request envelope of command with its own Sequence.
std::shared_ptr<UpgradeMessage> NewRequest(CommandType command, const std::string &token,
                                           std::shared_ptr<IMessageBody> body)
{
    // Type and command are stored twice, as enum values for the code and as text for the document,
    // so both forms must be set from the same arguments. Each call draws a new GUID, so the pages
    // of one list differ in their Sequence.
    auto message = std::make_shared<UpgradeMessage>();
    message->Type = kMessageReq;
    message->Command = command;
    message->Msg.Sequence = Zezoz::GuidUtil::CreateGuid();
    message->Msg.Type = MessageTypeText(kMessageReq);
    message->Msg.Token = token;
    message->Msg.Command = CommandText(command);
    message->Msg.Pack = std::move(body);
    return message;
}

// The token of requests that carry no secret: the digest of no bytes.
std::string EmptyInputToken()
{
    std::string token;
    Zezoz::Encrypt::Sha256AndBase64(nullptr, 0, token);
    return token;
}

} // namespace

CUpgradeProtocol *CUpgradeProtocol::GetInstance()
{
    return Zezoz::CSingleton<CUpgradeProtocol>::Instance();
}

std::shared_ptr<UpgradeMessage> CUpgradeProtocol::BuildExchangePublicKeyMessage(const DHShareKeyReq &body,
                                                                                const std::string &token)
{
    return NewRequest(kExchangePublicKey, token, std::make_shared<DHShareKeyReq>(body));
}

std::shared_ptr<UpgradeMessage> CUpgradeProtocol::BuildDelDevicesMessage(const std::vector<std::string> &guids)
{
    // All GUIDs go into a single message however many there are; unlike the device and request
    // lists, this one is not paged.
    if (guids.empty())
        return nullptr;
    auto body = std::make_shared<DelDevicesReq>();
    for (const std::string &guid : guids) {
        auto device = std::make_shared<DelDevicesReq::Device>();
        device->Guid = guid;
        body->Items.push_back(device);
    }
    return NewRequest(kNotifyDeviceDel, EmptyInputToken(), body);
}

std::vector<std::shared_ptr<UpgradeMessage>> CUpgradeProtocol::BuildAddDevicesMessages(
    const std::vector<talvix::UpgradeDeviceInfo> &devices, const std::string &token, const std::string &dataRandomKey,
    const std::string &securityId)
{
    std::vector<std::shared_ptr<UpgradeMessage>> messages;
    // This return is needed because GetPageCount answers 1 when there are no pages: the loop would
    // otherwise build one message without devices.
    if (devices.empty())
        return messages;
    CPageSplitter<talvix::UpgradeDeviceInfo> splitter;
    // The page size must be set before SetList, which does the cutting. 1001 devices give pages of
    // 500, 500 and 1 and so three messages; 1000 devices give exactly two.
    splitter.SetPageSize(kDevicesPerMessage);
    splitter.SetList(devices);
    std::vector<talvix::UpgradeDeviceInfo> page;
    for (int i = 0; i < splitter.GetPageCount(); ++i) {
        splitter.GetPage(i, page);
        auto body = std::make_shared<AddDevicesReq>();
        for (const talvix::UpgradeDeviceInfo &info : page) {
            auto device = std::make_shared<AddDevicesReq::Device>();
            device->Name = info.Name;
            device->Guid = info.Guid;
            device->UserName = info.Login.UserName;
            // User name and password are copied as they come. Nothing is encrypted here, so the
            // caller must pass them encrypted already.
            device->Pwd = info.Login.Password;
            auto network = std::make_shared<Network>();
            network->Ip = info.Login.Address;
            network->Port = info.Login.Port;
            device->Networks.push_back(network);
            body->Items.push_back(device);
        }
        auto message = NewRequest(kNotifyDeviceAdd, token, body);
        // Every page carries the same token, key and security id, so each message can be read
        // without the others.
        message->Msg.DataRandomKey = dataRandomKey;
        message->Msg.SecuID = securityId;
        messages.push_back(message);
    }
    return messages;
}

std::vector<std::shared_ptr<UpgradeMessage>> CUpgradeProtocol::BuildSetDeviceUpdateMessages(
    const std::vector<talvix::UpgradeRequestInfo> &requests)
{
    std::vector<std::shared_ptr<UpgradeMessage>> messages;
    // As with the devices, an empty list would otherwise produce one message with an empty body.
    if (requests.empty())
        return messages;
    CPageSplitter<talvix::UpgradeRequestInfo> splitter;
    splitter.SetPageSize(kRequestsPerMessage);
    splitter.SetList(requests);
    // The digest input is the same for every page, so the token is made once, ahead of the loop.
    // 250 requests then give three messages of 100, 100 and 50 with this token.
    const std::string token = EmptyInputToken();
    std::vector<talvix::UpgradeRequestInfo> page;
    for (int i = 0; i < splitter.GetPageCount(); ++i) {
        splitter.GetPage(i, page);
        auto body = std::make_shared<SetDevUpdateReqs>();
        for (const talvix::UpgradeRequestInfo &info : page) {
            auto request = std::make_shared<DevUpdateReq>();
            request->Name = info.Name;
            request->Guid = info.Guid;
            request->UpdatePackageName = info.UpdatePackageName;
            request->UpdatePackagPath = info.UpdatePackagPath;
            request->StateFeedBack = info.StateFeedBack;
            body->Items.push_back(request);
        }
        messages.push_back(NewRequest(kSetDeviceUpdate, token, body));
    }
    return messages;
}

std::pair<MessageType, CommandType> CUpgradeProtocol::ParseMessageMeta(const std::string &text)
{
    // Only the header is filled and no body is created, so a pair can be returned here for which
    // ParseUpgradeMessage gives null.
    Message header;
    if (!TParseXmlDoc(header, text, "Message"))
        return {kMessageUnknown, kCommandUnknown};
    return {MessageTypeFromText(header.Type), CommandTypeFromText(header.Command)};
}

std::shared_ptr<IMessageBody> CUpgradeProtocol::CreateBody(MessageType type, CommandType command,
                                                           bool packsKeyAnswer)
{
    if (type == kMessageReq) {
        switch (command) {
        case kExchangePublicKey: return std::make_shared<DHShareKeyReq>();
        case kNotifyDeviceAdd: return std::make_shared<AddDevicesReq>();
        case kNotifyDeviceDel: return std::make_shared<DelDevicesReq>();
        case kSetDeviceUpdate: return std::make_shared<SetDevUpdateReqs>();
        default: return nullptr;
        }
    }
    if (type == kMessageRsp) {
        switch (command) {
        case kExchangePublicKey:
            // The flag matters for this one pair only. An answer without the key element is taken
            // as a plain status, which is how a refusal can arrive in place of a key.
            if (packsKeyAnswer)
                return std::make_shared<DHShareKeyRsp>();
            return std::make_shared<ResponseStatus>();
        case kNotifyDeviceAdd:
        case kNotifyDeviceDel:
        case kSetDeviceUpdate: return std::make_shared<ResponseStatus>();
        default: return nullptr;
        }
    }
    if (type == kMessagePost) {
        switch (command) {
        case kNotifyDeviceNeedUpdate: return std::make_shared<DeviceUpdateInfosPost>();
        case kNotifyDeviceUpdateStatus: return std::make_shared<NotifyDevUpdateStates>();
        default: return nullptr;
        }
    }
    return nullptr;
}

namespace {
// A received document read once: the header gives the pair, the pair the
// body, and the body is filled from the same tree. Null result for a pair
// the protocol does not have.
struct ReceivedMessage
{
    std::shared_ptr<UpgradeMessage> result;

    // Called by TParseXmlDoc with the "Message" element. result is set last, so it stays null when
    // the pair has no body class.
    void FromXml(xmlNodePtr element)
    {
        auto message = std::make_shared<UpgradeMessage>();
        message->Msg.FromXml(element);
        message->Type = MessageTypeFromText(message->Msg.Type);
        message->Command = CommandTypeFromText(message->Msg.Command);
        // Looked up before the body is created, because type and command alone do not tell a key
        // answer from a status.
        const bool keyAnswer = Message::PackedElement(element, "DHShareKeyRsp") != nullptr;
        message->Msg.Pack = CUpgradeProtocol::CreateBody(message->Type, message->Command, keyAnswer);
        if (!message->Msg.Pack)
            return;
        // The body names the element it reads. When that element is absent the message is still
        // returned, with the body as it was constructed, so a non-null result does not prove that
        // body data arrived.
        if (xmlNodePtr body = Message::PackedElement(element, message->Msg.Pack->GetName().c_str()))
            message->Msg.Pack->FromXml(body);
        result = message;
    }
};
} // namespace

std::shared_ptr<UpgradeMessage> CUpgradeProtocol::ParseUpgradeMessage(const std::string &text)
{
    ReceivedMessage received;
    if (!TParseXmlDoc(received, text, "Message"))
        return nullptr;
    // TParseXmlDoc is also true for a document whose pair has no body class; result is null then,
    // so both kinds of failure look the same to the caller.
    return received.result;
}

} // namespace fwagent
