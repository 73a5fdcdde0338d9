/*
 * Turns a kept device's sealed password into a login id of the device SDK, and gives that id back
 * when the link breaks or the device is let go. A log-in unseals the password under the cipher
 * mutex, calls the SDK, compares the serial that answers and only then marks the device's channels
 * online. The outcome stays in the device object as a last-error code, which keeps repeated checks
 * from logging the same failure and from which the failure query later builds its error. The login
 * id has one owner at a time: it is stored once and taken out again by whoever logs out.
 */
#include <algorithm>
#include <cstring>

#include <openssl/crypto.h>

#include <QCoreApplication>

#include "DeviceManager.h"
#include "DeviceManagerInternal.h"
#include "viewbroker/InformationMgr.h"

#define kSource "platform/deviceplugin/DeviceManagerLogin"

namespace DevicePlugin {

using details::FieldText;
using details::kOtherDevice;
using details::kUnsealFailed;
using details::LoginDevice;
using details::kLogger;
using details::Log;

namespace details {

// Each text is cut to its field's size less one byte; as the record was zeroed first, the last
// byte stays zero and the SDK finds a terminated string. A text that is too long is thus shortened
// silently, so lengths have to be checked before a device is kept. On failure the caller must read
// DLK_GetLastError before making another SDK call.
int LoginDevice(const std::string &address, unsigned short port, const std::string &user,
                const std::string &password, DLK_DEVICEINFO_V40 &out)
{
    DLK_USER_LOGIN_INFO info;
    std::memset(&info, 0, sizeof info);
    std::memcpy(info.sDeviceAddress, address.data(),
                std::min(address.size(), sizeof info.sDeviceAddress - 1));
    info.wPort = port;
    std::memcpy(info.sUserName, user.data(), std::min(user.size(), sizeof info.sUserName - 1));
    std::memcpy(info.sPassword, password.data(),
                std::min(password.size(), sizeof info.sPassword - 1));
    std::memset(&out, 0, sizeof out);
    const int loginID = DLK_Login_V40(&info, &out);
    OPENSSL_cleanse(&info, sizeof info);
    return loginID;
}

} // namespace details

// Returns true only when the id is stored, the device is still kept and its channels are online.
// The device should hold no login when this is called, because SetLogin overwrites an id without
// logging it out.
bool CDeviceManager::LogIn(const DevicePtr &device)
{
#define kSignatureLogIn "bool DevicePlugin::CDeviceManager::LogIn(const DevicePtr &)"
    const ChannelDeviceInfo &info = device->Info();
    // Codes of the SDK, or the plug-in's own; each failure is logged when it
    // first occurs.
    auto noteFailure = [&](unsigned int code, const std::string &text) {
        // The same code twice in a row is logged once; a different code, or the same one after a
        // success has reset it to 0, is logged again. The result is false either way, so callers
        // can return it directly.
        if (device->LastLoginError() == code)
            return false;
        device->SetLastLoginError(code);
        Log()->Warn(kLogger, text, ZEZOZ_LOCATION(kSource, kSignatureLogIn));
        return false;
    };

    std::string password;
    bool opened;
    {
        std::lock_guard<std::mutex> lock(m_cipherMutex);
        opened = m_cipher.Open(device->SealedPassword(), info.deviceGUID, password);
    }
    if (!opened) {
        // Must be read before noteFailure, which stores kUnsealFailed and would make this false
        // every time. It limits the message to the user to the first of a run of such failures,
        // however often the device is checked.
        const bool first = device->LastLoginError() != kUnsealFailed;
        noteFailure(kUnsealFailed, Zezoz::FormatLogText("The password of device [%s] cannot be unsealed "
                                                        "with the key of this program folder.",
                                                        device->GetDeviceName().c_str()));
        // Nothing the plug-in retries can mend it: the user must hear of it.
        if (first)
            ViewBroker::CInformationMgr::ShowInfoAtRightBottomANDAddEvent(
                QCoreApplication::translate("DevicePlugin::CDeviceManager",
                                            "The password of device %1 cannot be read in this program folder: "
                                            "the device cannot log in.")
                    .arg(QString::fromUtf8(device->GetDeviceName().c_str())),
                nullptr);
        return false;
    }
    DLK_DEVICEINFO_V40 out;
    const int loginID = LoginDevice(info.address, info.port, device->User(), password, out);
    OPENSSL_cleanse(&password[0], password.size());
    if (loginID < 0) {
        const unsigned int code = DLK_GetLastError();
        return noteFailure(code, Zezoz::FormatLogText("Failed to log in to device [%s] at %s:%u, error %u.",
                                                      device->GetDeviceName().c_str(),
                                                      info.address.c_str(),
                                                      static_cast<unsigned>(info.port), code));
    }
    // Another device may answer at that address now: it is not this one.
    if (FieldText(out.sSerialNumber, sizeof out.sSerialNumber) != info.serial) {
        // The id was not yet stored in the device, so LogOut(device) would not find it and it is
        // given back directly.
        DLK_Logout(loginID);
        return noteFailure(kOtherDevice,
                           Zezoz::FormatLogText("Another device answers at the address of device [%s].",
                                                device->GetDeviceName().c_str()));
    }
    // Stored before FindKept is asked: if the device is removed meanwhile, both sides go through
    // TakeLogin, one gets the id and the other -1, and the session is closed once. Checking first
    // would leave a gap in which a removal finds no id to log out.
    device->SetLogin(loginID);
    // Removed while the log-in was under way: whoever takes the id logs out.
    if (!FindKept(info.deviceGUID)) {
        LogOut(device);
        return false;
    }
    // Clearing the code lets the next failure be logged again, even if it is the same as the one
    // before this success.
    device->SetLastLoginError(0);
    SetChannelsOnline(info.deviceGUID, true, loginID);
    Log()->Info(kLogger, Zezoz::FormatLogText("Logged in to device [%s].", device->GetDeviceName().c_str()),
                ZEZOZ_LOCATION(kSource, kSignatureLogIn));
    return true;
}

// error is written only when the result is true. The plug-in's own codes sit at the top of the
// unsigned range and are translated first; another nonzero code is the SDK's and passes through
// unchanged, so a stored 7 becomes module kModuleDevlinkSDK, code 7.
bool CDeviceManager::GetLoginFailure(const talvix::StrGUID &deviceGUID, Zezoz::ErrorCode &error)
{
    const DevicePtr device = FindKept(deviceGUID);
    if (!device || device->IsLoggedIn())
        return false;
    switch (const unsigned int code = device->LastLoginError()) {
    case 0:
    case details::kOutOfReach:
        return false;
    case kUnsealFailed:
        error = Zezoz::ErrorCode{Zezoz::Error::kModuleProgram, kErrorPasswordUnreadable};
        return true;
    case kOtherDevice:
        error = Zezoz::ErrorCode{Zezoz::Error::kModuleProgram, kErrorOtherDevice};
        return true;
    default:
        error = Zezoz::ErrorCode{Zezoz::Error::kModuleDevlinkSDK, static_cast<int>(code)};
        return true;
    }
}

// Does nothing for a device that is no longer kept or already logged out, so a repeated request
// sends no second round of events. The channels are set offline before observers hear of it, so
// one that asks a channel from its callback already sees it offline with login id -1.
void CDeviceManager::LogOutForBrokenLink(const talvix::StrGUID &deviceGUID)
{
    DevicePtr device = FindKept(deviceGUID);
    if (!device || !device->IsLoggedIn())
        return;
    LogOut(device);
    SetChannelsOnline(deviceGUID, false, -1);
    Log()->Info(kLogger,
                Zezoz::FormatLogText("Logged out of device [%s]; it is logged in again at a later check.",
                                     device->GetDeviceName().c_str()),
                ZEZOZ_LOCATION(kSource, "void DevicePlugin::CDeviceManager::LogOutForBrokenLink(const "
                                        "talvix::StrGUID &)"));
    for (const ChannelPtr &channel : ChannelsOf(deviceGUID))
        NotifyChannel(channel, talvix::IAbstractChannelObserver::Param(channel->GetChannelGUID(), 3));
}

// Can be called repeatedly or from two threads: TakeLogin leaves -1 behind, so only the first
// caller reaches DLK_Logout.
void CDeviceManager::LogOut(const DevicePtr &device)
{
    const int loginID = device->TakeLogin();
    if (loginID >= 0)
        DLK_Logout(loginID);
}

// Appends to devices without clearing it, so entries already there remain. The manager's mutex
// covers only the check that it is open, and the cipher mutex is taken anew for each device, which
// lets a log-in use the cipher in between.
bool CDeviceManager::GetKeptDeviceLogins(std::vector<KeptDeviceLogin> &devices)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_open)
            return false;
    }
    for (const DevicePtr &device : KeptDevices()) {
        const ChannelDeviceInfo &info = device->Info();
        KeptDeviceLogin login;
        bool opened;
        {
            std::lock_guard<std::mutex> lock(m_cipherMutex);
            opened = m_cipher.Open(device->SealedPassword(), info.deviceGUID, login.password);
        }
        if (!opened) {
            // A failed Open may have left some text in the output, so it is wiped before the
            // record is dropped.
            if (!login.password.empty())
                OPENSSL_cleanse(&login.password[0], login.password.size());
            continue;
        }
        login.guid = info.deviceGUID;
        login.name = device->GetDeviceName();
        login.address = info.address;
        login.port = info.port;
        login.user = device->User();
        devices.push_back(std::move(login));
    }
    return true;
}

} // namespace DevicePlugin
