/*
 * Draws a row of equally wide segments of which at most one is selected. Clicks and keys both end
 * in SetCurrentIndex, the one place that emits the change signal, and painting and hit-testing
 * share SegmentRect. The count has to be set before texts or a selection, since an index outside
 * the list is ignored.
 */
#include "SelfDrawnButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "widgetry/KeyRules.h"

namespace Widgetry {

CSelfDrawnButton::CSelfDrawnButton(QWidget *pParent) : QWidget(pParent)
{
    TakeFocusAsAButton(this);
}

void CSelfDrawnButton::SetSegmentCount(int nCount)
{
    m_texts = QStringList();
    for (int i = 0; i < nCount; ++i)
        m_texts << QString();
    // No signal tells of this clearing; selecting segment 0 again afterwards does count as a
    // change.
    m_nCurrent = -1;
    update();
}

void CSelfDrawnButton::SetSegmentText(int nIndex, const QString &strText)
{
    if (nIndex < 0 || nIndex >= m_texts.size())
        return;
    m_texts[nIndex] = strText;
    update();
}

void CSelfDrawnButton::SetCurrentIndex(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_texts.size() || nIndex == m_nCurrent)
        return;
    m_nCurrent = nIndex;
    update();
    emit SignalCurrentIndexChanged(nIndex);
}

QRect CSelfDrawnButton::SegmentRect(int nIndex) const
{
    if (m_texts.isEmpty())
        return QRect();
    // The division drops the remainder: 100 pixels for 3 segments give 33 each, so the last
    // column, x = 99, belongs to none.
    const int w = width() / m_texts.size();
    return QRect(nIndex * w, 0, w, height());
}

void CSelfDrawnButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int i = 0; i < m_texts.size(); ++i) {
        // A one-pixel outline reaches one pixel past its rectangle at the right and bottom, hence
        // the smaller rectangle.
        const QRect r = SegmentRect(i).adjusted(0, 0, -1, -1);
        painter.fillRect(r, i == m_nCurrent ? palette().highlight() : palette().button());
        painter.setPen(i == m_nCurrent ? palette().highlightedText().color() : palette().buttonText().color());
        painter.drawRect(r);
        painter.drawText(r, Qt::AlignCenter, m_texts[i]);
    }
}

void CSelfDrawnButton::mousePressEvent(QMouseEvent *pEvent)
{
    for (int i = 0; i < m_texts.size(); ++i)
        if (SegmentRect(i).contains(pEvent->pos()))
            SetCurrentIndex(i);
    QWidget::mousePressEvent(pEvent);
}

void CSelfDrawnButton::keyPressEvent(QKeyEvent *pEvent)
{
    const int target = ChoiceByArrows(pEvent, m_nCurrent, m_texts.size());
    if (target < 0) {
        QWidget::keyPressEvent(pEvent);
        return;
    }
    // As a click on that segment.
    SetCurrentIndex(target);
}

QSize CSelfDrawnButton::sizeHint() const
{
    return QSize(80 * qMax(1, m_texts.size()), 24);
}

} // namespace Widgetry
