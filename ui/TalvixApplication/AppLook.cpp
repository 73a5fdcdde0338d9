// The look of the program: the application font, the skin plug-ins, the
// style with the toolkit's style sheet, and the fonts of three languages.
#include "TalvixApplication.h"

#include <QDebug>
#include <QDir>
#include <QPluginLoader>

#include "AppStyle.h"
#include "ClientPropertyMgr.h"
#include "SkinLoader.h"
#include "SkinPluginInterface.h"
#include "StartUpLog.h"
#include "TimePrint.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/TargetPath.h"
#include "widgetry/UiSingleton.h"

namespace Talvix {

namespace {

const char kDefaultSkin[] = "BlackRedSkin";

// The interface when the root object serves the key.
ISkinPlugin *Serving(QObject *root, const QString &strKey)
{
    ISkinPlugin *skin = qobject_cast<ISkinPlugin *>(root);
    return skin != nullptr && skin->Keys().contains(strKey) ? skin : nullptr;
}

} // namespace

// Tries the folder's files one at a time and returns the first plug-in whose Keys() hold the key,
// or null. Qt keeps a library in memory after its QPluginLoader is destroyed, so the returned
// pointer outlives the local loader; the object belongs to its library, not to the caller.
ISkinPlugin *LoadSkinPlugin(const QString &strKey, const QString &strFolder)
{
    if (strKey.isNull())
        return nullptr;
    const QStringList files = QDir(strFolder).entryList(QDir::Files);
    for (const QString &file : files) {
        QPluginLoader loader(QDir::cleanPath(strFolder + QLatin1Char('/') + file));
        // The library was loaded before this call, so it stays loaded even when it does not serve
        // the key: other code may hold pointers into it.
        if (loader.isLoaded()) {
            if (ISkinPlugin *skin = Serving(loader.instance(), strKey))
                return skin;
            continue;
        }
        if (!loader.load())
            continue;
        if (ISkinPlugin *skin = Serving(loader.instance(), strKey))
            return skin;
        // Loaded here just to be asked for its keys. Unloading destroys the root object, so a
        // plug-in that is returned must not reach this line.
        loader.unload();
    }
    return nullptr;
}

void CTalvixApplication::LoadFont()
{
    ApplyApplicationFont();
}

void CTalvixApplication::SetLanguageFont()
{
    // Replaces the application font whole, so a later LoadFont would undo it. Other language
    // numbers leave the font set before in place.
    switch (CClientPropertyMgr::Instance()->GetLanguageType()) {
    case 9: // Korean
        QApplication::setFont(ApplicationFont(QStringLiteral("Batang")));
        break;
    case 10: // Thai
        QApplication::setFont(ApplicationFont(QStringLiteral("Tahoma")));
        break;
    case 23: // Japanese
        QApplication::setFont(ApplicationFont(QStringLiteral("Meiryo")));
        break;
    default:
        break;
    }
}

void CTalvixApplication::LoadSkin()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::LoadSkin", "", kStepThreshold);
    QString skin = QLatin1String(kDefaultSkin);
    if (const auto item = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetClientConfig(
            ViewBroker::CClientConfigManager::kKeySkin))
        skin = item->GetValue();
    const QString folder = Widgetry::GetTargetPath() + QStringLiteral("/plugins/skins/");
    // For the default skin this looks for "WidgetryBlackRedSkin", then "BlackRedSkin". The second
    // lookup runs whatever the first one gives, and a plug-in that is not found is logged without
    // stopping the start.
    for (const QString &key : {QStringLiteral("Widgetry") + skin, skin}) {
        const bool found = LoadSkinPlugin(key, folder) != nullptr;
        qWarning().noquote() << QStringLiteral("Skin plug-in [%1] %2.").arg(key, found ? QStringLiteral("loaded")
                                                                                        : QStringLiteral("not found"));
    }
}

void CTalvixApplication::LoadStyle()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::LoadStyle", "", kStepThreshold);
    ApplyApplicationStyle();
}

} // namespace Talvix
