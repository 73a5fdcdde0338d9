#include "DeviceWizzardConnectResultIndexWidget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>
#include <QTimer>

#include "WizzardPictures.h"
#include "WizzardTimers.h"
#include "widgetry/KeyRules.h"
#include "widgetry/WindowUtil.h"

namespace DeviceWizzard {


CDeviceWizzardConnectResultInformationDlg::CDeviceWizzardConnectResultInformationDlg(const QString &strError,
                                                                                     QWidget *pParent)
    : QFrame(pParent), m_strError(strError)
{
    ui.setupUi(this);
    ui.labelError->setText(m_strError);
    // A window of its own, also when it hangs from its cell, which gives it
    // the look of the page the cell is in (its button among it). The frame
    // it draws is its background: what is on it lets it show through, in
    // the page's dark text. Its shape is the frame's (a window mask, which
    // needs no compositing window manager: a translucent window shows black
    // corners without one). Its button's words stay 8 pixels from its edges:
    // 6 of padding within the wizard's 2-pixel focus edge.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("#ConnectResultInformationDlg, #gridLayoutWidget, #labelError "
                                 "{ background: transparent; color: rgb(51, 51, 51); }"
                                 "#BtnReconnect { padding: 0 6px; }"));
    m_nArrowSize = 5;
    m_arrowPoint = QPoint(width() / 2, -5);
    m_pHideTimer = new QTimer(this);
    m_pHideTimer->setInterval(WizzardInterval(5000));
    connect(ui.BtnReconnect, &QPushButton::clicked, this,
            &CDeviceWizzardConnectResultInformationDlg::SignalReconnect);
    // Shown for the keys, it goes once Reconnect is pressed.
    connect(ui.BtnReconnect, &QPushButton::clicked, this, [this] {
        if (m_bForKeys)
            PutAwayForKeys();
    });
    connect(m_pHideTimer, &QTimer::timeout, this, &QWidget::hide);
}

void CDeviceWizzardConnectResultInformationDlg::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    // The pointer's popup; one the keys showed stays under them.
    if (!m_bForKeys)
        hide();
}

void CDeviceWizzardConnectResultInformationDlg::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (!m_bForKeys)
        m_pHideTimer->start();
}

void CDeviceWizzardConnectResultInformationDlg::setVisible(bool visible)
{
    // Going while it holds the keys (shown for them, or made active), it
    // gives them back to the cell it hangs from: hidden, a window of its
    // own would leave them nowhere. Asked before it hides, which may end its
    // activation.
    const bool heldTheKeys = !visible && isVisible() && (m_bForKeys || isActiveWindow());
    QFrame::setVisible(visible);
    if (visible)
        return;
    m_bForKeys = false;
    if (!heldTheKeys)
        return;
    if (QWidget *cell = parentWidget()) {
        cell->window()->activateWindow();
        cell->setFocus(Qt::OtherFocusReason);
    }
}

void CDeviceWizzardConnectResultInformationDlg::ShowForKeys(const QPoint &tip)
{
    m_bForKeys = true;
    m_pHideTimer->stop();
    ShowPointingAt(tip);
    activateWindow();
    ui.BtnReconnect->setFocus(Qt::OtherFocusReason);
}

void CDeviceWizzardConnectResultInformationDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QFrame::keyPressEvent(event);
        return;
    }
    PutAwayForKeys();
}

void CDeviceWizzardConnectResultInformationDlg::PutAwayForKeys()
{
    // Hidden, it gives the keys back to the cell (setVisible).
    hide();
}

void CDeviceWizzardConnectResultInformationDlg::ShowPointingAt(const QPoint &tip)
{
    // Under the tip, the arrow in the middle; moved along the screen's edge
    // where it has no room, the arrow still under the tip.
    const QRect wanted(tip - QPoint(width() / 2, -m_nArrowSize), size());
    const QRect place = Widgetry::GetAvailableGeometry(wanted, this);
    const int lowest = 5 + m_nArrowSize + 1;
    m_arrowPoint = QPoint(qBound(lowest, tip.x() - place.x(), width() - lowest), -m_nArrowSize);
    move(place.topLeft());
    setMask(QRegion(FramePath().united(QPainterPathStroker().createStroke(FramePath())).toFillPolygon().toPolygon()));
    show();
    update();
}

