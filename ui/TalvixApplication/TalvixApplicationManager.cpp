/*
 * Keeps the program's lock state and Qt's stack of override cursors in step.
 */
#include "TalvixApplicationManager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>

namespace Talvix {

void CTalvixApplicationManager::SetUnlocked(const int32_t &nUnlocked)
{
    m_nUnlocked = nUnlocked;
    // Locking twice stacks two cursors; one unlock leaves the first showing.
    if (nUnlocked == 0)
        QGuiApplication::setOverrideCursor(
            QCursor(QPixmap(QStringLiteral(":/Talvix/Toolbar/Images/Public/Control/Toolbar/LockCursor.png")), 0, 0));
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace Talvix
