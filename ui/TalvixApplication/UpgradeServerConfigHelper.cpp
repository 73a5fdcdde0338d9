#include "UpgradeServerConfigHelper.h"

#include <atomic>

#include "StartUpLog.h"
#include "viewbroker/ProgramPlace.h"
#include "vyr/vyr.h"
#include "widgetry/GenericDS.h"
#include "widgetry/TargetPath.h"
#include "zezoz/Log.h"

namespace {

#define kSource "ui/TalvixApplication/UpgradeServerConfigHelper"
#define kChangePortSignature "void CUpgradeServerConfigHelper::ChangePort(unsigned short)"

const char kConfigFile[] = "ServerConfg.xml";
const char kPortElement[] = "WebSocketPort";

std::atomic<uint16_t> g_webSocketPort{0};

// The work of ChangePort: each failure logged as it comes, and gathered in
// why.
bool ChangePortInFile(uint16_t nPort, std::string &why)
{
    const auto fail = [&why](const std::string &text) {
        Talvix::StartUpError(text, ZEZOZ_LOCATION(kSource, kChangePortSignature));
        why += (why.empty() ? "" : " ") + text;
    };
    const QString path = Widgetry::GetTargetPathFile(QLatin1String(kConfigFile));
    // A working file: a link of the operator's is used; only the wrong kind
    // there, or a file that cannot be looked at, is left alone.
    const ViewBroker::CProgramPlace place =
        ViewBroker::InspectProgramPath(Widgetry::GetTargetPath(), path, ViewBroker::PlaceKind::kFile);
    if (place.state == ViewBroker::PlaceState::kForeign || place.state == ViewBroker::PlaceState::kUnreachable) {
        fail(ViewBroker::ProgramPlaceText(place, kConfigFile).toStdString() + ".");
        return false;
    }
    // Read on what was opened: one that cannot be read (permissions, an I/O
    // error) is told with its error, and stays as it is.
    QByteArray text;
    int error = 0;
    const ViewBroker::WorkingRead read =
        ViewBroker::ReadWorkingFile(path, Widgetry::CGenericDS::kMaxBytes, text, error);
    if (read == ViewBroker::WorkingRead::kUnreadable || read == ViewBroker::WorkingRead::kWrongKind) {
        fail(ViewBroker::WorkingFileNotRead(read, kConfigFile, error).toStdString() + ".");
        return false;
    }
    Widgetry::CGenericDS ds;
    if (read != ViewBroker::WorkingRead::kRead ||
        !ds.LoadXMLFromMemory(text.constData(), static_cast<size_t>(text.size()))) {
        fail("Failed to load server config file.");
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
        fail("Server config file has no WebSocketPort element.");
    // Saved whole, also without the element: the server's file as it was.
    const bool saved = ds.SaveXML(path, VYR_PRIVATE_THROUGH_LINK);
    if (!saved)
        fail("Failed to save server config file.");
    // Only a port the server will read from the file counts as current.
    if (!set || !(saved || alreadyThere))
        return false;
    g_webSocketPort.store(nPort);
    return true;
}

} // namespace

bool CUpgradeServerConfigHelper::ChangePort(uint16_t nPort, std::string *pWhy)
{
    std::string why;
    const bool changed = ChangePortInFile(nPort, why);
    if (pWhy)
        *pWhy = why;
    return changed;
}

uint16_t CUpgradeServerConfigHelper::GetWebSocketPort()
{
    return g_webSocketPort.load();
}

void CUpgradeServerConfigHelper::ResetWebSocketPortForTest()
{
    g_webSocketPort.store(0);
}
