#pragma once
// A picture label in a thin frame that lightens while the label is selected
// or under the mouse, which also gets the pointing hand. GUI thread only.
#include "widgetry/Label.h"

namespace Talvix {

class CPicLabel : public Widgetry::CLabel
{
    Q_OBJECT

public:
    explicit CPicLabel(QWidget *pParent = nullptr);

    void SetSelected(bool bSelected);

public slots:
    void OnMouseEnter();
    void OnMouseLeave();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_bSelected = false;
    bool m_bHover = false;
};

} // namespace Talvix
