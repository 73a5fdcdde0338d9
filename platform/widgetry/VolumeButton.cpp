/*
 * Turns clicks and wheel notches into signals.
 */
#include "widgetry/VolumeButton.h"

#include <QWheelEvent>

namespace Widgetry {

CVolumeButton::CVolumeButton(QWidget *pParent) : QToolButton(pParent)
{
    // The click leaves m_bSoundOpened alone; it changes in SetSoundOpened.
    connect(this, &QToolButton::clicked, this, [this] { emit SignalSoundOpened(!m_bSoundOpened); });
}

void CVolumeButton::SetVolumeValue(int nVolume)
{
    m_nVolume = qBound(0, nVolume, kMaxVolume);
}

void CVolumeButton::SetSoundOpened(bool bOpened)
{
    m_bSoundOpened = bOpened;
    setChecked(bOpened);
}

void CVolumeButton::wheelEvent(QWheelEvent *pEvent)
{
    if (!isEnabled()) {
        QToolButton::wheelEvent(pEvent);
        return;
    }
    // A usual notch is 120, so 240 gives two steps and adds 2 * 3276 = 6552, which SetVolumeValue
    // keeps in range.
    const int steps = pEvent->angleDelta().y() / 120;
    if (steps != 0) {
        SetVolumeValue(m_nVolume + steps * kWheelStep);
        emit SignalVolumeValueChanged(m_nVolume);
    }
    pEvent->accept();
}

} // namespace Widgetry
