#pragma once
// The toolkit's tab widget.
#include <QTabWidget>

namespace Widgetry {

class CTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit CTabWidget(QWidget *pParent = nullptr) : QTabWidget(pParent) {}
};

} // namespace Widgetry
