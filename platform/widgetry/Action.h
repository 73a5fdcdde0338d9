#pragma once
// The toolkit's menu entry: a QAction whose class the menus' style sheets
// can tell apart.
#include <QAction>

namespace Widgetry {

class CAction : public QAction
{
    Q_OBJECT

public:
    explicit CAction(QObject *pParent = nullptr) : QAction(pParent) {}
    CAction(const QString &strText, QObject *pParent) : QAction(strText, pParent) {}
    CAction(const QIcon &icon, const QString &strText, QObject *pParent) : QAction(icon, strText, pParent) {}
};

} // namespace Widgetry
