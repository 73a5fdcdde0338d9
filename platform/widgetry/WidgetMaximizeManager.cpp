/*
 * Holds the mode in one atomic integer; any value is stored and read back unchecked.
 */
#include "widgetry/WidgetMaximizeManager.h"

#include <atomic>

namespace Widgetry {

namespace {
std::atomic<int> g_mode{0};
} // namespace

void CWidgetMaximizeManager::SetWidgetMaximizeMode(int nMode)
{
    g_mode.store(nMode);
}

int CWidgetMaximizeManager::GetWidgetMaximizeMode()
{
    return g_mode.load();
}

} // namespace Widgetry
