// A skin plug-in that serves the keys it is built with (kTalvixSkinKeys,
// comma-separated, which each plug-in adds to this code). It changes nothing
// of the look: the program only asks for its keys.
#include <QObject>

#include "SkinPluginInterface.h"

extern const char kTalvixSkinKeys[];

class CSkinPlugin : public QObject, public ISkinPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ISkinPlugin_iid)
    Q_INTERFACES(ISkinPlugin)

public:
    QStringList Keys() const override
    {
        return QString::fromLatin1(kTalvixSkinKeys).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
};

#include "SkinPlugin.moc"
