/*
 * Paints the whole button in paintEvent without calling the base class, so none of the push
 * button's own look shows. The setters store a value and call update(), which queues the repaint;
 * hover is read from underMouse() at each painting.
 */
#include "DrawButton.h"

#include <QPainter>
#include <qdrawutil.h>

namespace Talvix {

namespace {
const char kHoverPicture[] = ":/Talvix/Button/Images/Public/Control/Button/ButtonHover.png";
const int kGlow = 10;
const int kPictureTop = 24;
const int kCaptionTop = 64;
} // namespace

void CDrawButton::SetPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    update();
}

void CDrawButton::SetText(const QString &strText)
{
    m_strText = strText;
    update();
}

void CDrawButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor outline(201, 202, 202);
    if (underMouse()) {
        const QPixmap glow{QLatin1String(kHoverPicture)};
        // Empty margins make the picture one stretched piece; the 10 pixels it reaches past each
        // side are clipped by the widget.
        if (!glow.isNull())
            qDrawBorderPixmap(&painter, rect().adjusted(-kGlow, -kGlow, kGlow, kGlow), QMargins(), glow);
        outline = QColor(229, 134, 134);
    }
    painter.setPen(QPen(outline, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(1, 1, -1, -1));

    if (!m_pixmap.isNull())
        painter.drawPixmap((width() - m_pixmap.width()) / 2, kPictureTop, m_pixmap);
    if (!m_strText.isEmpty()) {
        QFont captionFont = font();
        captionFont.setBold(false);
        painter.setFont(captionFont);
        painter.setPen(Qt::black);
        // A 60-pixel caption on a 100-pixel button starts at 20; one wider than the button is cut
        // at both ends.
        const QSize box = painter.fontMetrics().size(Qt::TextSingleLine, m_strText);
        painter.drawText(QRect(QPoint((width() - box.width()) / 2, kCaptionTop), box),
                         Qt::AlignHCenter | Qt::TextSingleLine, m_strText);
    }
}

} // namespace Talvix
