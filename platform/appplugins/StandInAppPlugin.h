#pragma once
// The common part of the stand-in application plug-ins: the plug-in
// interface and a view provider over the plug-in's named views. A plug-in
// says which name its main view has and which views CreateView may make.
// Calls are written to the call recorder under the plug-in's name. The
// release (Uninit) takes the views' widgets down; the views themselves stay
// until the plug-in object goes, answering no widget, so that a pointer the
// program still holds stays safe. The next Init starts with no view handed
// out. GUI thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PluginInterface.h"
#include "PluginViewProvider.h"
#include "StandInView.h"

namespace AppPlugins {

class CStandInAppPlugin : public talvix::IClientAppPluginAPI, public talvix::IPluginViewProvider
{
public:
    ~CStandInAppPlugin() override;

    // IClientAppPluginAPI
    std::string GetPluginName() override { return m_strName; }
    void SetGroupManager(talvix::IGroupManager *pManager) override;
    void SetSystemManager(talvix::ISystemManager *pManager) override;
    void SetLocalDataManager(talvix::ILocalDataManager *pManager) override;
    void SetViewManager(talvix::IViewManager *pManager) override;
    void SetDeviceManager(talvix::IAbstractDeviceManager *pManager) override;
    void SetUpgradeServerManager(talvix::IAbstractUpgradeServerManager *pManager) override;
    talvix::IAbstractDBOperation *GetDBOperation() override { return nullptr; }
    bool Init() override;
    void Uninit() override;
    void Start() override;
    void Stop() override;
    talvix::IPluginViewProvider *GetViewProvider() override { return this; }

    // IPluginViewProvider
    talvix::IAbstractWidget *GetMainView() override;
    talvix::IAbstractWidget *CreateView(const std::string &strName) override;
    QString GetScreenMenuText() override { return m_strScreenMenuText; }
    QPixmap GetScreenMenuIcon() override { return QPixmap(); }
    void OnWindowsRestored() override;
    void SaveState() override;

protected:
    // screenMenuText: empty when the plug-in offers no view for another screen.
    CStandInAppPlugin(std::string strName, QString strMainView, QString strScreenMenuText);

    // The name of the view CreateView makes for an empty name; empty when
    // the plug-in makes none.
    virtual QString NextViewName() = 0;
    // Whether CreateView may make a view of this (non-empty) name.
    virtual bool MayCreate(const QString &strName) = 0;
    bool IsHandedOut(const QString &strName) const { return m_views.count(strName) != 0; }

private:
    void Record(const char *operation, const std::string &arguments = std::string()) const;
    talvix::IAbstractWidget *View(const QString &strName);

    std::string m_strName;
    QString m_strMainView;
    QString m_strScreenMenuText;
    ViewContext m_context;
    std::map<QString, std::unique_ptr<CStandInView>> m_views;
    std::vector<std::unique_ptr<CStandInView>> m_released;
};

} // namespace AppPlugins
