#include "SliderFrame.h"

#include <QKeyEvent>
#include <QMouseEvent>

CSliderFrame::CSliderFrame(QWidget *pParent) : QFrame(pParent, Qt::Popup)
{
    ui.setupUi(this);
    setFixedSize(155, 36);
    setAttribute(Qt::WA_WindowPropagation);
    connect(ui.pSlider, &CPlaySlider::SignalSlow, this, &CSliderFrame::SignalSlow);
    connect(ui.pSlider, &CPlaySlider::SignalFast, this, &CSliderFrame::SignalFast);
}

void CSliderFrame::Reset()
{
    ui.pSlider->Reset();
    emit SignalNormal();
}

void CSliderFrame::mousePressEvent(QMouseEvent *pEvent)
{
    // The press that closes the popup over the control row must not reach
    // the speed button again, or it would open the popup at once.
    if (QWidget *parent = parentWidget()) {
        const QRect parentRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
        if (parentRect.contains(pEvent->globalPos()))
            setAttribute(Qt::WA_NoMouseReplay);
    }
    QFrame::mousePressEvent(pEvent);
}

void CSliderFrame::keyPressEvent(QKeyEvent *pEvent)
{
    if ((pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter) &&
        (pEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        hide();
        return;
    }
    QFrame::keyPressEvent(pEvent);
}
