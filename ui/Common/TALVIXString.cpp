/*
 * Chooses the product's display name by the version type held in the client configuration, and
 * gives the same text as a window title.
 */
#include "TALVIXString.h"

#include "viewbroker/ClientConfigManager.h"
#include "widgetry/UiSingleton.h"

namespace Talvix {

QString CTALVIXString::GetProductName()
{
    const int versionType =
        Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetVersionType();
    return QString::fromUtf8(versionType == 1 ? "Wardline Ruda" : "TalvixRuda");
}

QString CTALVIXString::GetWindowTitle() const
{
    return GetProductName();
}

} // namespace Talvix
