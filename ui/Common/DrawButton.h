#pragma once
// A tile button drawn whole by itself: an outline, reddish with a glow
// under the mouse, a picture near the top and a caption below it. GUI
// thread only.
#include <QPixmap>
#include <QString>

#include "widgetry/PushButton.h"

namespace Talvix {

class CDrawButton : public Widgetry::CPushButton
{
    Q_OBJECT

public:
    explicit CDrawButton(QWidget *pParent = nullptr) : Widgetry::CPushButton(pParent) {}

    void SetPixmap(const QPixmap &pixmap);
    void SetText(const QString &strText);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_pixmap;
    QString m_strText;
};

} // namespace Talvix
