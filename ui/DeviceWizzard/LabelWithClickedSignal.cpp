/*
 * Emits clicked() on a left press and, through Qt's connect and disconnect notifications, gives
 * the label keyboard clicks for as long as a listener is connected.
 */
#include "LabelWithClickedSignal.h"

#include <QMetaMethod>
#include <QMouseEvent>

#include "widgetry/KeyRules.h"

namespace DeviceWizzard {

CLabelWithClickedSignal::CLabelWithClickedSignal(QWidget *parent, Qt::WindowFlags f)
    : QLabel(parent, f)
{
}

CLabelWithClickedSignal::CLabelWithClickedSignal(const QString &text, QWidget *parent, Qt::WindowFlags f)
    : QLabel(text, parent, f)
{
}

// Call it before connecting to clicked(): connectNotify reads the flag at the moment of
// connecting.
void CLabelWithClickedSignal::SetClickedByHolder()
{
    m_bClickedByHolder = true;
    Widgetry::NoClickByKeys(this);
}

void CLabelWithClickedSignal::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void CLabelWithClickedSignal::connectNotify(const QMetaMethod &signal)
{
    QLabel::connectNotify(signal);
    if (!m_bClickedByHolder)
        Widgetry::ClickByKeysWhileHeard(this, signal, QMetaMethod::fromSignal(&CLabelWithClickedSignal::clicked),
                                        [this] { emit clicked(); });
}

void CLabelWithClickedSignal::disconnectNotify(const QMetaMethod &signal)
{
    QLabel::disconnectNotify(signal);
    // Other listeners may remain after one disconnects, so the helper gets a check of whether
    // clicked() is still connected.
    const QMetaMethod clickedSignal = QMetaMethod::fromSignal(&CLabelWithClickedSignal::clicked);
    Widgetry::NoClickByKeysWhenUnheard(this, signal, clickedSignal,
                                       [this, clickedSignal] { return isSignalConnected(clickedSignal); });
}

} // namespace DeviceWizzard
