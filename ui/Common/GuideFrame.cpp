/*
 * Keeps only the path and reads the image from disk again on each paint, so a replaced file shows
 * at the next repaint.
 */
#include "GuideFrame.h"

#include <QImage>
#include <QPainter>

namespace Talvix {

void CGuideFrame::SetImagePath(const QString &strPath)
{
    m_strImagePath = strPath;
    update();
}

void CGuideFrame::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_strImagePath.isEmpty())
        return;
    const QImage image(m_strImagePath);
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

} // namespace Talvix
