#pragma once
// How the toolkit maximises a window on request: mode 1 full screen, any
// other mode maximised (the default, 0). Process-wide; GUI thread.
namespace Widgetry {

class CWidgetMaximizeManager
{
public:
    static void SetWidgetMaximizeMode(int nMode);
    static int GetWidgetMaximizeMode();
};

} // namespace Widgetry
