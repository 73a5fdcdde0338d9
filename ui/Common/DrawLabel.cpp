/*
 * Draws a title and a subtitle straight onto the label, then lets the base class paint over them.
 * The setters store a value and queue a repaint; fonts and places are worked out anew at each
 * painting. A text standing alone is centred vertically in the whole area.
 */
#include "DrawLabel.h"

#include <QPainter>

namespace Talvix {

namespace {
const int kTitlePixelSize = 25;
const int kSubtitlePixelSize = 20;
const int kSubtitleGap = 20;
} // namespace

void CDrawLabel::SetTitle(const QString &strTitle)
{
    m_strTitle = strTitle;
    update();
}

void CDrawLabel::SetSubtitle(const QString &strSubtitle)
{
    m_strSubtitle = strSubtitle;
    update();
}

void CDrawLabel::SetColor(const QColor &color)
{
    m_qColor = color;
    update();
}

void CDrawLabel::paintEvent(QPaintEvent *event)
{
    {
        const QRect area = contentsRect().adjusted(2, 2, -2, -2);
        QPainter painter(this);
        // The title's direction also decides the subtitle's side: in a right-to-left layout Qt
        // mirrors AlignLeft to the right.
        painter.setLayoutDirection(m_strTitle.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        QFont titleFont = font();
        titleFont.setPixelSize(kTitlePixelSize);
        titleFont.setBold(true);
        QFont subtitleFont = font();
        subtitleFont.setPixelSize(kSubtitlePixelSize);
        subtitleFont.setBold(true);

        QRect titleArea = area;
        QRect subtitleArea = area;
        int titleFlags = Qt::AlignLeft | Qt::AlignVCenter;
        int subtitleFlags = Qt::AlignLeft | Qt::AlignVCenter;
        if (!m_strTitle.isEmpty() && !m_strSubtitle.isEmpty()) {
            // The height less the gap is split 3 to 4: an area 160 high gives the title 60, the
            // gap 20 and the subtitle 80.
            titleArea.setHeight((area.height() * 3 - 60) / 7);
            subtitleArea = QRect(area.left(), titleArea.bottom() + 1 + kSubtitleGap, area.width(),
                                 ((area.height() - kSubtitleGap) * 4) / 7);
            titleFlags = Qt::AlignLeft | Qt::AlignBottom;
            subtitleFlags = Qt::AlignLeft | Qt::AlignTop;
        }
        if (!m_strTitle.isEmpty()) {
            painter.setFont(titleFont);
            painter.setPen(m_qColor);
            painter.drawText(titleArea, titleFlags | Qt::TextWordWrap | Qt::TextSingleLine, m_strTitle);
        }
        if (!m_strSubtitle.isEmpty()) {
            painter.setFont(subtitleFont);
            painter.setPen(QColor(143, 143, 143));
            painter.drawText(subtitleArea, subtitleFlags | Qt::TextWordWrap, m_strSubtitle);
        }
    }
    // The block above has ended its painter by now; two painters may not be active on one widget.
    Widgetry::CLabel::paintEvent(event);
}

} // namespace Talvix
