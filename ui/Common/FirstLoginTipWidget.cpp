/*
 * Shows two tips that share their close label, text set-up and handling of mouse presses through
 * the helpers here. The device wizard tip is complete after its constructor and paints its own
 * bubble; the menu tip starts as a plain "Got it" tip and becomes an offer of the wizard through
 * InitWizardOffer. Both buttons end in OnGotIt, which hides the tip before it signals, while the
 * close label hides it without a signal.
 */
#include "FirstLoginTipWidget.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "LabelWithClickedSignal.h"

namespace Talvix {

namespace {

const char kClosePicture[] = ":/Talvix/DeviceWizzard/Images/System/DeviceWizzard/close.png";
// A brown dark enough to read on the tip's pale yellow (4.5:1), on the
// bubble the tip paints itself.
const char kTipStyle[] = "font:bold;color: rgb(150, 85, 15);background: transparent;";
// The tip's frame and its layout holders leave the bubble showing.
const char kFrameStyle[] = "Talvix--CFirstLoginTipWidgetForDeviceWizzard, QWidget#horizontalLayoutWidget, "
                           "QWidget#horizontalLayoutWidget_2 { background: transparent; }";

DeviceWizzard::CLabelWithClickedSignal *MakeCloseLabel()
{
    // Made without a parent: the layout the caller adds it to gives it one, and with it an owner.
    auto *label = new DeviceWizzard::CLabelWithClickedSignal;
    label->setPixmap(QPixmap(QLatin1String(kClosePicture)));
    // The bubble shows around the picture, not the dark panel's colour.
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

void SetUpTipText(QLabel *pLabel, const QString &strText)
{
    pLabel->setWordWrap(true);
    pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pLabel->adjustSize();
    pLabel->setText(strText);
    pLabel->setStyleSheet(QLatin1String(kTipStyle));
}

// A press is taken by the tip. One outside its rectangle is not replayed
// to whatever lies there.
bool TakeMousePress(QWidget *pTip, QEvent *pEvent)
{
    // The type is tested first because the cast below holds for mouse events alone. Other events,
    // releases and double clicks among them, return false and go on to QFrame.
    if (pEvent->type() != QEvent::MouseButtonPress)
        return false;
    if (!pTip->geometry().contains(static_cast<QMouseEvent *>(pEvent)->globalPos()))
        pTip->setAttribute(Qt::WA_NoMouseReplay);
    return true;
}

} // namespace

CFirstLoginTipWidgetForDeviceWizzard::CFirstLoginTipWidgetForDeviceWizzard(QWidget *pParent)
    : QFrame(pParent, Qt::WindowFlags())
{
    ui.setupUi(this);
    setStyleSheet(QLatin1String(kFrameStyle));
    ui.pushButton->setText(tr("Open"));
    // This replaces all the window flags and hides the widget, so the tip has to be shown after
    // construction.
    setWindowFlags(Qt::FramelessWindowHint);
    m_nArrowSize = 5;
    // Taken from the width that setupUi has just given the tip, so it has to come after that call.
    m_arrowPoint = QPoint(width() / 2, -5);

    m_pCloseLabel = MakeCloseLabel();
    ui.horizontalLayout->addWidget(m_pCloseLabel);

    SetUpTipText(ui.label, tr("Would you open the device wizzard?"));

    connect(ui.pushButton, SIGNAL(clicked()), this, SLOT(OnGotIt()));
    connect(m_pCloseLabel, &DeviceWizzard::CLabelWithClickedSignal::clicked, this, &QWidget::hide);
}

void CFirstLoginTipWidgetForDeviceWizzard::OnGotIt()
{
    hide();
    emit SignalEnterWizzard();
}

bool CFirstLoginTipWidgetForDeviceWizzard::event(QEvent *event)
{
    // A press ends the expression at true, so QFrame does not see it and it is not passed on to
    // the parent.
    return TakeMousePress(this, event) || QFrame::event(event);
}

void CFirstLoginTipWidgetForDeviceWizzard::paintEvent(QPaintEvent *)
{
    // A margin as wide as the arrow is high is kept free on all sides. For a tip of 200 by 100
    // with an arrow size of 5, the body is 190 by 90, starting at (5, 5). The arrow's point, (95,
    // -5) after the shift, lands on (100, 0), the middle of the top edge.
    const int m = m_nArrowSize;
    const int w = width() - 2 * m;
    const int h = height() - 2 * m;
    const int c = w / 2;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(m, m);
    QPainterPath outline;
    outline.moveTo(0, 0);
    outline.lineTo(c - m, 0);
    outline.lineTo(c, -m);
    outline.lineTo(c + m, 0);
    outline.lineTo(w, 0);
    outline.lineTo(w, h);
    outline.lineTo(0, h);
    outline.closeSubpath();
    painter.setBrush(QColor(255, 252, 224));
    painter.setPen(QPen(QColor(183, 107, 26), 1, Qt::SolidLine));
    painter.drawPath(outline);
}

CMenuFirstLoginTipWidget::CMenuFirstLoginTipWidget(QWidget *pParent, bool bWizardOffer)
    : QFrame(pParent), m_bWizardOffer(bWizardOffer)
{
    ui.setupUi(this);
    setFrameStyle(QFrame::NoFrame);
    ui.pushButton->setText(tr("Got it"));
    // This grid becomes the content widget's layout, which AddContentWidget looks up and
    // InitWizardOffer fills by cell.
    m_pContentLayout = new QGridLayout(ui.m_ContentWidget);
    m_pContentLayout->setContentsMargins(0, 0, 0, 0);
    connect(ui.pushButton, SIGNAL(clicked()), this, SLOT(OnGotIt()));
}

void CMenuFirstLoginTipWidget::AddContentWidget(QWidget *pWidget)
{
    auto *grid = qobject_cast<QGridLayout *>(ui.m_ContentWidget->layout());
    if (pWidget == nullptr || grid == nullptr)
        return;
    // Without a row and column the grid picks the next free cell; the content widget becomes the
    // parent.
    grid->addWidget(pWidget);
}

void CMenuFirstLoginTipWidget::InitWizardOffer()
{
    // Once only: a second set-up would fill the grid's cells twice.
    if (!m_bWizardOffer || m_pCloseLabel != nullptr)
        return;
    ui.pushButton->setText(tr("Open"));
    m_pCloseLabel = MakeCloseLabel();
    connect(m_pCloseLabel, &DeviceWizzard::CLabelWithClickedSignal::clicked, this, &QWidget::hide);
    ui.pushButton->setVisible(true);

    SetUpTipText(ui.labelText, tr("Would you open the device wizzard?"));

    // The text and the close label move from the form's places into the
    // content area's grid.
    ui.horizontalLayoutText->removeWidget(ui.labelText);
    // Row 0 holds a stretching spacer that pushes the close label right, the label, and 8 fixed
    // pixels beside it. The text lies in row 1 under the first two columns.
    m_pContentLayout->addItem(new QSpacerItem(130, 10, QSizePolicy::Expanding, QSizePolicy::Preferred), 0, 0);
    m_pContentLayout->addWidget(m_pCloseLabel, 0, 1);
    m_pContentLayout->addItem(new QSpacerItem(8, 10, QSizePolicy::Fixed, QSizePolicy::Preferred), 0, 2);
    m_pContentLayout->addWidget(ui.labelText, 1, 0, 1, 2);
}

void CMenuFirstLoginTipWidget::OnGotIt()
{
    hide();
    // Without the offer the button merely closes the tip.
    if (m_bWizardOffer)
        emit SignalEnterWizzard();
}

bool CMenuFirstLoginTipWidget::event(QEvent *event)
{
    return TakeMousePress(this, event) || QFrame::event(event);
}

} // namespace Talvix
