// The public controller's side of the cloud account.
#include "viewbroker/PublicClientController.h"

namespace ViewBroker {

QString CPublicClientController::GetSkyvaneTrans() const
{
    return tr("Zodu-Link");
}

} // namespace ViewBroker
