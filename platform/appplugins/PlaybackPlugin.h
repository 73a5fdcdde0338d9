#pragma once
// "PlaybackPlugin": the remote playback plug-in. One view, its main view
// "Playback"; it makes no further views.
#include <QObject>

#include "StandInAppPlugin.h"

namespace AppPlugins {

class CPlaybackPlugin : public QObject, public CStandInAppPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.talvix.IClientAppPluginAPI/1.1.3")
    Q_INTERFACES(talvix::IClientAppPluginAPI)

public:
    static constexpr const char *kPluginName = "PlaybackPlugin";

    CPlaybackPlugin();

protected:
    QString NextViewName() override { return QString(); }
    bool MayCreate(const QString &) override { return false; }
};

} // namespace AppPlugins
