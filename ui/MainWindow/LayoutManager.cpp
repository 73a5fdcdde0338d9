/*
 * Finds the configured layout plug-in and answers requests for layout objects, each kind on its
 * own. Load keeps the plug-in's four pointers; a getter whose pointer is null falls back to the
 * built-in object, so a plug-in may replace only some kinds. A getter called before Load gets the
 * default.
 */
#include "LayoutManager.h"

#include <QDir>
#include <QPluginLoader>

#include "DefaultLayouts.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/MenuBar.h"
#include "widgetry/TargetPath.h"

namespace Talvix {

namespace {

// instance() loads the library if needed; the cast gives null for a library that is no layout
// plug-in.
ILayoutPlugin *Answering(QPluginLoader &loader, const QString &strName)
{
    auto *plugin = qobject_cast<ILayoutPlugin *>(loader.instance());
    return plugin != nullptr && plugin->Keys().contains(strName) ? plugin : nullptr;
}

} // namespace

void CLayoutManager::Load()
{
    if (m_bLoaded)
        return;
    const auto item = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetClientConfig(
        ViewBroker::CClientConfigManager::kKeyLayoutPlugin);
    if (item) {
        const QString folder = Widgetry::GetTargetPathFile(QStringLiteral("plugins/layouts/"));
        if (ILayoutPlugin *plugin = FindLayoutPlugin(item->GetValue(), folder)) {
            m_pMainWindowAPI = plugin->GetMainWindowAPI();
            m_pTitleAPI = plugin->GetTitleAPI();
            m_pTabSceneAPI = plugin->GetTabSceneAPI();
            m_pControlPanelAPI = plugin->GetControlPanelAPI();
        }
    }
    // Set even when no plug-in was found, so a later Load does not search the folder again.
    m_bLoaded = true;
}

ILayoutPlugin *CLayoutManager::FindLayoutPlugin(const QString &strName, const QString &strFolder)
{
    if (strName.isNull())
        return nullptr;
    const QDir dir(strFolder);
    for (const QString &file : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        QPluginLoader loader(QDir::cleanPath(strFolder + QLatin1Char('/') + file));
        // Without this hint cleared Qt keeps every library it loaded mapped.
        loader.setLoadHints(QLibrary::LoadHints());
        // Something else may be using a library that was loaded before, so a refusal here must not
        // unload it.
        if (loader.isLoaded()) {
            if (ILayoutPlugin *plugin = Answering(loader, strName))
                return plugin;
            continue;
        }
        if (!loader.load())
            continue;
        // The loader's destructor does not unload the library, so the returned pointer outlives
        // this loop.
        if (ILayoutPlugin *plugin = Answering(loader, strName))
            return plugin;
        loader.unload();
    }
    return nullptr;
}

IClientMainWindowAPI *CLayoutManager::GetMainWindowAPI()
{
    return m_pMainWindowAPI != nullptr ? m_pMainWindowAPI : CDefaultClientMainWindowAPI::Instance();
}

IClientTitleAPI *CLayoutManager::GetTitleAPI()
{
    return m_pTitleAPI != nullptr ? m_pTitleAPI : CDefaultClientTitleAPI::Instance();
}

IClientTabSceneAPI *CLayoutManager::GetTabSceneAPI()
{
    return m_pTabSceneAPI != nullptr ? m_pTabSceneAPI : CDefaultClientTabSceneAPI::Instance();
}

IClientControlPanelAPI *CLayoutManager::GetControlPanelAPI()
{
    return m_pControlPanelAPI != nullptr ? m_pControlPanelAPI : CDefaultClientControlPanelAPI::Instance();
}

QMenuBar *CLayoutManager::GetDefaultMenuBar()
{
    // The menu bar exists only on the default title class, hence the cast from the interface.
    auto *title = dynamic_cast<CDefaultClientTitleAPI *>(GetTitleAPI());
    return title != nullptr ? title->GetMenuBar() : nullptr;
}

} // namespace Talvix
