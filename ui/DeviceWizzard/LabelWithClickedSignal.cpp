#include "LabelWithClickedSignal.h"

#include <QMouseEvent>

namespace DeviceWizzard {

CLabelWithClickedSignal::CLabelWithClickedSignal(QWidget *parent, Qt::WindowFlags f)
    : QLabel(parent, f)
{
}

CLabelWithClickedSignal::CLabelWithClickedSignal(const QString &text, QWidget *parent, Qt::WindowFlags f)
    : QLabel(text, parent, f)
{
}

void CLabelWithClickedSignal::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

} // namespace DeviceWizzard
