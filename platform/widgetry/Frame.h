#pragma once
// The toolkit's frame: a QFrame that the style sheets select by class
// ("Widgetry--CFrame").
#include <QFrame>

namespace Widgetry {

class CFrame : public QFrame
{
    Q_OBJECT

public:
    explicit CFrame(QWidget *pParent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags()) : QFrame(pParent, flags) {}
};

} // namespace Widgetry
