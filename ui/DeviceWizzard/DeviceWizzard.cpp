/*
 * Steers one form through a home page and three ways of adding a device, by setting the indexes of
 * nested stacked widgets. A tile's first click runs an OnInit slot, which appends the mode's page
 * to m_listPages and rewires the tile to the matching OnOpen slot for later clicks. Leaving goes
 * through OnExit or OnCloseWnd, and both end in BackToHome once the user agrees. Each switch notes
 * whether the wizard held the focus before it touches the stacks, and passes that to
 * KeepTheFocusIn afterwards.
 */
#include "DeviceWizzard.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QTime>
#include <QTimer>
#include <QtGlobal>

#include "CustomShadowEffect.h"
#include "DeviceAddedByAutofind.h"
#include "DeviceAddedByIp.h"
#include "DeviceAddedByZoduLink.h"
#include "InView.h"
#include "PicWithTextWidget.h"
#include "WizzardPictures.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WarningDlg.h"

namespace DeviceWizzard {


// The order matters: setupUi creates the widgets the other steps use, and InitConnect needs the
// tiles from InitHomePage and InitExitTile.
CDeviceWizzard::CDeviceWizzard(QWidget *pParent) : QWidget(pParent)
{
    const QTime start = QTime::currentTime();
    ui.setupUi(this);
    ui.StackedWidgetMain->setCurrentIndex(0);
    setWindowFlags(Qt::FramelessWindowHint);
    InitHomePage();
    InitShadow();
    InitExitTile();
    InitConnect();
    // Must be read before the first KeepTopContentWhole, which overwrites the widget's minimum
    // size.
    m_leastTopContent = ui.widgetTopContent->minimumSize();
    ui.widgetTopContent->installEventFilter(this);
    KeepTopContentWhole();
    qDebug("%s", qPrintable(QStringLiteral("It takes about %1 ms").arg(start.msecsTo(QTime::currentTime()))));
}

// This body runs before ui and the child widgets are destroyed, so the pages go while the form
// they were given a pointer to still exists.
CDeviceWizzard::~CDeviceWizzard()
{
    // The pages have no parent widget: they go with the wizard.
    qDeleteAll(m_listPages);
}

void CDeviceWizzard::GetWizzardSize(int &nWidth, int &nHeight) const
{
    nWidth = geometry().width();
    nHeight = geometry().height();
}

QString CDeviceWizzard::GetProductTitle()
{
    const int versionType = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetVersionType();
    return versionType == 1 ? QStringLiteral("Wardline Ruda") : QStringLiteral("TalvixRuda");
}

void CDeviceWizzard::InitHomePage()
{
    // Created without a parent; adding them to the home grid below gives them one, and with it an
    // owner.
    m_pOnlineDeviceTile = new CPicWithTextWidget(WizzardPicture("OnlineDevice.png"), tr("OnlineDevice"), nullptr, 0);
    m_pIpTile = new CPicWithTextWidget(WizzardPicture("IPDomain.png"), tr("IPDomainName"), nullptr, 0);
    m_pNorvlinkTile = new CPicWithTextWidget(WizzardPicture("Zodu.png"), tr("ZaradaZ2I"), nullptr, 0);
    const struct
    {
        CPicWithTextWidget *tile;
        int column;
    } tiles[] = {{m_pOnlineDeviceTile, 1}, {m_pIpTile, 3}, {m_pNorvlinkTile, 5}};
    for (const auto &t : tiles) {
        t.tile->setStyleSheet(QStringLiteral("background-color: white"));
        t.tile->SetShadowEffect();
    }
    for (const auto &t : tiles)
        ui.gridLayoutHome->addWidget(t.tile, 5, t.column);
    ui.labelIntro->setText(
        tr("Welcome to use the %1 client software and select an add mode to start setting.").arg(GetProductTitle()));
}

void CDeviceWizzard::InitShadow()
{
    auto *effect = new CustomShadowEffect;
    effect->SetBlurRadius(7.0);
    effect->SetDistance(4.0);
    effect->SetColor(QColor(0, 0, 0, 25));
    // The widget takes ownership of the effect, so it isn't deleted here.
    ui.widgetTopContent->setGraphicsEffect(effect);
}

bool CDeviceWizzard::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // Each time what the content holds asks for another size (a step shown,
    // a font or text changed).
    if (pWatched == ui.widgetTopContent && pEvent->type() == QEvent::LayoutRequest)
        KeepTopContentWhole();
    // The event is only observed: the base filter returns false, so the widget still handles its
    // own layout request.
    return QWidget::eventFilter(pWatched, pEvent);
}

