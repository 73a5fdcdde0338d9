// The style plug-in giving "CTalvixStyle": the Fusion style with the
// toolkit's style sheets on top.
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStylePlugin>

class CTalvixStyle : public QProxyStyle
{
    Q_OBJECT

public:
    CTalvixStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    using QProxyStyle::polish;
    // Every palette the application takes: a selection dark enough for its
    // white text to read (6.4:1; Fusion's blue gives 3.7:1).
    void polish(QPalette &palette) override
    {
        QProxyStyle::polish(palette);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::Highlight, QColor(0x1d, 0x63, 0x99));
    }

    // The dialog buttons are the program's red: a picture on them (a red
    // cancel cross) did not read; their words say what they do.
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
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
