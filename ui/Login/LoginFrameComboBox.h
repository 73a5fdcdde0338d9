#pragma once
// The login window's language combo. Mouse moves over it stop here, so that
// a drag that starts on the combo never moves the window.
#include <QComboBox>

namespace Talvix {

class CLoginFrameComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CLoginFrameComboBox(QWidget *pParent = nullptr) : QComboBox(pParent) {}

protected:
    void mouseMoveEvent(QMouseEvent *) override {}
};

} // namespace Talvix