QPainterPath CDeviceWizzardConnectResultInformationDlg::FramePath() const
{
    const qreal w = width() - 10;
    const qreal h = height() - 10;
    // The arrow's tip, in the frame's coordinates: the middle unless the
    // popup had to move along the screen's edge.
    const qreal tip = m_arrowPoint.x() - 5;
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(tip - m_nArrowSize, 0);
    path.lineTo(tip, -m_nArrowSize);
    path.lineTo(tip + m_nArrowSize, 0);
    path.lineTo(w, 0);
    path.lineTo(w, h);
    path.lineTo(0, h);
    path.closeSubpath();
    return path.translated(5, 5);
}

void CDeviceWizzardConnectResultInformationDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(5, 5);
    const qreal w = width() - 10;
    const qreal h = height() - 10;
    const QPainterPath path = FramePath().translated(-5, -5);
    QLinearGradient gradient(QPointF(w / 2, -m_nArrowSize), QPointF(w / 2, h));
    gradient.setColorAt(0, QColor(255, 255, 255, 255));
    gradient.setColorAt(1, QColor(220, 220, 220, 255));
    painter.setPen(QPen(QColor(80, 80, 80, 255), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(gradient);
    painter.drawPath(path);
}

CDeviceWizzardConnectResultIndexWidget::CDeviceWizzardConnectResultIndexWidget(int nKind, const QString &strError,
                                                                               int nRow, QWidget *pParent)
    : QFrame(pParent), m_nKind(nKind), m_strError(strError), m_nRow(nRow)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_pLayout = new QHBoxLayout(this);
    // Narrow margins: the status text shows whole in the column it is given.
    m_pLayout->setContentsMargins(2, 0, 2, 0);
    m_pLayout->setSpacing(4);
    m_pStatusIcon = new QLabel(this);
    m_pStatusText = new QLabel(this);
    m_pReasonIcon = new QLabel(this);
    m_pStatusIcon->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_pReasonIcon->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_pLayout->addStretch();
    switch (nKind) {
    case kConnected:
        m_pStatusIcon->setPixmap(WizzardPicture("online.png"));
        m_pStatusText->setText(tr("Connect Succeed"));
        m_pLayout->addWidget(m_pStatusIcon, 0, Qt::AlignRight);
        m_pLayout->addWidget(m_pStatusText, 0, Qt::AlignLeft);
        break;
    case kConnectFailed:
    case kParseFailed:
        m_pStatusIcon->setPixmap(WizzardPicture("offline.png"));
        m_pStatusText->setText(nKind == kConnectFailed ? tr("Connect Failed") : tr("Parse Failed"));
        m_pReasonIcon->setPixmap(WizzardPicture("exception.png"));
        m_pLayout->addWidget(m_pStatusIcon, 0, Qt::AlignRight);
        m_pLayout->addWidget(m_pStatusText, 0, Qt::AlignLeft);
        m_pLayout->addWidget(m_pReasonIcon, 0, Qt::AlignLeft);
        // The cell's own window: it goes with the cell, in the cell's look.
        m_pDetail = new CDeviceWizzardConnectResultInformationDlg(m_strError, this);
        break;
    case kUnconnected:
        m_pStatusText->setText(tr("Unconnected"));
        m_pLayout->addWidget(m_pStatusText, 0, Qt::AlignLeft);
        break;
    default:
        break;
    }
    // Labels not placed in the row stay out of sight.
    for (QLabel *label : {m_pStatusIcon, m_pStatusText, m_pReasonIcon})
        if (m_pLayout->indexOf(label) < 0)
            label->hide();
    m_pLayout->addStretch();
    setFixedHeight(32);
    if (m_pDetail != nullptr) {
        connect(m_pDetail, &CDeviceWizzardConnectResultInformationDlg::SignalReconnect, this,
                [this] { emit SignalReconnect(m_nRow); });
        // What the mouse shows by entering, the keys show by Space or Return.
        Widgetry::ClickByKeys(this, [this] {
            m_pDetail->ShowForKeys(
                m_pReasonIcon->mapToGlobal(QPoint(m_pReasonIcon->width() / 2, m_pReasonIcon->height())));
        });
    }
}

CDeviceWizzardConnectResultIndexWidget::~CDeviceWizzardConnectResultIndexWidget() = default;

void CDeviceWizzardConnectResultIndexWidget::enterEvent(QEvent *event)
{
    QFrame::enterEvent(event);
    if (m_pDetail == nullptr)
        return;
    const QPoint bottomCentre = m_pReasonIcon->mapToGlobal(QPoint(m_pReasonIcon->width() / 2, m_pReasonIcon->height()));
    m_pDetail->ShowPointingAt(bottomCentre);
}

void CDeviceWizzardConnectResultIndexWidget::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
}

} // namespace DeviceWizzard
