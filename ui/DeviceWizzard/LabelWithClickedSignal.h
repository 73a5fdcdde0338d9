#pragma once
// A plain label that tells when the left mouse button is pressed on it.
// While something listens to it, it is a control of the keyboard too
// (widgetry/KeyRules.h): Tab stops at it and Space or Return click it; a
// label nothing listens to, or whose clicks a holder takes (a tile's
// picture and text), stays text.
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

    // The clicks are the holder's: no keys and no focus of the label's own.
    void SetClickedByHolder();

signals:
    void clicked();

protected:
    // The label's own handling first, then clicked() for the left button.
    void mousePressEvent(QMouseEvent *event) override;
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    bool m_bClickedByHolder = false;
};

} // namespace DeviceWizzard
