#pragma once
// Builds the four requests the plug-in sends and reads what the upgrade
// server sends back. Stateless; one process-wide instance.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Message.h"
#include "MessageBody.h"
#include "UpgradeServerInterface.h"

namespace fwagent {

class CUpgradeProtocol
{
public:
    static constexpr int kDevicesPerMessage = 500;
    static constexpr int kRequestsPerMessage = 100;

    // Made on first use, deleted at exit.
    static CUpgradeProtocol *GetInstance();

    // {REQ, EXCHANGE_PUBLICKEY} with a copy of body and the given token.
    std::shared_ptr<UpgradeMessage> BuildExchangePublicKeyMessage(const DHShareKeyReq &body,
                                                                  const std::string &token);
    // {REQ, NOTIFY_DEVICE_DEL} with every GUID; null for an empty list.
    std::shared_ptr<UpgradeMessage> BuildDelDevicesMessage(const std::vector<std::string> &guids);
    // {REQ, NOTIFY_DEVICE_ADD}, one per page of 500 devices whose credentials
    // are already encrypted; empty for an empty list.
    std::vector<std::shared_ptr<UpgradeMessage>> BuildAddDevicesMessages(
        const std::vector<talvix::UpgradeDeviceInfo> &devices, const std::string &token,
        const std::string &dataRandomKey, const std::string &securityId);
    // {REQ, SET_DEVICE_UPDATE}, one per page of 100 requests; empty for none.
    std::vector<std::shared_ptr<UpgradeMessage>> BuildSetDeviceUpdateMessages(
        const std::vector<talvix::UpgradeRequestInfo> &requests);

    // {Type, Command} of a "Message" document; {0, 0} when it cannot be read.
    std::pair<MessageType, CommandType> ParseMessageMeta(const std::string &text);
    // The message with the body its (Command, Type) pair carries; null for
    // an unreadable text or a pair the protocol does not have.
    std::shared_ptr<UpgradeMessage> ParseUpgradeMessage(const std::string &text);

    // The body class of a (Command, Type) pair, empty; null for a pair the
    // protocol does not have. An EXCHANGE_PUBLICKEY answer is a DHShareKeyRsp
    // when its Pack holds that element (packsKeyAnswer), else a status.
    static std::shared_ptr<IMessageBody> CreateBody(MessageType type, CommandType command, bool packsKeyAnswer);
};

} // namespace fwagent
