#pragma once
// The download indicator: a picture that tells the UI data controller when
// the mouse is over it (true, with a point below it) and when it leaves
// (false, a null point).
#include <QLabel>
#include <QPoint>

namespace Talvix {

class CDownLoadLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CDownLoadLabel(QWidget *pParent = nullptr);

signals:
    void SignalDownloadStateChanged(bool bState, QPoint point);

protected:
    void enterEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void EmitOver();
};

} // namespace Talvix
