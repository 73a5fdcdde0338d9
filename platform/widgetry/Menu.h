#pragma once
// The toolkit's pop-up menu: a QMenu whose class name the style sheets can
// select.
#include <QMenu>

namespace Widgetry {

class CMenu : public QMenu
{
    Q_OBJECT

public:
    explicit CMenu(QWidget *pParent = nullptr) : QMenu(pParent) {}
    explicit CMenu(const QString &strTitle, QWidget *pParent = nullptr) : QMenu(strTitle, pParent) {}
};

} // namespace Widgetry
