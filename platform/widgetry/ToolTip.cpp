/*
 * Records each tool tip, then shows it if Qt can do so from here.
 */
#include "widgetry/ToolTip.h"

#include <QApplication>
#include <QThread>
#include <QToolTip>

#include "callrecorder/CallRecorder.h"

namespace Widgetry {

void CToolTip::ShowText(const QPoint &pos, const QString &strText, QWidget *pWidget)
{
    CallRecorder::Record("Widgetry", "CToolTip::ShowText",
                         CallRecorder::Quote(strText.toStdString()) + ", " +
                             CallRecorder::Args(pos.x(), pos.y()));
    // QToolTip needs a QApplication and its thread. The cast also gives null when no application
    // exists, so thread() is not called on a null instance.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    QToolTip::showText(pos, strText, pWidget);
}

} // namespace Widgetry
