#pragma once
// The device tools (I/O control, broadcast, clock synchronisation) list only
// the devices that ViewBroker::IsToolDevice offers them. A kept device they
// leave out (one added through the cloud account, which has no device login)
// is named under the tool's list, with why, so that the operator does not
// look for it in vain. GUI thread only.
#include <QString>

class QAbstractItemModel;
class QObject;
class QSortFilterProxyModel;
class QWidget;

namespace Widgetry {
class CScrolledText;
}

namespace Talvix {

// The names of the client's devices the tools leave out, with why; empty
// when none is left out.
QString DevicesLeftOutOfToolsText();

// A wrapped line for under a tool's list (named "DevicesLeftOut"), hidden
// until ShowDevicesLeftOut has something to say; many names scroll in it,
// the list keeping its room.
Widgetry::CScrolledText *MakeDevicesLeftOutNote(QWidget *pParent);
void ShowDevicesLeftOut(Widgetry::CScrolledText *pNote);

// The rows of a device model (ViewBroker::ROLE_TOOL_DEVICE) that the tools
// offer, for a tool's list: the same devices as its table. Its rows are
// numbered 1, 2, ... as they show, not as the model holds them.
QSortFilterProxyModel *MakeToolDevicesFilter(QAbstractItemModel *pSource, QObject *pParent);

} // namespace Talvix
