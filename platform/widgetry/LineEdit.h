#pragma once
// The toolkit's line edit: a QLineEdit whose class name the style sheets can
// select.
#include <QLineEdit>

namespace Widgetry {

class CLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CLineEdit(QWidget *pParent = nullptr) : QLineEdit(pParent) {}
    explicit CLineEdit(const QString &strText, QWidget *pParent = nullptr) : QLineEdit(strText, pParent) {}
};

} // namespace Widgetry
