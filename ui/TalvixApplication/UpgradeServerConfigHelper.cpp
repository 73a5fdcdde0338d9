#include "UpgradeServerConfigHelper.h"

#include <atomic>

#include "StartUpLog.h"
#include "viewbroker/ProgramPlace.h"
#include "widgetry/GenericDS.h"
#include "widgetry/TargetPath.h"
#include "zezoz/Log.h"

namespace {

#define kSource "ui/TalvixApplication/UpgradeServerConfigHelper"
#define kChangePortSignature "void CUpgradeServerConfigHelper::ChangePort(unsigned short)"

const char kConfigFile[] = "ServerConfg.xml";
const char kPortElement[] = "WebSocketPort";

std::atomic<uint16_t> g_webSocketPort{0};

} // namespace

bool CUpgradeServerConfigHelper::ChangePort(uint16_t nPort)
{
    const QString path = Widgetry::GetTargetPathFile(QLatin1String(kConfigFile));
    // A link there is the user's: neither read nor replaced by the save.
    const ViewBroker::CProgramPlace place =
        ViewBroker::InspectProgramPath(Widgetry::GetTargetPath(), path, ViewBroker::PlaceKind::kFile);
    if (place.state == ViewBroker::PlaceState::kForeign) {
        Talvix::StartUpError(ViewBroker::ProgramPlaceRefusal(place.step).toStdString() + ".",
                             ZEZOZ_LOCATION(kSource, kChangePortSignature));
        return false;
    }
    Widgetry::CGenericDS ds;
    if (!ds.LoadXML(path)) {
        Talvix::StartUpError("Failed to load server config file.", ZEZOZ_LOCATION(kSource, kChangePortSignature));
        return false;
    }
    const QString value = QString::number(nPort);
    Widgetry::CGenericNode *root = ds.GetRoot();
    bool set = false;
    bool alreadyThere = false;
    for (int i = 0; i < root->GetChildrenCount(); ++i) {
        Widgetry::CGenericNode *child = root->GetChild(i);
        if (child->GetName() != QLatin1String(kPortElement))
            continue;
        QString old;
        const bool readable = child->GetValue(old);
        if (child->SetValue(value)) {
            set = true;
            alreadyThere = readable && old.trimmed() == value;
            break;
        }
    }
    if (!set)
        Talvix::StartUpError("Server config file has no WebSocketPort element.",
                             ZEZOZ_LOCATION(kSource, kChangePortSignature));
    // Saved whole, also without the element: the server's file as it was.
    const bool saved = ds.SaveXML(path);
    if (!saved)
        Talvix::StartUpError("Failed to save server config file.", ZEZOZ_LOCATION(kSource, kChangePortSignature));
    // Only a port the server will read from the file counts as current.
    if (!set || !(saved || alreadyThere))
        return false;
    g_webSocketPort.store(nPort);
    return true;
}

uint16_t CUpgradeServerConfigHelper::GetWebSocketPort()
{
    return g_webSocketPort.load();
}

void CUpgradeServerConfigHelper::ResetWebSocketPortForTest()
{
    g_webSocketPort.store(0);
}
