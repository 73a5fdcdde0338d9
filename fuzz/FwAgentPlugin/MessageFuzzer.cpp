// Upgrade-server messages come from a peer: any text must read to a message
// of a known pair or to nothing, and whatever a body reads must write back
// and read again to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Message.h"
#include "ParseXmlHelper.h"
#include "UpgradeProtocol.h"

namespace {

template <class Body>
void RoundTrip(const std::string &text)
{
    Body body;
    if (!fwagent::TParseXmlDoc(body, text, body.GetName()))
        return;
    const std::string once = fwagent::TBuildXmlDoc(body, "");
    Body again;
    if (once.empty() || !fwagent::TParseXmlDoc(again, once, again.GetName()))
        std::abort();
    if (fwagent::TBuildXmlDoc(again, "") != once)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    auto *protocol = fwagent::CUpgradeProtocol::GetInstance();
    const auto message = protocol->ParseUpgradeMessage(text);
    if (message) {
        if (message->Type == fwagent::kMessageUnknown || message->Command == fwagent::kCommandUnknown ||
            !message->Msg.Pack)
            std::abort();
        const std::string written = message->MessageToXml();
        if (written.empty() || written.back() != '\0')
            std::abort();
        const auto back = protocol->ParseUpgradeMessage(written);
        if (!back || back->Type != message->Type || back->Command != message->Command ||
            back->Msg.Pack->GetName() != message->Msg.Pack->GetName())
            std::abort();
    }
    RoundTrip<fwagent::ResponseStatus>(text);
    RoundTrip<fwagent::DHShareKeyReq>(text);
    RoundTrip<fwagent::DHShareKeyRsp>(text);
    RoundTrip<fwagent::AddDevicesReq>(text);
    RoundTrip<fwagent::DelDevicesReq>(text);
    RoundTrip<fwagent::DeviceUpdateInfosPost>(text);
    RoundTrip<fwagent::SetDevUpdateReqs>(text);
    RoundTrip<fwagent::NotifyDevUpdateStates>(text);
    return 0;
}
