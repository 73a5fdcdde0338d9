#pragma once
// "MainViewPlugin": the live-view plug-in. Its main view is
// "PrimaryLiveView"; views for further screens are "SecondLiveView",
// "ThirdLiveView" and "FourthLiveView", in this order as far as not handed
// out yet, then "LiveView5", "LiveView6" and so on. CreateView with a name
// gives the view of that name, made when it does not exist.
#include <QObject>

#include "StandInAppPlugin.h"

namespace AppPlugins {

class CMainViewPlugin : public QObject, public CStandInAppPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.talvix.IClientAppPluginAPI/1.1.3")
    Q_INTERFACES(talvix::IClientAppPluginAPI)

public:
    static constexpr const char *kPluginName = "MainViewPlugin";

    CMainViewPlugin();

protected:
    QString NextViewName() override;
    bool MayCreate(const QString &) override { return true; }
};

} // namespace AppPlugins
