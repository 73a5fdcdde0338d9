#pragma once
// The toolkit's layout pieces that title bars are built of: a horizontal box
// and a widget item placed with an alignment of its own.
#include <QHBoxLayout>
#include <QWidgetItem>

namespace Widgetry {

class CHBoxLayout : public QHBoxLayout
{
    Q_OBJECT

public:
    CHBoxLayout() = default;
    explicit CHBoxLayout(QWidget *pParent) : QHBoxLayout(pParent) {}
};

class CWidgetItem : public QWidgetItem
{
public:
    CWidgetItem(QWidget *pWidget, Qt::Alignment alignment) : QWidgetItem(pWidget) { setAlignment(alignment); }
};

} // namespace Widgetry
