#pragma once
// The toolkit's menu bar, as title bars hold it.
#include <QMenuBar>

namespace Widgetry {

class CMenuBar : public QMenuBar
{
    Q_OBJECT

public:
    explicit CMenuBar(QWidget *pParent = nullptr) : QMenuBar(pParent) {}
};

} // namespace Widgetry
