/*
 * Turns failures into sentences for the user. A failure is either a text kept for the calling
 * thread or a pair of module and code, which is looked up in a table for its module. SetErrorInfo
 * stamps its text with the serial of the thread's last error; GetErrorInfo gives that text while
 * the serial still matches, or else looks up the last error itself. As the stamp is taken at the
 * call, the last error has to be set before the text. A pair without a text of its own is shown by
 * its two numbers, except in the discovery library's module.
 */
#include "viewbroker/ErrorInfo.h"

#include "avstage/PlayLocalFile.h"
#include "brisp/Brisp.h"
#include "skyvane/SkyvaneBridge.h"
#include "devlink/DevlinkSDK.h"
#include "DeviceManagerDelegate.h"
#include "zezoz/Error.h"

namespace ViewBroker {

namespace {
// The text of the calling thread's failure that set it, with the serial of
// the thread's last error at that time: any later last error of the thread
// (every failure sets one) is a failure of its own, and the text is not its.
struct KeptText
{
    QString text;
    unsigned long long serial = 0;
};
// Each thread has its own copy, so no lock is needed, and a text kept on a worker thread cannot be
// read from the GUI thread.
thread_local KeptText t_kept;
} // namespace

void CErrorInfo::SetErrorInfo(const QString &strText)
{
    t_kept.text = strText;
    // If the serial is 7 here and a later failure makes it 8, the text is passed over from then on
    // without anything having to clear it.
    t_kept.serial = Zezoz::Error::GetLastErrorSerial();
}

// An empty text fails the first test in GetErrorInfo whatever its serial, so the last error's own
// text shows again.
void CErrorInfo::ClearErrorInfo() { SetErrorInfo(QString()); }

QString CErrorInfo::GetErrorInfo()
{
    // Reading clears nothing, so repeated calls give the same text until the thread's last error
    // changes.
    if (!t_kept.text.isEmpty() && t_kept.serial == Zezoz::Error::GetLastErrorSerial())
        return t_kept.text;
    const Zezoz::ErrorCode error = Zezoz::Error::GetLastError();
    return GetErrorInfoByLastError(error.module, error.code);
}

namespace {

// The LAN discovery library's codes.
QString BrispErrorText(int iCode)
{
    // This table has a text for every code, unlike the three below, which answer an unknown code
    // with an empty one.
    switch (iCode) {
    case BRISP_ERR_PARAMETER:
        return QStringLiteral("Invalid parameter.");
    case BRISP_ERR_NOT_STARTED:
        return QStringLiteral("Device search is not running.");
    // One code stands for two situations, so the text has to name both.
    case BRISP_ERR_ORDER:
        return QStringLiteral("Device search is already running, or the operation is not allowed now.");
    case BRISP_ERR_NO_DEVICE:
        return QStringLiteral("The device was not found on the network.");
    case BRISP_ERR_OFFLINE:
        return QStringLiteral("The device does not respond. It may be offline.");
    case BRISP_ERR_ACTIVATED:
        return QStringLiteral("The device is already activated.");
    case BRISP_ERR_NOT_ACTIVATED:
        return QStringLiteral("The device is not activated.");
    case BRISP_ERR_NOT_SUPPORTED:
        return QStringLiteral("The device does not support this function.");
    case BRISP_ERR_ADDRESS_CONFLICT:
        return QStringLiteral("The IP address and port are already used by another device.");
    // The device refuses the password offered to it, which is told apart from BRISP_ERR_PASSWORD,
    // where the password is wrong.
    case BRISP_ERR_PASSWORD_RULE:
        return QStringLiteral("The device does not accept this password.");
    case BRISP_ERR_LOCKED:
        return QStringLiteral("The device is locked. Please try again later.");
    case BRISP_ERR_PASSWORD:
        return QStringLiteral("Incorrect password.");
    default:
        // This text is final and shows no number, so a further code needs a case of its own to be
        // told apart from the rest.
        return QStringLiteral("Unknown error.");
    }
}

} // namespace

namespace {

// The device SDK's codes (module 1).
QString DevlinkErrorText(int iCode)
{
    switch (iCode) {
    case DLK_ERR_NOT_INITIALISED:
        return QStringLiteral("The device SDK is not initialised.");
    case DLK_ERR_PARAMETER:
        return QStringLiteral("Invalid parameter.");
    case DLK_ERR_ORDER:
        return QStringLiteral("The operation is not allowed now.");
    case DLK_ERR_CONNECT:
        return QStringLiteral("Failed to connect to the device. The device is offline or the connection timed out.");
    // Name and password share one code, so the text cannot say which of them was wrong.
    case DLK_ERR_PASSWORD:
        return QStringLiteral("User name or password error.");
    case DLK_ERR_NOT_ACTIVATED:
        return QStringLiteral("The device is not activated.");
    // Worded as the program's own code 113, so that a missing login reads the same from either
    // module.
    case DLK_ERR_INVALID_USER:
        return QStringLiteral("The device is not logged in.");
    case DLK_ERR_INVALID_HANDLE:
        return QStringLiteral("Invalid handle.");
    case DLK_ERR_CHANNEL:
        return QStringLiteral("Invalid channel number.");
    case DLK_ERR_VOICE_BUSY:
        return QStringLiteral("The voice channel is in use.");
    case DLK_ERR_NOT_SUPPORTED:
        return QStringLiteral("The device does not support this function.");
    default:
        // Empty means that the code is not known here; GetErrorInfoByLastError tests for it and
        // goes on to the text made of the numbers.
        return QString();
    }
}

// The cloud's codes (module 20).
QString SkyvaneErrorText(int code)
{
    switch (code) {
    case SKYVANE_ERR_NETWORK:
        return QStringLiteral("The cloud service cannot be reached.");
    case SKYVANE_ERR_NOT_LOGGED_IN:
        return QStringLiteral("The cloud account is not logged in.");
    case SKYVANE_ERR_NO_DEVICE:
        return QStringLiteral("The device is not found in the cloud account.");
    case SKYVANE_ERR_DOMAIN_USED:
        return QStringLiteral("The domain name is used by another device.");
    case SKYVANE_ERR_PARAMETER:
        return QStringLiteral("Invalid parameter.");
    case SKYVANE_ERR_CODE:
        return QStringLiteral("The verification code is incorrect.");
    case SKYVANE_ERR_BOUND:
        return QStringLiteral("The device is bound to another account.");
    case SKYVANE_ERR_OFFLINE:
        return QStringLiteral("The device is offline.");
    default:
        return QString();
    }
}

// The local player's codes.
QString PlayerErrorText(int code)
{
    switch (code) {
    case Avstage::ERROR_PARAMETER:
        return QStringLiteral("Invalid parameter.");
    // A file that cannot be opened and one that is no media file arrive as the same code.
    case Avstage::ERROR_OPEN_FILE:
        return QStringLiteral("The file cannot be opened, or it is no media file.");
    case Avstage::ERROR_NOT_VIDEO:
        return QStringLiteral("The file holds no video.");
    case Avstage::ERROR_NOT_PLAYING:
        return QStringLiteral("No clip is playing.");
    case Avstage::ERROR_NO_AUDIO:
        return QStringLiteral("The clip has no sound.");
    case Avstage::ERROR_NO_PICTURE:
        return QStringLiteral("No picture has been shown yet.");
    case Avstage::ERROR_WRITE_FILE:
        return QStringLiteral("The picture could not be written.");
    case Avstage::ERROR_REGION:
        return QStringLiteral("The zoomed region is outside the picture or empty.");
    case Avstage::ERROR_AUDIO_OUTPUT:
        return QStringLiteral("No audio output can be used.");
    case Avstage::ERROR_SPEED_LIMIT:
        return QStringLiteral("The speed is at the end of its range.");
    default:
        return QString();
    }
}

} // namespace

// Reads neither the kept text nor the last error, so the result depends on the pair alone. A
// failure from another thread can therefore be told here by passing on its module and code, which
// GetErrorInfo cannot do.
QString CErrorInfo::GetErrorInfoByLastError(int iModule, int iCode)
{
    // The table is asked twice, first as a test and then for the text. An unknown code fails the
    // test and runs on to the end of the method.
    if (iModule == Avstage::kErrorModule && !PlayerErrorText(iCode).isEmpty())
        return PlayerErrorText(iCode);
    // Needs no test for an empty text, as this table always gives one; this module therefore never
    // reaches the numbered form.
    if (iModule == kModuleBrisp)
        return BrispErrorText(iCode);
    if (iModule == kModuleSkyvane && !SkyvaneErrorText(iCode).isEmpty())
        return SkyvaneErrorText(iCode);
    if (iModule == Zezoz::Error::kModuleDevlinkSDK && !DevlinkErrorText(iCode).isEmpty())
        return DevlinkErrorText(iCode);
    if (iModule == Zezoz::Error::kModuleProgram) {
        switch (iCode) {
        case 0:
            // The one pair that gives an empty text: no failure, so there is nothing to tell.
            return QString();
        case 50: // the entity model's and the device plug-in's own databases
            return QStringLiteral("The database could not be written.");
        case 52:
            return QStringLiteral("The file path is too long.");
        case 53:
            return QStringLiteral("The archive could not be read or written.");
        case 113:
            return QStringLiteral("The device is not logged in.");
        case 119:
            return QStringLiteral("The device address could not be resolved.");
        // The code does not carry the limit itself, so the text can give no number.
        case 200:
            return QStringLiteral("The number of groups has reached the limit.");
        case 201:
            return QStringLiteral("The number of cameras has reached the limit.");
        case 210:
            return QStringLiteral("The group name is already used.");
        // The plug-in's codes share this module's range with the plain numbers above. Each must
        // keep a value of its own, since two equal cases would not compile.
        case DevicePlugin::kErrorBadArgument:
            return QStringLiteral("Invalid parameter.");
        case DevicePlugin::kErrorNotStarted:
            return QStringLiteral("The device service is not started.");
        case DevicePlugin::kErrorDeviceExists:
            return QStringLiteral("The device has already been added.");
        case DevicePlugin::kErrorPasswordUnreadable:
            return QStringLiteral("The device's password cannot be read in this program folder.");
        case DevicePlugin::kErrorOtherDevice:
            return QStringLiteral("Another device answers at its address.");
        default:
            // Leaves only the switch, so an unknown program code gets the numbered text too.
            break;
        }
    }
    // Module 7 with code 5 gives "Error 7/5.". Each arg call fills the lowest marker left, so the
    // module has to come first.
    return QStringLiteral("Error %1/%2.").arg(iModule).arg(iCode);
}

} // namespace ViewBroker
