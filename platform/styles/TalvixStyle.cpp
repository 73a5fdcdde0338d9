// The style plug-in giving "CTalvixStyle": the Fusion style with the
// toolkit's style sheets on top.
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStylePlugin>

class CTalvixStyle : public QProxyStyle
{
    Q_OBJECT

public:
    CTalvixStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
};

class CTalvixStylePlugin : public QStylePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "TalvixStyle.json")

public:
    QStyle *create(const QString &key) override
    {
        return key.compare(QLatin1String("CTalvixStyle"), Qt::CaseInsensitive) == 0 ? new CTalvixStyle : nullptr;
    }
};

#include "TalvixStyle.moc"
