#pragma once
// The toolkit's combo box.
#include <QComboBox>
#include <QVariant>

namespace Widgetry {

class CComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CComboBox(QWidget *pParent = nullptr) : QComboBox(pParent) {}

    // Appends an item showing strText, with strToolTip as its tool tip and
    // userData as its data.
    void AddItem(const QString &strText, const QString &strToolTip, const QVariant &userData = QVariant())
    {
        addItem(strText, userData);
        setItemData(count() - 1, strToolTip, Qt::ToolTipRole);
    }
};

} // namespace Widgetry
