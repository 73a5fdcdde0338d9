/*
 * Runs a clock off a one-second timer in mode 0, and in mode 1 shows a user popup that the mouse
 * events open and close.
 */
#include "TimeFrame.h"

#include "UserInfoFrame.h"

namespace Talvix {

namespace {
std::function<QDateTime()> &TimeSource()
{
    // One source shared by all clocks, empty until a test sets it.
    static std::function<QDateTime()> source;
    return source;
}
} // namespace

CTimeFrame::CTimeFrame(QWidget *pParent) : QFrame(pParent), m_pUserInfoFrame(nullptr)
{
    ui.setupUi(this);
    m_pUserInfoFrame = new CUserInfoFrame(this);
    m_pUserInfoFrame->hide();
    setMouseTracking(true);
    m_timer.setInterval(1000);
    m_timer.start();
    connect(&m_timer, &QTimer::timeout, this, &CTimeFrame::OnProcessState);
}

void CTimeFrame::SetTimeSourceForTest(const std::function<QDateTime()> &source)
{
    TimeSource() = source;
}

void CTimeFrame::OnProcessState()
{
    const QDateTime now = TimeSource() ? TimeSource()() : QDateTime::currentDateTime();
    // The same time again leaves the label as it is; a new mode therefore reaches the text only
    // with a tick whose time differs.
    if (now == m_lastTime)
        return;
    m_lastTime = now;
    m_strText = m_nMode == 0 ? now.toString(QStringLiteral("hh:mm:ss")) : QString();
    ui.m_pTmrLbl->setText(m_strText);
}

void CTimeFrame::ShowUserPopup()
{
    // Called on entering and on every move, so the mode is checked here once for both.
    if (m_nMode != 1)
        return;
    const QPoint centre = rect().center();
    m_pUserInfoFrame->move(mapToGlobal(QPoint(centre.x() - m_pUserInfoFrame->width() / 2, centre.y() + height() / 2)));
    m_pUserInfoFrame->show();
}

void CTimeFrame::enterEvent(QEvent *event)
{
    ShowUserPopup();
    QFrame::enterEvent(event);
}

void CTimeFrame::mouseMoveEvent(QMouseEvent *event)
{
    ShowUserPopup();
    QFrame::mouseMoveEvent(event);
}

void CTimeFrame::leaveEvent(QEvent *event)
{
    m_pUserInfoFrame->hide();
    QFrame::leaveEvent(event);
}

} // namespace Talvix
