#include "DeviceWizzardConnectResultIndexWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "WizzardPictures.h"
#include "WizzardTimers.h"

namespace DeviceWizzard {


CDeviceWizzardConnectResultInformationDlg::CDeviceWizzardConnectResultInformationDlg(const QString &strError,
                                                                                     QWidget *pParent)
    : QFrame(pParent), m_strError(strError)
{
    ui.setupUi(this);
    ui.labelError->setText(m_strError);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_nArrowSize = 5;
    m_arrowPoint = QPoint(width() / 2, -5);
    m_pHideTimer = new QTimer(this);
    m_pHideTimer->setInterval(WizzardInterval(5000));
    connect(ui.BtnReconnect, &QPushButton::clicked, this,
            &CDeviceWizzardConnectResultInformationDlg::SignalReconnect);
    connect(m_pHideTimer, &QTimer::timeout, this, &QWidget::hide);
}

void CDeviceWizzardConnectResultInformationDlg::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    hide();
}

void CDeviceWizzardConnectResultInformationDlg::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    m_pHideTimer->start();
}

void CDeviceWizzardConnectResultInformationDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(5, 5);
    const qreal w = width() - 10;
    const qreal h = height() - 10;
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w / 2 - m_nArrowSize, 0);
    path.lineTo(w / 2, -m_nArrowSize);
    path.lineTo(w / 2 + m_nArrowSize, 0);
    path.lineTo(w, 0);
    path.lineTo(w, h);
    path.lineTo(0, h);
    path.closeSubpath();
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
        m_pDetail = new CDeviceWizzardConnectResultInformationDlg(m_strError);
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
    if (m_pDetail != nullptr)
        connect(m_pDetail, &CDeviceWizzardConnectResultInformationDlg::SignalReconnect, this,
                [this] { emit SignalReconnect(m_nRow); });
}

CDeviceWizzardConnectResultIndexWidget::~CDeviceWizzardConnectResultIndexWidget()
{
    // The popup is a window of its own: it goes with its cell.
    delete m_pDetail;
}

void CDeviceWizzardConnectResultIndexWidget::enterEvent(QEvent *event)
{
    QFrame::enterEvent(event);
    if (m_pDetail == nullptr)
        return;
    const QPoint bottomCentre = m_pReasonIcon->mapToGlobal(QPoint(m_pReasonIcon->width() / 2, m_pReasonIcon->height()));
    m_pDetail->move(bottomCentre - m_pDetail->GetArrowPoint());
    m_pDetail->show();
}

void CDeviceWizzardConnectResultIndexWidget::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
}

} // namespace DeviceWizzard
