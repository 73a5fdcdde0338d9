/*
 * Shows a status picture or a text value, and in icon mode drops a popup of usage figures below
 * the label. The mouse events place, show and hide the popup; its Show and Hide events, caught by
 * eventFilter, start and stop the timer. Each tick runs OnProcessState, which reads the monitor
 * and hands the figures to the popup.
 */
#include "StateLabel.h"

#include <QCursor>
#include <QRect>

#include "DispFrame.h"
#include "viewbroker/SystemStatusMonitor.h"

namespace Talvix {

namespace {
const char kNormalPicture[] = ":/Talvix/Menu/Images/System/Status/menustatesnor.png";
const char kHoverPicture[] = ":/Talvix/Menu/Images/System/Status/menustatesnorhover.png";
constexpr int kRefreshMs = 1000;
// The first refresh after the popup shows: the monitor's processor and
// network figures cover the time since its previous reading, which was the
// popup's last showing; a reading this soon gives the figures of now.
constexpr int kFirstRefreshMs = 250;

// Limits the top only; a negative value passes through unchanged.
int AtMost100(int nValue)
{
    return nValue > 100 ? 100 : nValue;
}
} // namespace

CStateLabel::CStateLabel(QWidget *pParent)
    : QLabel(pParent), m_strPicFolder(QStringLiteral(":/Talvix/Status/Images/System/Status/")),
      m_pDispFrame(new CDispFrame(this))
{
    setMouseTracking(true);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // start(kFirstRefreshMs) also changed the timer's interval, so the first tick sets it
        // back. Readings come about 0, 250, 1250 and 2250 ms after the popup shows.
        if (m_timer.interval() != kRefreshMs)
            m_timer.setInterval(kRefreshMs);
        OnProcessState();
    });
    connect(m_pDispFrame, &CDispFrame::LeavMouseFromThisFrame, this, &CStateLabel::OnUpdatePix);
    // Every way the popup shows or hides (the label's own leave, the popup's
    // leave, its window's end) starts or stops the refresh.
    m_pDispFrame->installEventFilter(this);
}

bool CStateLabel::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == m_pDispFrame) {
        if (pEvent->type() == QEvent::Show && !m_timer.isActive()) {
            // Must come before OnProcessState, which returns at once while the timer is not
            // active.
            m_timer.start(kFirstRefreshMs);
            OnProcessState();
        } else if (pEvent->type() == QEvent::Hide) {
            m_timer.stop();
        }
    }
    return QLabel::eventFilter(pWatched, pEvent);
}

void CStateLabel::SetIconMode(int nMode)
{
    m_bIconMode = nMode != 0;
    ShowNetValue(0);
}

void CStateLabel::ShowNetValue(int nValue)
{
    if (m_bIconMode)
        setPixmap(QPixmap(QLatin1String(kNormalPicture)));
    else
        setText(tr("Network:") + QString::asprintf("%d%%", nValue));
}

void CStateLabel::ShowLevelPicture(int nValue, const QString &strName)
{
    // For "CPU", 60 gives CPU.png, 61 gives CPUAlarm.png and 81 gives CPUAbnormal.png.
    const char *level = nValue <= 60 ? "" : nValue <= 80 ? "Alarm" : "Abnormal";
    setPixmap(QPixmap(m_strPicFolder + strName + QLatin1String(level) + QStringLiteral(".png")));
}

void CStateLabel::ShowCpuValue(int nValue)
{
    if (m_bIconMode)
        ShowLevelPicture(nValue, QStringLiteral("CPU"));
    else
        setText(tr("CPU:") + QString::asprintf("%d%%", nValue));
}

void CStateLabel::ShowMemValue(int nValue)
{
    if (m_bIconMode)
        ShowLevelPicture(nValue, QStringLiteral("Memory"));
    else
        setText(tr("Memory:") + QString::asprintf("%d%%", nValue));
}

void CStateLabel::OnProcessState()
{
    ViewBroker::CSystemStatusMonitor *monitor = ViewBroker::CSystemStatusMonitor::Instance();
    if (!m_timer.isActive() || monitor == nullptr)
        return;
    const int net = AtMost100(monitor->GetNetUsage());
    const int cpu = AtMost100(monitor->GetCpuUsage());
    const int mem = AtMost100(monitor->GetMemUsage());
    m_pDispFrame->SetValues(net, cpu, mem);
}

// Runs when the mouse leaves the popup: leaveEvent kept the hover picture when the mouse went from
// the label into it.
void CStateLabel::OnUpdatePix()
{
    setPixmap(QPixmap(QLatin1String(kNormalPicture)));
}

void CStateLabel::ShowPopup()
{
    const QPoint centre = rect().center();
    // The popup's top meets the label's bottom, and its right edge lies 8 pixels right of the
    // centre. A label of 40 x 20 has its centre at (19, 9), so a popup 200 wide goes to (-173, 19)
    // from the label's corner.
    m_popupPos = mapToGlobal(QPoint(centre.x() + 8 - m_pDispFrame->width(), centre.y() + height() / 2));
    m_pDispFrame->move(m_popupPos);
    m_pDispFrame->show();
}

void CStateLabel::enterEvent(QEvent *event)
{
    if (m_bIconMode) {
        ShowPopup();
        setPixmap(QPixmap(QLatin1String(kHoverPicture)));
    }
    QLabel::enterEvent(event);
}

void CStateLabel::mouseMoveEvent(QMouseEvent *event)
{
    // Moves the popup again if the label has moved. show() on a visible popup does nothing, so the
    // refresh is not restarted.
    if (m_bIconMode)
        ShowPopup();
    QLabel::mouseMoveEvent(event);
}

void CStateLabel::leaveEvent(QEvent *event)
{
    if (m_bIconMode) {
        // Both edges count: the mouse went into the popup.
        const QPoint cursor = QCursor::pos();
        const QRect popup(m_popupPos, m_popupPos + QPoint(m_pDispFrame->width(), m_pDispFrame->height()));
        if (!popup.contains(cursor)) {
            setPixmap(QPixmap(QLatin1String(kNormalPicture)));
            m_pDispFrame->hide();
        }
    }
    QLabel::leaveEvent(event);
}

} // namespace Talvix
