/*
 * Hands tasks to the plug-in's worker loop, sets up the key agreement's group there and wipes
 * credentials from task copies.
 */
#include "UpgradeServerTasks.h"

#include <openssl/crypto.h>

#include "PluginLog.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

#define kSource "FwAgentPlugin/logical/UpgradeServer/UpgradeServerTasks.cpp"

namespace FwAgentPlugin {

bool PostToWorker(Zezoz::CTask *task)
{
    if (task == nullptr)
        return false;
    return Zezoz::CSingleton<Zezoz::CPluginMessageLoop>::Instance()->PostTask(task);
}

void WipeText(std::string &text)
{
    // OPENSSL_cleanse is a write the compiler may not drop, and it must precede clear, which only
    // resets the length and leaves the bytes in memory.
    if (!text.empty())
        OPENSSL_cleanse(&text[0], text.size());
    text.clear();
}

void CInitDHParamsTask::Run()
{
    if (!SharedKeyAgreement().SetGroupParameters())
        Log()->Error(kLogger, "Failed to set the Diffie-Hellman parameters.",
                     ZEZOZ_LOCATION(kSource, "void FwAgentPlugin::CInitDHParamsTask::Run()"));
}

CAddDevicesTask::~CAddDevicesTask()
{
    for (talvix::UpgradeDeviceInfo &device : m_devices) {
        WipeText(device.Login.UserName);
        WipeText(device.Login.Password);
    }
}

} // namespace FwAgentPlugin
