/*
 * Names the main view and picks the first free name when the base class's CreateView is given an
 * empty one.
 */
#include "MainViewPlugin.h"

#include <QCoreApplication>

namespace AppPlugins {

CMainViewPlugin::CMainViewPlugin()
    : CStandInAppPlugin(kPluginName, QStringLiteral("PrimaryLiveView"),
                        QCoreApplication::translate("AppPlugins::CMainViewPlugin", "Auxiliary Screen"))
{
}

QString CMainViewPlugin::NextViewName()
{
    for (const char *name : {"SecondLiveView", "ThirdLiveView", "FourthLiveView"})
        if (!IsHandedOut(QLatin1String(name)))
            return QLatin1String(name);
    // With the three names above and "LiveView5" handed out, number 6 is free and returned.
    for (int number = 5;; ++number) {
        const QString name = QStringLiteral("LiveView%1").arg(number);
        if (!IsHandedOut(name))
            return name;
    }
}

} // namespace AppPlugins
