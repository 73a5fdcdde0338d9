/*
 * Turns mouse presses and key moves into values, and reports the value a move ended on through
 * SignalValueChangedReleased. Mouse and keys each have a flag, set when the move starts and
 * cleared just before the report, so a move is told once. The rank slider builds on this, takes
 * its range from its list of marks and paints their texts over the slider.
 */
#include "widgetry/Slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace Widgetry {

CSlider::CSlider(QWidget *pParent) : CSlider(Qt::Horizontal, pParent) {}

CSlider::CSlider(Qt::Orientation orientation, QWidget *pParent) : QSlider(orientation, pParent)
{
    setRange(0, kDefaultMaximum);
}

// The handle's middle is meant to land on the point, so half its length is taken off and the
// travel is the groove less one handle. With a groove of 210 from x = 0 and a handle of 10, a
// press at 105 is 100 of 200, which is 500 in 0 to 1000. Qt limits points beyond the ends to the
// minimum or maximum.
int CSlider::ValueAt(const QPoint &point) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (orientation() == Qt::Horizontal) {
        const int span = groove.width() - handle.width();
        return QStyle::sliderValueFromPosition(minimum(), maximum(),
                                               point.x() - groove.x() - handle.width() / 2, span,
                                               option.upsideDown);
    }
    const int span = groove.height() - handle.height();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), point.y() - groove.y() - handle.height() / 2,
                                           span, option.upsideDown);
}

void CSlider::mousePressEvent(QMouseEvent *pEvent)
{
    if (pEvent->button() != Qt::LeftButton || !isEnabled()) {
        QSlider::mousePressEvent(pEvent);
        return;
    }
    m_bMousePressed = true;
    // Sent before the value changes: a directly connected slot still reads the old value, while
    // IsMousePressed is already true.
    emit SignalMousePressed();
    // The handle jumps to the press and follows the mouse from there.
    setValue(ValueAt(pEvent->pos()));
    setSliderDown(true);
    pEvent->accept();
}

void CSlider::mouseReleaseEvent(QMouseEvent *pEvent)
{
    if (!m_bMousePressed) {
        QSlider::mouseReleaseEvent(pEvent);
        return;
    }
    m_bMousePressed = false;
    // Comes before value() is read, because with tracking off Qt takes the handle's position over
    // as the value only here.
    setSliderDown(false);
    pEvent->accept();
    emit SignalValueChangedReleased(value());
}

void CSlider::keyPressEvent(QKeyEvent *pEvent)
{
    // Comparing values rather than keys leaves out an arrow pressed at the end of the range.
    const int before = value();
    QSlider::keyPressEvent(pEvent);
    if (value() != before)
        m_bMovedByKey = true;
}

// A held key may send repeated releases; only the real one reports, so holding an arrow from 100
// to 105 tells 105 once.
void CSlider::keyReleaseEvent(QKeyEvent *pEvent)
{
    QSlider::keyReleaseEvent(pEvent);
    // Only the value a key chose: the release of a key that moved nothing
    // (Tab's, as the focus arrives) would send the player back to where the
    // handle last showed.
    if (!pEvent->isAutoRepeat())
        TellKeyMove();
}

void CSlider::focusOutEvent(QFocusEvent *pEvent)
{
    QSlider::focusOutEvent(pEvent);
    TellKeyMove();
}

void CSlider::TellKeyMove()
{
    if (!m_bMovedByKey)
        return;
    // Cleared first, so that a slot sees IsBeingMoved settled and a later loss of focus does not
    // tell the same move again.
    m_bMovedByKey = false;
    emit SignalValueChangedReleased(value());
}

CRankSlider::CRankSlider(QWidget *pParent) : CSlider(Qt::Horizontal, pParent)
{
    setRange(0, 0);
    setPageStep(1);
    setSingleStep(1);
    setTickPosition(QSlider::NoTicks);
    connect(this, &QSlider::valueChanged, this, &CRankSlider::SignalRankChanged);
}

void CRankSlider::SetTextPosition(int nPosition)
{
    m_nTextPosition = nPosition;
    update();
}

void CRankSlider::SetTickStrings(const QStringList &strings)
{
    m_tickStrings = strings;
    // Three marks give ranks 0 to 2, and an empty list gives 0 to 0. A rank above the new maximum
    // is lowered by Qt, which emits SignalRankChanged too.
    setRange(0, qMax(0, strings.size() - 1));
    update();
}

void CRankSlider::OnSetRankValue(int nRank)
{
    setValue(nRank);
}

void CRankSlider::paintEvent(QPaintEvent *pEvent)
{
    CSlider::paintEvent(pEvent);
    if (m_tickStrings.isEmpty())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = width() - handle.width();
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const int textHeight = painter.fontMetrics().height();
    const int y = m_nTextPosition == 0 ? height() - textHeight : 0;
    for (int rank = 0; rank < m_tickStrings.size(); ++rank) {
        // Marks sit at the handle's middle: at width 210 with a handle of 10, three ranks fall at
        // 5, 105 and 205.
        const int x = QStyle::sliderPositionFromValue(minimum(), maximum(), rank, span) + handle.width() / 2;
        const QRect box(x - 15, y, 30, textHeight);
        painter.drawText(box, Qt::AlignCenter, m_tickStrings.at(rank));
    }
}

} // namespace Widgetry
