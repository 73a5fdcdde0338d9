/*
 * Layout plug-in with two keys, so "TestLayout" is found only by looking past the first one.
 */
#include "TestLayoutPlugin.h"

class CAnsweringLayout : public Talvix::test::CTestLayoutBase
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TALVIX_LAYOUT_PLUGIN_IID)
    Q_INTERFACES(Talvix::ILayoutPlugin)

public:
    CAnsweringLayout() : CTestLayoutBase({QString::fromLatin1("OtherLayout"), QString::fromLatin1("TestLayout")}) {}
};

#include "AnsweringLayout.moc"