void CDeviceWizzard::KeepTopContentWhole()
{
    // The form's least size is a floor: a step that asks for more (the
    // system's fonts are taller than the form's) gets it, for a fixed
    // widget whose least size is set is held to it when room is short, and
    // its step would be cut at the bottom on a small screen.
    QLayout *layout = ui.widgetTopContent->layout();
    if (layout == nullptr)
        return;
    // Takes the larger width and the larger height separately: a form minimum of 600x400 and a
    // hint of 580x430 give 600x430. Starting from the stored minimum rather than the current one
    // lets the floor sink again when a smaller step follows.
    ui.widgetTopContent->setMinimumSize(m_leastTopContent.expandedTo(layout->sizeHint()));
}

void CDeviceWizzard::InitExitTile()
{
    m_pExitTile = new CPicWithTextWidget(WizzardPicture("Exit.png"), tr("ExitAdding"), this, 3);
    ui.gridLayoutTitleCommon->addWidget(m_pExitTile, 0, 1);
}

// The mode tiles start on their OnInit slots; each of those swaps its own connection after the
// first click.
void CDeviceWizzard::InitConnect()
{
    connect(m_pOnlineDeviceTile, &CPicWithTextWidget::SignalClicked, this, &CDeviceWizzard::OnInitAutofind);
    connect(m_pIpTile, &CPicWithTextWidget::SignalClicked, this, &CDeviceWizzard::OnInitIp);
    connect(m_pNorvlinkTile, &CPicWithTextWidget::SignalClicked, this, &CDeviceWizzard::OnInitNorvlink);
    connect(m_pExitTile, &CPicWithTextWidget::SignalClicked, this, &CDeviceWizzard::OnExit);
    connect(ui.ExitWizzardBtn, &QPushButton::clicked, this, &CDeviceWizzard::OnCloseWnd);
}

void CDeviceWizzard::OnInitIp()
{
    // The size before appending is the new page's position. Pages are listed in the order the
    // modes are first opened, so if autofind came first it has 0 and this page gets 1.
    m_nIpIndex = m_listPages.size();
    m_listPages.append(new CDeviceAddedByIp(&ui, this));
    // Called directly because a connection made while the tile's signal is being emitted doesn't
    // fire in that same emission.
    OnOpenIp();
    connect(m_pIpTile, &CPicWithTextWidget::SignalClicked, this, &CDeviceWizzard::OnOpenIp);
    connect(m_listPages.at(m_nIpIndex), &CBaseDeviceWizzard::SignalWizzardFinshed, this, &CDeviceWizzard::OnCloseWnd);
    // Without this, every later click would append another page.
    disconnect(m_pIpTile, &CPicWithTextWidget::SignalClicked, this, &CDeviceWizzard::OnInitIp);
}

void CDeviceWizzard::OnInitAutofind()
{
    m_nAutofindIndex = m_listPages.size();
    m_listPages.append(new CDeviceAddedByAutofind(&ui, this));
    m_listPages.last()->UpdateStepLayout();
    OnOpenAutofind();
    connect(m_pOnlineDeviceTile, &CPicWithTextWidget::SignalClicked, this, &CDeviceWizzard::OnOpenAutofind);
    connect(m_listPages.at(m_nAutofindIndex), &CBaseDeviceWizzard::SignalWizzardFinshed, this,
            &CDeviceWizzard::OnCloseWnd);
    disconnect(m_pOnlineDeviceTile, &CPicWithTextWidget::SignalClicked, this, &CDeviceWizzard::OnInitAutofind);
}

void CDeviceWizzard::OnInitNorvlink()
{
    m_nNorvlinkIndex = m_listPages.size();
    auto *page = new CDeviceAddedByZoduLink(&ui, this);
    m_listPages.append(page);
    // Connected before the page opens, so a finish signalled during opening already reaches
    // OnCloseWnd.
    connect(page, &CBaseDeviceWizzard::SignalWizzardFinshed, this, &CDeviceWizzard::OnCloseWnd);
    OnOpenNorvlink();
    page->UpdateStepLayout();
    connect(m_pNorvlinkTile, &CPicWithTextWidget::SignalClicked, this, &CDeviceWizzard::OnOpenNorvlink);
    disconnect(m_pNorvlinkTile, &CPicWithTextWidget::SignalClicked, this, &CDeviceWizzard::OnInitNorvlink);
}

void CDeviceWizzard::OnOpenIp()
{
    // Asked before the stacks change, since hiding the page with the clicked tile moves the focus.
    const bool hadFocus = HasTheFocus();
    m_pModeTile = m_pIpTile;
    ui.StackedWidgetMain->setCurrentIndex(1);
    ui.stackedWidgetTitle->setCurrentIndex(1);
    ui.stackedWidgetContent->setCurrentIndex(1);
    KeepTheFocusIn(hadFocus, ui.stackedWidgetContent);
}

