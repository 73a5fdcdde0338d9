#pragma once
// The clock of the status area: the local time as "hh:mm:ss", renewed once a
// second (mode 0); in user mode (1) no text, and a user information popup
// below it while the mouse is over it.
#include <functional>

#include <QDateTime>
#include <QFrame>
#include <QTimer>

#include "ui_TimeFrame.h"

namespace Talvix {

class CUserInfoFrame;

class CTimeFrame : public QFrame
{
    Q_OBJECT

public:
    explicit CTimeFrame(QWidget *pParent = nullptr);

    void SetMode(int nMode) { m_nMode = nMode; }
    int GetMode() const { return m_nMode; }
    CUserInfoFrame *GetUserInfoFrame() const { return m_pUserInfoFrame; }

    // Test aid: the clock asks this for the time instead (an empty
    // function: the real clock).
    static void SetTimeSourceForTest(const std::function<QDateTime()> &source);

public slots:
    void OnProcessState();

protected:
    void enterEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void ShowUserPopup();

    Ui::CTimeFrame ui;
    QTimer m_timer;
    QDateTime m_lastTime;
    QString m_strText;
    CUserInfoFrame *m_pUserInfoFrame;
    int m_nMode = 0;
};

} // namespace Talvix
