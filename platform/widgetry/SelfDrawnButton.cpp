#include "SelfDrawnButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace Widgetry {

CSelfDrawnButton::CSelfDrawnButton(QWidget *pParent) : QWidget(pParent) {}

void CSelfDrawnButton::SetSegmentCount(int nCount)
{
    m_texts = QStringList();
    for (int i = 0; i < nCount; ++i)
        m_texts << QString();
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
    const int w = width() / m_texts.size();
    return QRect(nIndex * w, 0, w, height());
}

void CSelfDrawnButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int i = 0; i < m_texts.size(); ++i) {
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

QSize CSelfDrawnButton::sizeHint() const
{
    return QSize(80 * qMax(1, m_texts.size()), 24);
}

} // namespace Widgetry
