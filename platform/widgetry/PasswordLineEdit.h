#pragma once
// The toolkit's password fields: line edits that echo dots and never hand
// their text to the clipboard or a drag.
#include <QLineEdit>

namespace Widgetry {

class CPasswordLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CPasswordLineEdit(QWidget *pParent = nullptr);
};

// The same field, telling when it gains and loses the keyboard focus.
class CFancyPasswordLineEdit : public CPasswordLineEdit
{
    Q_OBJECT

public:
    explicit CFancyPasswordLineEdit(QWidget *pParent = nullptr) : CPasswordLineEdit(pParent) {}

signals:
    void SignalFocusIn();
    void SignalFocusOut();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

} // namespace Widgetry