void CDeviceWizzard::OnOpenAutofind()
{
    const bool hadFocus = HasTheFocus();
    m_pModeTile = m_pOnlineDeviceTile;
    ui.StackedWidgetMain->setCurrentIndex(1);
    ui.stackedWidgetTitle->setCurrentIndex(0);
    ui.stackedWidgetContent->setCurrentIndex(0);
    ui.labelCommon_TitleAddedDeviceNum->hide();
    // The index is 0 until the mode is created, where another mode's page may sit. The cast turns
    // that, or the null that value() returns for an index out of range, into a skipped call.
    if (auto *page = qobject_cast<CDeviceAddedByAutofind *>(m_listPages.value(m_nAutofindIndex)))
        page->StartSearch();
    KeepTheFocusIn(hadFocus, ui.stackedWidgetContent);
}

void CDeviceWizzard::OnOpenNorvlink()
{
    const bool hadFocus = HasTheFocus();
    m_pModeTile = m_pNorvlinkTile;
    ui.StackedWidgetMain->setCurrentIndex(1);
    ui.stackedWidgetTitle->setCurrentIndex(2);
    ui.stackedWidgetContent->setCurrentIndex(2);
    if (auto *page = qobject_cast<CDeviceAddedByZoduLink *>(m_listPages.value(m_nNorvlinkIndex)))
        page->OnPageOpened();
    KeepTheFocusIn(hadFocus, ui.stackedWidgetContent);
}

void CDeviceWizzard::BackToHome()
{
    const bool hadFocus = HasTheFocus();
    // Checked before the stack goes home, as the test reads the current indexes; content index 0
    // is the autofind mode.
    if (ui.StackedWidgetMain->currentIndex() == 1 && ui.stackedWidgetContent->currentIndex() == 0)
        if (auto *page = qobject_cast<CDeviceAddedByAutofind *>(m_listPages.value(m_nAutofindIndex)))
            page->StopSearch();
    ui.StackedWidgetMain->setCurrentIndex(0);
    for (CBaseDeviceWizzard *page : m_listPages)
        page->ResetPage();
    // With no mode opened yet there is no tile to return to, so the first tile takes the focus.
    KeepTheFocusIn(hadFocus, ui.pageHome, m_pModeTile != nullptr ? m_pModeTile : m_pOnlineDeviceTile);
}

bool CDeviceWizzard::HasTheFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    // isAncestorOf stops at window borders, so focus in a separate window, such as a result popup,
    // doesn't count.
    return focus != nullptr && isAncestorOf(focus);
}

void CDeviceWizzard::KeepTheFocusIn(bool bHadFocus, QWidget *pShown, QWidget *pFirst)
{
    // A wizard that didn't have the focus must not take it from another widget.
    if (!bHadFocus || !isVisible())
        return;
    // The stacks hand the focus to a page's last focused widget, or to the
    // next in the focus chain, which may lie on a step not shown.
    const QWidget *focus = QApplication::focusWidget();
    if (pFirst == nullptr && focus != nullptr && focus->isVisible() && pShown->isAncestorOf(focus))
        return;
    // A missing or hidden target falls back to the first tab stop in pShown; if there is none, the
    // focus stays where it is.
    if (pFirst == nullptr || !pFirst->isVisible()) {
        const QList<QWidget *> stops = Talvix::TabStopsAsRead(pShown);
        pFirst = stops.isEmpty() ? nullptr : stops.first();
    }
    if (pFirst != nullptr)
        pFirst->setFocus(Qt::OtherFocusReason);
}

void CDeviceWizzard::keyPressEvent(QKeyEvent *pEvent)
{
    // What no control took: Escape leaves a mode as its ExitAdding does, and
    // the wizard from its home page as Exit Wizzard does, each with its
    // question.
    if (pEvent->key() == Qt::Key_Escape && pEvent->modifiers() == Qt::NoModifier) {
        if (ui.StackedWidgetMain->currentIndex() == 1)
            OnExit();
        else
            OnCloseWnd();
        return;
    }
    // The base class ignores the key, which lets it travel on to the parent widget; Shift+Escape
    // goes this way too.
    QWidget::keyPressEvent(pEvent);
}

void CDeviceWizzard::OnExit()
{
    if (Widgetry::CWarningDlg::CheckMessageInfo(tr("Information"), tr("Do you want to exit adding?"), this,
                                                QString()) == 1)
        BackToHome();
}

// Reached from the exit button, from Escape on the home page and from a page's finish signal. In
// the last case ResetPage runs on that page before its emit returns.
void CDeviceWizzard::OnCloseWnd()
{
    if (Widgetry::CWarningDlg::CheckMessageInfo(tr("Information"), tr("Do you want to exit wizzard?"), this,
                                                QString()) == 1) {
        // Done while the wizard is still visible, because KeepTheFocusIn does nothing once it is
        // hidden.
        BackToHome();
        emit SignalExitWizzard();
        hide();
        return;
    }
    // Deferred to the next turn of the event loop, after the current handler has returned; with
    // this as context, the call is dropped if the wizard is destroyed first.
    QTimer::singleShot(0, this, [this] { emit SignalKeepActive(); });
}

} // namespace DeviceWizzard
