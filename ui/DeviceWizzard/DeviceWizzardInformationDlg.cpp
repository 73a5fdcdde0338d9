/*
 * Shows the outcome of an operation in a frameless popup that closes itself. The constructor picks
 * the picture and text for the kind, lets FitText replace the text and grow the popup, and starts
 * the 3 s timer. From then on two flags decide the closing: m_bHovered, kept by enterEvent and
 * leaveEvent, and m_bExpired, set by OnTimeout3s. ShowAddResult wraps the whole sequence of
 * building, centring and running for callers.
 */
#include "DeviceWizzardInformationDlg.h"

#include <algorithm>

#include <QPainter>
#include <QTimer>

#include "LabelWithClickedSignal.h"
#include "ScreenGeometry.h"
#include "WizzardTimers.h"

namespace DeviceWizzard {

namespace {
// Room kept between the text and the close cross's column.
const int kTextMargin = 8;
// The form's fixed spacer between the picture and the text.
const int kPictureGap = 20;
} // namespace

CDeviceWizzardInformationDlg::CDeviceWizzardInformationDlg(int nKind, const QString &strText, QWidget *pParent)
    : QDialog(pParent), m_strText(strText)
{
    ui.setupUi(this);
    // Made without a parent; adding it to the form's layout below makes it the popup's child,
    // which then deletes it.
    m_pCloseLabel = new CLabelWithClickedSignal;
    m_pCloseLabel->setPixmap(QPixmap(QStringLiteral(":/Talvix/Playback/Images/Playback/Close.png")));
    ui.verticalLayoutCloseBtn->addWidget(m_pCloseLabel);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    if (nKind == kSucceed) {
        ui.labelPic->setPixmap(QPixmap(QStringLiteral(":/Talvix/DeviceWizzard/Images/System/DeviceWizzard/Succeed.png")));
        ui.labelText->setText(tr("Operate Succeed"));
    } else if (nKind == kFailed) {
        ui.labelPic->setPixmap(
            QPixmap(QStringLiteral(":/Talvix/DeviceWizzard/Images/System/DeviceWizzard/CloseViewHover.png")));
        ui.labelText->setText(tr("Operate Failed"));
    }
    // After the picture is set, since FitText takes the picture's width off the room for the text.
    if (!m_strText.isEmpty())
        FitText(m_strText);

    // The popup's own timers: they go with it.
    m_pTimer1s = new QTimer(this);
    m_pTimer1s->setInterval(WizzardInterval(1000));
    m_pTimer3s = new QTimer(this);
    m_pTimer3s->setInterval(WizzardInterval(3000));
    // Counting starts here, in the constructor. The 1 s timer stays idle until leaveEvent starts
    // it.
    m_pTimer3s->start();
    connect(m_pTimer1s, &QTimer::timeout, this, &CDeviceWizzardInformationDlg::OnTimeout1s);
    connect(m_pTimer3s, &QTimer::timeout, this, &CDeviceWizzardInformationDlg::OnTimeout3s);
    connect(m_pCloseLabel, &CLabelWithClickedSignal::clicked, this, &QWidget::close);

    QRect desktop;
    for (const QRect &screen : Talvix::GetScreenGeometries())
        desktop |= screen;
    move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
}

void CDeviceWizzardInformationDlg::CenterOverWidget(QWidget *pTarget)
{
    // Global coordinates, so a target nested in other widgets works too. A target at (100, 50) of
    // 800 x 600 puts a 300 x 200 popup at (350, 250).
    const QPoint origin = pTarget->mapToGlobal(QPoint(0, 0));
    move(origin.x() + (pTarget->width() - width()) / 2, origin.y() + (pTarget->height() - height()) / 2);
}

void CDeviceWizzardInformationDlg::FitText(const QString &strText)
{
    ui.labelText->setText(strText);
    ui.labelText->setWordWrap(true);
    // Applies the style's font first; otherwise the height below could be measured with another
    // one.
    ensurePolished();
    // The picture and the text may use the width from the popup's edge to
    // the close cross's column, as wide a margin on either side; the popup
    // grows downwards by what the text needs beyond the form's height.
    QRect area = ui.horizontalLayoutWidget->geometry();
    // With a popup 300 wide and the cross's column at 270, the margin is 38, so the area runs from
    // 38 to 262, 225 pixels. The min and max below only widen the form's area.
    const int margin = width() - ui.verticalLayoutWidget->geometry().left() + kTextMargin;
    area.setLeft(std::min(area.left(), margin));
    area.setRight(std::max(area.right(), ui.verticalLayoutWidget->geometry().left() - kTextMargin));
    const int spacing = ui.horizontalLayout->spacing();
    const int textWidth = area.width() - ui.labelPic->sizeHint().width() - kPictureGap - 2 * spacing;
    const int needed = ui.labelText->heightForWidth(textWidth);
    // Text that fits gives 0 and leaves the popup's height as it is.
    const int grow = std::max(0, needed - area.height());
    area.setHeight(area.height() + grow);
    ui.horizontalLayoutWidget->setGeometry(area);
    resize(width(), height() + grow);
}

void CDeviceWizzardInformationDlg::ShowAddResult(bool bSucceeded, const QString &strText, QWidget *pOver)
{
    QString text = strText;
    // A failure without a reason passes the empty text on, and the constructor's own "Operate
    // Failed" stays.
    if (!bSucceeded && !strText.isEmpty())
        text = tr("Operate Failed") + QLatin1Char('\n') + strText;
    CDeviceWizzardInformationDlg popup(bSucceeded ? kSucceed : kFailed, text, pOver);
    popup.CenterOverWidget(pOver);
    popup.exec();
}

void CDeviceWizzardInformationDlg::OnTimeout3s()
{
    m_bExpired = true;
    if (!m_bHovered)
        close();
}

void CDeviceWizzardInformationDlg::OnTimeout1s()
{
    // A leave before the three seconds are over closes nothing yet; the timer repeats until a tick
    // finds m_bExpired set.
    if (m_bExpired)
        close();
}

void CDeviceWizzardInformationDlg::enterEvent(QEvent *event)
{
    m_bHovered = true;
    QDialog::enterEvent(event);
}

void CDeviceWizzardInformationDlg::leaveEvent(QEvent *event)
{
    m_bHovered = false;
    QDialog::leaveEvent(event);
    m_pTimer1s->start();
}

void CDeviceWizzardInformationDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(Qt::lightGray), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(0, 0, width(), height());
}

} // namespace DeviceWizzard
