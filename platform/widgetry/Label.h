#pragma once
// The toolkit's text label.
#include <QLabel>

namespace Widgetry {

class CLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CLabel(QWidget *pParent = nullptr) : QLabel(pParent) {}
    explicit CLabel(const QString &strText, QWidget *pParent = nullptr) : QLabel(strText, pParent) {}
};

} // namespace Widgetry
