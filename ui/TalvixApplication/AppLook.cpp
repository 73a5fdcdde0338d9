// The look of the program: the application font, the skin plug-ins, the
// style with the toolkit's style sheet, and the fonts of three languages.
#include "TalvixApplication.h"

#include <QDebug>
#include <QDir>
#include <QFont>
#include <QPluginLoader>
#include <QStyle>
#include <QStyleFactory>

#include "ClientPropertyMgr.h"
#include "SkinLoader.h"
#include "SkinPluginInterface.h"
#include "StartUpLog.h"
#include "TimePrint.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/File.h"
#include "widgetry/TargetPath.h"
#include "widgetry/UiSingleton.h"

namespace Talvix {

namespace {

const char kDefaultSkin[] = "BlackRedSkin";
const char kStyle[] = "CTalvixStyle";
const char kStyleSheetFolder[] = ":/Widgetry/Qss/Qss/Widgetry/";
const char kMacStyleSheet[] = "MacSpecial.qss";

// The interface when the root object serves the key.
ISkinPlugin *Serving(QObject *root, const QString &strKey)
{
    ISkinPlugin *skin = qobject_cast<ISkinPlugin *>(root);
    return skin != nullptr && skin->Keys().contains(strKey) ? skin : nullptr;
}

QFont AppFont(const QString &family)
{
    QFont font(family, 9);
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    return font;
}

} // namespace

ISkinPlugin *LoadSkinPlugin(const QString &strKey, const QString &strFolder)
{
    if (strKey.isNull())
        return nullptr;
    const QStringList files = QDir(strFolder).entryList(QDir::Files);
    for (const QString &file : files) {
        QPluginLoader loader(QDir::cleanPath(strFolder + QLatin1Char('/') + file));
        if (loader.isLoaded()) {
            if (ISkinPlugin *skin = Serving(loader.instance(), strKey))
                return skin;
            continue;
        }
        if (!loader.load())
            continue;
        if (ISkinPlugin *skin = Serving(loader.instance(), strKey))
            return skin;
        loader.unload();
    }
    return nullptr;
}

void CTalvixApplication::LoadFont()
{
    QFont font = AppFont(QStringLiteral("Arial"));
    font.setKerning(false);
    QApplication::setFont(font);
}

void CTalvixApplication::SetLanguageFont()
{
    switch (CClientPropertyMgr::Instance()->GetLanguageType()) {
    case 9: // Korean
        QApplication::setFont(AppFont(QStringLiteral("Batang")));
        break;
    case 10: // Thai
        QApplication::setFont(AppFont(QStringLiteral("Tahoma")));
        break;
    case 23: // Japanese
        QApplication::setFont(AppFont(QStringLiteral("Meiryo")));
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
    for (const QString &key : {QStringLiteral("Widgetry") + skin, skin}) {
        const bool found = LoadSkinPlugin(key, folder) != nullptr;
        qWarning().noquote() << QStringLiteral("Skin plug-in [%1] %2.").arg(key, found ? QStringLiteral("loaded")
                                                                                        : QStringLiteral("not found"));
    }
}

void CTalvixApplication::LoadStyle()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::LoadStyle", "", kStepThreshold);
    if (QStyle *style = QStyleFactory::create(QLatin1String(kStyle)))
        QApplication::setStyle(style);
    else
        qDebug().noquote() << QStringLiteral("The style [%1] does not exist.").arg(QLatin1String(kStyle));
    const QString folder = QLatin1String(kStyleSheetFolder);
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.removeOne(QLatin1String(kMacStyleSheet));
    setStyleSheet(Widgetry::CFile::ReadAll(files, folder));
}

} // namespace Talvix
