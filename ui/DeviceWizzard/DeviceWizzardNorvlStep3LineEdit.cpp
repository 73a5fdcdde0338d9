/*
 * Limits what a table editor accepts, by a validator chosen from the mode; a mode that is neither
 * port nor domain sets none.
 */
#include "DeviceWizzardNorvlStep3LineEdit.h"

#include <QRegExpValidator>

#include "widgetry/IntValidator.h"

namespace DeviceWizzard {

CDeviceWizzardNorvlStep3LineEdit::CDeviceWizzardNorvlStep3LineEdit(int nMode, QWidget *pParent) : QLineEdit(pParent)
{
    // An outline that stands out from the table's white cells (4.5:1).
    setStyleSheet(QStringLiteral("border:1px solid #767676"));
    setContentsMargins(2, 2, 2, 2);
    SetEditMode(nMode);
}

void CDeviceWizzardNorvlStep3LineEdit::SetEditMode(int nMode)
{
    if (nMode == kPortMode) {
        setValidator(new Widgetry::CIntValidator(1, m_nMaxPort, this));
    } else if (nMode == kDomainMode) {
        // Capitals are refused, not converted, and the + makes an empty name unacceptable as a
        // finished input.
        setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^[a-z0-9-]+$"), Qt::CaseSensitive), this));
        setMaxLength(m_nMaxDomainLength);
    }
}

} // namespace DeviceWizzard
