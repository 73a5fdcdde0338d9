/*
 * Shows the download picture and turns mouse enter, move and leave into one signal, which is
 * passed straight on to the public client controller if there is one.
 */
#include "DownLoadLabel.h"

#include "viewbroker/PublicClientController.h"

namespace Talvix {

CDownLoadLabel::CDownLoadLabel(QWidget *pParent) : QLabel(pParent)
{
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    setPixmap(QPixmap(QStringLiteral(":/Talvix/Menu/Images/System/Menu/MenuDownload.png")));
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance())
        connect(this, &CDownLoadLabel::SignalDownloadStateChanged, controller,
                &ViewBroker::CPublicClientController::SignalDownloadStateChanged);
}

void CDownLoadLabel::EmitOver()
{
    // For a 24 by 24 label the centre is (11, 11), so the point is (-114, 23) before mapping to
    // the screen.
    const QPoint centre = rect().center();
    emit SignalDownloadStateChanged(true, mapToGlobal(QPoint(centre.x() - 125, centre.y() + height() / 2)));
}

void CDownLoadLabel::enterEvent(QEvent *event)
{
    EmitOver();
    QLabel::enterEvent(event);
}

void CDownLoadLabel::mouseMoveEvent(QMouseEvent *event)
{
    EmitOver();
    QLabel::mouseMoveEvent(event);
}

void CDownLoadLabel::leaveEvent(QEvent *event)
{
    emit SignalDownloadStateChanged(false, QPoint());
    QLabel::leaveEvent(event);
}

} // namespace Talvix
