#pragma once
// A plain label that tells when the left mouse button is pressed on it.
#include <QLabel>

namespace DeviceWizzard {

class CLabelWithClickedSignal : public QLabel
{
    Q_OBJECT

public:
    explicit CLabelWithClickedSignal(QWidget *parent = nullptr,
                                     Qt::WindowFlags f = Qt::WindowFlags());
    explicit CLabelWithClickedSignal(const QString &text, QWidget *parent = nullptr,
                                     Qt::WindowFlags f = Qt::WindowFlags());

signals:
    void clicked();

protected:
    // The label's own handling first, then clicked() for the left button.
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace DeviceWizzard
