#pragma once
// The toolkit's time edit.
#include <QTimeEdit>

namespace Widgetry {

class CTimeEdit : public QTimeEdit
{
    Q_OBJECT

public:
    explicit CTimeEdit(QWidget *pParent = nullptr) : QTimeEdit(pParent) {}
};

} // namespace Widgetry
