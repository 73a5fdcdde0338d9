// The upgrade server takes requests from any local client: any text either
// is refused or gets an answer of the same command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "PatchSession.h"
#include "PatchStore.h"
#include "UpgradeProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static patchservice::CPatchStore store;
    patchservice::CPatchSession session(store);
    const std::string text(reinterpret_cast<const char *>(data), size);
    const patchservice::CPatchSession::Reply reply = session.HandleText(text);
    if (reply.refused) {
        if (!reply.text.empty())
            std::abort();
        return 0;
    }
    const auto answer = fwagent::CUpgradeProtocol::GetInstance()->ParseUpgradeMessage(reply.text);
    if (!answer || answer->Type != fwagent::kMessageRsp || answer->Msg.Command != reply.command)
        std::abort();
    store.Reset();
    return 0;
}
