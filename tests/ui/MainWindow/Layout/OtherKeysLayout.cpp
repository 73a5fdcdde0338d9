/*
 * Layout plug-in whose only key is "OtherLayout": a valid layout that does not answer
 * "TestLayout".
 */
#include "TestLayoutPlugin.h"

class COtherKeysLayout : public Talvix::test::CTestLayoutBase
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TALVIX_LAYOUT_PLUGIN_IID)
    Q_INTERFACES(Talvix::ILayoutPlugin)

public:
    COtherKeysLayout() : CTestLayoutBase({QString::fromLatin1("OtherLayout")}) {}
};

#include "OtherKeysLayout.moc"
