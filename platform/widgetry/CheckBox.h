/*
 * Derives a check box that adds to QCheckBox only a meta-object class name of its own and
 * forwarding constructors.
 */
#pragma once
// The toolkit's check box.
#include <QCheckBox>

namespace Widgetry {

class CCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit CCheckBox(QWidget *pParent = nullptr) : QCheckBox(pParent) {}
    explicit CCheckBox(const QString &strText, QWidget *pParent = nullptr)
        : QCheckBox(strText, pParent)
    {
    }
};

} // namespace Widgetry
