#pragma once
// A two-line title label: a large bold title in its own colour over a grey
// subtitle, either of which may be left out. GUI thread only.
#include <QColor>
#include <QString>

#include "widgetry/Label.h"

namespace Talvix {

class CDrawLabel : public Widgetry::CLabel
{
    Q_OBJECT
    Q_PROPERTY(QColor m_qColor READ GetColor WRITE SetColor)

public:
    explicit CDrawLabel(QWidget *pParent = nullptr) : Widgetry::CLabel(pParent) {}

    void SetTitle(const QString &strTitle);
    void SetSubtitle(const QString &strSubtitle);
    QColor GetColor() const { return m_qColor; }
    void SetColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_strTitle;
    QString m_strSubtitle;
    QColor m_qColor;
};

} // namespace Talvix
