#include "Tour.h"

#include <iostream>
#include <memory>
#include <regex>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsProxyWidget>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "AlarmIOControlDialog.h"
#include "AuxiliaryWin.h"
#include "BasePlayWnd.h"
#include "BroadcastDlg.h"
#include "CfgTopWidget.h"
#include "DeviceAddedByAutofind.h"
#include "DeviceWizzardConnectResultIndexWidget.h"
#include "DeviceAndSystemMgr.h"
#include "DeviceCheckTimeDialog.h"
#include "DeviceWizzard.h"
#include "DeviceWizzardInformationDlg.h"
#include "DispFrame.h"
#include "Explorer.h"
#include "LockWidget.h"
#include "LogWidget.h"
#include "LoginFrame.h"
#include "LoginFrameSeam.h"
#include "MainMenus.h"
#include "MainWindow.h"
#include "MenuSeam.h"
#include "MutiPrintDialog.h"
#include "OnScreen.h"
#include "OnlineDeviceSelectWidget.h"
#include "OnlineDeviceWidget.h"
#include "QuitDialog.h"
#include "ScreenGeometry.h"
#include "SectionsInReach.h"
#include "SnapShotDisplayPicture.h"
#include "SnapShotExplorer.h"
#include "StateLabel.h"
#include "SystemOptionWidget.h"
#include "TreeViewWidget.h"
#include "VedioDisplay.h"
#include "VedioExplorer.h"
#include "AboutDialog.h"
#include "SystemConfigParam.h"
#include "UpgradeServerPortConfigureDialog.h"
#include "tablestore/SQRuda3.h"
#include "widgetry/PushButton.h"
#include "widgetry/ScrolledText.h"
#include "widgetry/TextBrowser.h"
#include "widgetry/ValidateLineEdit.h"
#include "widgetry/WarningDlg.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/LogicModel.h"
#include "widgetry/PicLabelList.h"

namespace Driver {

namespace {

// The simulated devices' password, and the one the inactive camera gets.
const char kDevicePassword[] = "Simulated#2024";
const char kActivationPassword[] = "Camera#2024x";
const char kCloudAccount[] = "demo@example.com";
const char kCloudPassword[] = "Cloud#2024";

QString g_folder;

// The small-screen run (TourRun's bSmallScreen); the start asked about the
// small screen.
bool g_small = false;
bool g_smallScreenAsked = false;

// The main window and every control of its title strip that shows lie
// within the screen; at least that many controls show.
void CheckTitleStripOnTheScreen(QWidget *window, int least, const std::string &when)
{
    // The screen as the program sees it: the tests' screens where a run
    // changes them.
    const QRect frame = window->frameGeometry();
    const QRect screen = Talvix::GetScreenGeometry(Talvix::GetScreenNumber(frame));
    Check(screen.contains(frame), when + ": the main window within the screen: " + std::to_string(frame.x()) + "," +
                                      std::to_string(frame.y()) + " " + std::to_string(frame.width()) + "x" +
                                      std::to_string(frame.height()));
    int controls = 0;
    if (auto *strip = Child<QWidget>(window, "m_pTitleWidget"))
        for (QAbstractButton *control : strip->findChildren<QAbstractButton *>()) {
            if (!control->isVisible())
                continue;
            ++controls;
            const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
            Check(screen.contains(at), when + ": on the screen: " + control->objectName().toStdString());
        }
    Check(controls >= least, when + ": the title strip's controls: " + std::to_string(controls));
}

// In the small-screen run: the title strip checked now.
void SmallScreenCheck(CDriver &d, int least, const std::string &when)
{
    if (g_small)
        d.Add([&d, least, when] { CheckTitleStripOnTheScreen(d.Window(), least, when); });
}

// The scroll area the main window's pages share; none on a screen the
// pages fit.
QScrollArea *PageScroll(CDriver &d)
{
    return d.Window()->findChild<QScrollArea *>(QStringLiteral("m_pPageScroll"));
}

std::string Size(const QSize &size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// In the small-screen run: the page or step shown scrolled to its far
// corner, as the operator scrolls it to reach what lies there (the
// wizard's Exit Wizzard, a step's Next).
void ToTheFarCorner(CDriver &d)
{
    if (!g_small)
        return;
    if (QScrollArea *scroll = PageScroll(d))
        for (QScrollBar *bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()})
            bar->setValue(bar->maximum());
}

// In the small-screen run: the page or step that opened last shows from its
// top-left, wherever the one before was scrolled to.
void CheckFromTopLeft(CDriver &d, const std::string &what)
{
    QScrollArea *scroll = g_small ? PageScroll(d) : nullptr;
    if (scroll == nullptr)
        return;
    const QPoint at(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value());
    Check(at.isNull(),
          what + " opens from its top-left, not scrolled to " + std::to_string(at.x()) + "," + std::to_string(at.y()));
}

// In the small-screen run: the main window's page scrolls only when it is
// larger than the room the window has for it, whatever page it showed
// before (the least size the page itself asks for, as its stack takes it).
// A page made to fit must fit.
void CheckScrollsOnlyWhenLarger(CDriver &d, const std::string &what, bool bMadeToFit = false)
{
    QScrollArea *scroll = g_small ? PageScroll(d) : nullptr;
    QWidget *page = d.Stack() != nullptr ? d.Stack()->currentWidget() : nullptr;
    if (scroll == nullptr || page == nullptr)
        return;
    const QSizePolicy policy = page->sizePolicy();
    const QSize hint = page->sizeHint().expandedTo(page->minimumSizeHint());
    QSize need((policy.horizontalPolicy() & QSizePolicy::ShrinkFlag) ? page->minimumSizeHint().width() : hint.width(),
               (policy.verticalPolicy() & QSizePolicy::ShrinkFlag) ? page->minimumSizeHint().height() : hint.height());
    if (page->minimumWidth() > 0)
        need.setWidth(page->minimumWidth());
    if (page->minimumHeight() > 0)
        need.setHeight(page->minimumHeight());
    const QSize room = scroll->maximumViewportSize();
    const QSize range(scroll->horizontalScrollBar()->maximum(), scroll->verticalScrollBar()->maximum());
    const bool fits = need.width() <= room.width() && need.height() <= room.height();
    Check(fits || !bMadeToFit, what + " needs " + Size(need) + ", more than the window has: " + Size(room));
    Check(!fits || range.isNull(),
          what + " scrolls (by " + Size(range) + ") though it fits: it needs " + Size(need) + ", the window has " +
              Size(room));
}

// The later start's upgrade-server port, held by this driver (a socket), so
// that the start-up asks for another one; the port given in its dialog.
int g_heldPort = -1;
quint16 g_newPort = 0;
bool g_portDialogShown = false;
// The main window showed: the start-up asks nothing more.
bool g_startedUp = false;

// A TCP port on 127.0.0.1 that nothing listens on now.
quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Until the main window shows: the port dialog, when the start-up shows
// it (the later start, whose port this driver holds, or any start whose
// port another program holds), is pictured and given a free port.
void AnswerThePortDialog()
{
    QTimer::singleShot(20, [] {
        if (g_startedUp)
            return;
        auto *dialog = qobject_cast<CUpgradeServerPortConfigureDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            AnswerThePortDialog();
            return;
        }
        // A little after it was painted.
        QTimer::singleShot(300, [dialog = QPointer<CUpgradeServerPortConfigureDialog>(dialog)] {
            if (dialog.isNull())
                return;
            g_portDialogShown = true;
            const QString message = dialog->GetTextBrowser()->toPlainText();
            Check(message.contains(QLatin1String(" port is the process of ")),
                  "the port dialog names the port's holder: " + message.toStdString());
            Screenshot(QStringLiteral("upgrade-port-dialog"), dialog);
            g_newPort = FreePort();
            dialog->GetEdit()->setText(QString::number(g_newPort));
            dialog->GetConfirmBtn()->click();
        });
    });
}

// Answers the real login window once it is pictured.
void AnswerLogin(Talvix::CLoginFrame *frame, const std::string &password)
{
    const bool first = frame->GetLoginMode() == Talvix::CLoginFrame::kFirstStart;
    if (first) {
        // As the operator types the first password: the field has the focus
        // and the password rules' tip shows beside it. The focus comes in
        // once the window system has made the window active, which a loaded
        // machine delays.
        if (auto *field = Child<QLineEdit>(frame, "pPassword"))
            field->setFocus();
        const bool tipShown = QTest::qWaitFor(
            [frame] {
                auto *tip = frame->findChild<QWidget *>(QStringLiteral("LoginTip"));
                return tip != nullptr && tip->isVisible();
            },
            talvix::test::kEventBoundMs);
        Check(tipShown, "the password rules' tip while the password field has the focus");
    }
    Screenshot(first ? QStringLiteral("login-first-start") : QStringLiteral("login"), frame);
    const QString text = QString::fromStdString(password);
    if (auto *field = Child<QLineEdit>(frame, "pPassword"))
        field->setText(text);
    if (first)
        if (auto *field = Child<QLineEdit>(frame, "pVerPassword"))
            field->setText(text);
    if (auto *ok = Child<QPushButton>(frame, "m_LoginOkBtn"))
        ok->click();
    AnswerThePortDialog();
}

// Clicks the wizard's tile of that caption on its caption, as an operator
// would.
void ClickTile(QWidget *wizzard, const QString &caption)
{
    QLabel *label = nullptr;
    for (QLabel *candidate : wizzard != nullptr ? wizzard->findChildren<QLabel *>() : QList<QLabel *>())
        if (candidate->text() == caption && candidate->isVisible())
            label = candidate;
    Check(label != nullptr, "no tile " + caption.toStdString());
    if (label != nullptr)
        QTest::mouseClick(label, Qt::LeftButton);
}

// Answers the next question or message with yes or OK.
void AnswerYes(const QString &picture = QString())
{
    WhenModal<QDialog>([picture](QDialog *dialog) {
        if (!picture.isEmpty())
            Screenshot(picture, dialog);
        dialog->accept();
    });
}

// Opens a modal window by open (which returns once it closed), pictures it
// and closes it.
template <class T> void PictureModal(const QString &picture, const std::function<void()> &open)
{
    bool shown = false;
    WhenModal<T>([picture, &shown](T *dialog) {
        shown = true;
        Screenshot(picture, dialog);
        dialog->reject();
    });
    open();
    Check(shown, "no window for " + picture.toStdString());
}

// A dialog stands centred over the main window, as a dialog opens over its
// parent (where the screen holds it there).
void CheckCentred(QWidget *dialog, QWidget *window, const std::string &what)
{
    if (dialog == nullptr || window == nullptr)
        return;
    QRect middle = dialog->frameGeometry();
    middle.moveCenter(window->frameGeometry().center());
    if (!QGuiApplication::primaryScreen()->availableGeometry().contains(middle))
        return;
    const QPoint off = dialog->frameGeometry().center() - window->frameGeometry().center();
    Check(off.manhattanLength() <= 2, what + " centred over the main window (" + std::to_string(off.x()) + ", " +
                                          std::to_string(off.y()) + " off)");
}

// The result cell of step 3's first row; null before a test.
DeviceWizzard::CDeviceWizzardConnectResultIndexWidget *Step3Result(Ui_DeviceWizzardClass &ui)
{
    QTableView *view = ui.tableViewContentNorvlink_Step3;
    return view->model() == nullptr ? nullptr
                                    : qobject_cast<DeviceWizzard::CDeviceWizzardConnectResultIndexWidget *>(
                                          view->indexWidget(view->model()->index(0, 5)));
}

// The texts the cell shows (its status), not its popup's.
QStringList CellTexts(QWidget *cell)
{
    QStringList texts;
    for (QLabel *label : cell != nullptr ? cell->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)
                                         : QList<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

DeviceWizzard::CDeviceWizzard *Wizzard(CDriver &d)
{
    return d.Window()->findChild<DeviceWizzard::CDeviceWizzard *>();
}

Ui_DeviceWizzardClass &Form(CDriver &d)
{
    static Ui_DeviceWizzardClass none;
    DeviceWizzard::CDeviceWizzard *wizzard = Wizzard(d);
    return wizzard != nullptr ? *wizzard->GetUiForTest() : none;
}

bool ModalIs(const char *className)
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->isVisible() && modal->inherits(className);
}

// Whether any cell of the view's model holds the text.
bool ViewHolds(QAbstractItemView *view, const QString &text)
{
    QAbstractItemModel *model = view->model();
    if (model == nullptr)
        return false;
    std::function<bool(const QModelIndex &)> holds = [&](const QModelIndex &parent) {
        for (int row = 0; row < model->rowCount(parent); ++row)
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                if (index.data().toString() == text || (column == 0 && holds(index)))
                    return true;
            }
        return false;
    };
    return holds(QModelIndex());
}

// The live view's camera tiles' buttons and status lines.
QList<QPushButton *> TileButtons(CDriver &d, const char *name)
{
    QWidget *page = d.Stack()->widget(0);
    return page != nullptr ? page->findChildren<QPushButton *>(QLatin1String(name)) : QList<QPushButton *>();
}

QString TileStatus(QPushButton *button)
{
    auto *status = button->parentWidget()->findChild<QLabel *>(QStringLiteral("TileStatus"));
    return status != nullptr ? status->text() : QString();
}

// The camera tiles the window shows (on its current page), and how many of
// them show no picture.
int TilesWithoutPicture(QWidget *window, int *tiles = nullptr)
{
    int count = 0;
    int blank = 0;
    for (QLabel *picture : window != nullptr ? window->findChildren<QLabel *>(QStringLiteral("TilePicture"))
                                             : QList<QLabel *>()) {
        if (!picture->isVisibleTo(window))
            continue;
        ++count;
        if (picture->pixmap(Qt::ReturnByValue).isNull())
            ++blank;
    }
    if (tiles != nullptr)
        *tiles = count;
    return blank;
}

// Holds the next steps until every camera tile the window shows has its
// picture: the pictures come from the devices in their own time.
void AwaitTilePictures(CDriver &d, std::function<QWidget *()> window, const std::string &what)
{
    d.AddWait(
        [window] {
            int tiles = 0;
            return TilesWithoutPicture(window(), &tiles) == 0 && tiles > 0;
        },
        "every camera tile of " + what + " showing its picture");
}

// Pictures a window whose camera tiles must each show their camera's
// picture: a blank tile is a failure, named with the count.
void ScreenshotWithTiles(const QString &name, QWidget *window)
{
    int tiles = 0;
    const int blank = TilesWithoutPicture(window, &tiles);
    Check(tiles > 0 && blank == 0, name.toStdString() + ": " + std::to_string(blank) + " of " +
                                       std::to_string(tiles) + " camera tiles show no picture");
    Screenshot(name, window);
}

// Whether the widget, as painted, shows more than its background: a
// picture, not a blank face.
bool ShowsAPicture(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size() > 2;
}

void CheckButtonsPictured(QWidget *window, std::initializer_list<const char *> buttons)
{
    for (const char *name : buttons) {
        auto *button = Child<QToolButton>(window, name);
        Check(button != nullptr && button->isVisible() && ShowsAPicture(button),
              std::string("the player shows its button with a picture: ") + name);
    }
}

// Searches the explorer group by group until one lists something; the
// number listed.
int SearchUntilListed(CExplorer *explorer)
{
    QAbstractItemModel *model = explorer->GetEncodeLogicModel();
    for (int row = 0; model != nullptr && row < model->rowCount(); ++row) {
        explorer->GetUi().m_pGroupTreeViewWidget->SetCurrentIndex(model->index(row, 0));
        explorer->GetUi().m_pSearchBtn->click();
        const int listed = explorer->GetDisplayCtrl()->GetPicList()->GetAllPicLsh().size();
        if (listed > 0)
            return listed;
    }
    return 0;
}

// The notices open now, as the window system shows them.
QList<QLabel *> VisibleNotices()
{
    QList<QLabel *> notices;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *label = qobject_cast<QLabel *>(w))
            if (label->isVisible() && label->objectName() == QLatin1String("ViewBrokerNotice"))
                notices << label;
    return notices;
}

// A notice lies over what the screen's corner holds: the pointer passes
// through it, as the window system decides where a click goes.
void CheckNoticesLetThePointerThrough(const std::string &when)
{
    const QList<QLabel *> notices = VisibleNotices();
    Check(!notices.isEmpty(), "a notice shows " + when);
    for (QLabel *notice : notices) {
        const QRect rect = notice->geometry().adjusted(2, 2, -2, -2);
        // The window system's answer (the X server's, which follows a
        // window's input shape), and Qt's widget beneath in that window.
        for (const QPoint &point : {rect.center(), rect.topLeft(), rect.bottomRight()})
            Check(QGuiApplication::topLevelAt(point) != notice->windowHandle() &&
                      QApplication::widgetAt(point) != notice,
                  "a click on the notice at " + std::to_string(point.x()) + "," + std::to_string(point.y()) + " " +
                      when + " reaches what lies beneath it, not the notice");
    }
}

// Tab from a field reaches that button of its step, each stop on the way
// in the step, never the window's title strip.
void CheckTabReaches(CDriver &d, QWidget *from, QWidget *to, const std::string &what)
{
    Check(from != nullptr && to != nullptr, what + ": the field and the button");
    if (from == nullptr || to == nullptr)
        return;
    d.Window()->activateWindow();
    Check(QTest::qWaitForWindowActive(d.Window(), talvix::test::kEventBoundMs), what + ": the window active");
    from->setFocus(Qt::TabFocusReason);
    QWidget *strip = d.Window()->findChild<QWidget *>(QStringLiteral("m_pTitleWidget"));
    for (int i = 0; i < 10 && !to->hasFocus(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        Check(now != nullptr && (strip == nullptr || !strip->isAncestorOf(now)),
              what + ": Tab went to the title strip's " +
                  (now != nullptr ? now->objectName().toStdString() : std::string("nothing")));
        if (now == nullptr || (strip != nullptr && strip->isAncestorOf(now)))
            return;
    }
    Check(to->hasFocus(), what + " reached by Tab from " + from->objectName().toStdString());
}

void Wizard(CDriver &d)
{
    // Xvfb leaves the pointer in the middle of the screen, where popups open
    // and, hovered, stay: an operator's hand would be elsewhere.
    d.Add([] { QCursor::setPos(0, 0); });
    // The first start offers the wizard in a tip under the title.
    d.AddWait([&d] { return d.Window()->findChild<QWidget *>(QStringLiteral("m_pGuideTip")) != nullptr; },
              "the first start's wizard tip", 10000);
    d.Add([&d] {
        Screenshot(QStringLiteral("main-first-start-tip"), d.Window());
        // Opened from the menu, as the tip's button would.
        d.Window()->findChild<QWidget *>(QStringLiteral("m_pGuideTip"))->hide();
        Trigger(d.MainMenu<Talvix::CHelpMenu>(), QStringLiteral("DeviceWizzard"));
    });
    d.AddWait([&d] { return Wizzard(d) != nullptr && Wizzard(d)->isVisible(); }, "the device wizard");
    // Larger than a small screen, it scrolls in the window; the strip shows
    // the window's buttons only.
    SmallScreenCheck(d, 4, "the device wizard");
    // On a small screen every step opens after the step before was scrolled
    // to its far corner, and shows from its top-left.
    d.Add([&d] {
        CheckFromTopLeft(d, "the device wizard's home");
        Screenshot(QStringLiteral("wizard-home"), d.Window());
        ToTheFarCorner(d);
        ClickTile(Wizzard(d), QStringLiteral("IPDomainName"));
    });

    // By address: the recorder of the simulated network.
    d.Add([&d] {
        CheckFromTopLeft(d, "the device wizard's address step");
        Ui_DeviceWizzardClass &ui = Form(d);
        Check(ui.BtnIp_AddAndContinue->isVisible() && ui.BtnIp_AddAndContinue->text() == "Add and Continue",
              "the address page shows \"Add and Continue\"");
        Screenshot(QStringLiteral("wizard-address"), d.Window());
        ui.m_pLineEditDevName->setText(QStringLiteral("Main Recorder"));
        ui.m_pIpLEdit->setText(QStringLiteral("192.0.2.20"));
        ui.m_pPortLEdit->setText(QStringLiteral("8000"));
        ui.m_pUserNameLEdit->setText(QStringLiteral("admin"));
        ui.m_pPasswordLEdit->setText(QLatin1String(kDevicePassword));
        ui.BtnIp_AddAndContinue->click();
    });
    d.AddWait([] { return ModalIs("DeviceWizzard::CDeviceWizzardInformationDlg"); }, "the address page's result");
    d.Add([&d] {
        Ui_DeviceWizzardClass &ui = Form(d);
        Check(ui.labelCommon_TitleAddedDeviceNum->isVisible() &&
                  ui.labelCommon_TitleAddedDeviceNum->text() == "Device Added Num:1",
              "the address page counts the added recorder: " + ui.labelCommon_TitleAddedDeviceNum->text().toStdString());
        Screenshot(QStringLiteral("wizard-address-added"), d.Window());
    });
    d.AddWait([] { return QApplication::activeModalWidget() == nullptr; }, "the result popup to close");
    d.Add([&d] {
        ToTheFarCorner(d);
        AnswerYes();
        ClickTile(Wizzard(d), QStringLiteral("ExitAdding"));
    });
    d.Add([&d] {
        CheckFromTopLeft(d, "the device wizard's home after the address step");
        ToTheFarCorner(d);
        ClickTile(Wizzard(d), QStringLiteral("OnlineDevice"));
    });

    // From the LAN: the camera that is not yet activated.
    auto cameraRow = [&d]() -> int {
        auto *page = qobject_cast<DeviceWizzard::CDeviceAddedByAutofind *>(Wizzard(d)->GetPagesForTest().value(1));
        QAbstractItemModel *rows = page != nullptr ? page->GetOnlineDeviceWidgetForTest()->GetModel() : nullptr;
        for (int r = 0; rows != nullptr && r < rows->rowCount(); ++r)
            if (rows->index(r, BrispCommDialog::COnlineDeviceWidget::COL_IP).data().toString() == "192.0.2.30")
                return r;
        return -1;
    };
    d.AddWait([cameraRow] { return cameraRow() >= 0; }, "the inactive camera in the LAN list");
    d.Add([&d, cameraRow] {
        CheckFromTopLeft(d, "the device wizard's LAN step");
        Screenshot(QStringLiteral("wizard-lan-1"), d.Window());
        auto *page = qobject_cast<DeviceWizzard::CDeviceAddedByAutofind *>(Wizzard(d)->GetPagesForTest().value(1));
        QAbstractItemModel *rows = page->GetOnlineDeviceWidgetForTest()->GetModel();
        rows->setData(rows->index(cameraRow(), 0), Qt::Checked, Qt::CheckStateRole);
        ToTheFarCorner(d);
        Form(d).BtnContentAutofind_Next->click();
    });
    d.Add([&d] {
        CheckFromTopLeft(d, "the device wizard's LAN step 2");
        Ui_DeviceWizzardClass &ui = Form(d);
        QLayoutItem *item = ui.gridLayoutContentAutofindStep2_Active->itemAtPosition(1, 1);
        QWidget *form = item != nullptr ? item->widget() : nullptr;
        Check(form != nullptr, "the activation form");
        if (form == nullptr)
            return;
        form->findChild<QLineEdit *>(QStringLiteral("m_pPasswordLEdit"))->setText(QLatin1String(kActivationPassword));
        form->findChild<QLineEdit *>(QStringLiteral("m_pPasswordVerLEdit"))->setText(QLatin1String(kActivationPassword));
        Screenshot(QStringLiteral("wizard-lan-2"), d.Window());
        CheckTabReaches(d, form->findChild<QLineEdit *>(QStringLiteral("m_pPasswordVerLEdit")),
                        ui.BtnContentAutofind_Next, "the activation step's Activate");
        ToTheFarCorner(d);
        ui.BtnContentAutofind_Next->click();
    });
    d.AddWait([&d] { return Form(d).stackedWidgetContentAutofind->currentIndex() == 2; }, "LAN step 3");
    d.Add([&d] {
        CheckFromTopLeft(d, "the device wizard's LAN step 3");
        Screenshot(QStringLiteral("wizard-lan-3"), d.Window());
        ToTheFarCorner(d);
        Form(d).BtnContentAutofind_Next->click();
    });
    d.AddWait([&d] { return Form(d).stackedWidgetContentAutofind->currentIndex() == 3; }, "LAN step 4");
    d.Add([&d] {
        CheckFromTopLeft(d, "the device wizard's LAN step 4");
        Ui_DeviceWizzardClass &ui = Form(d);
        ui.lineEditContentAutofindStep4_Nickname->setText(QStringLiteral("New Camera"));
        ui.lineEditContentAutofindStep4_username->setText(QStringLiteral("admin"));
        ui.lineEditContentAutofindStep4_password->setText(QLatin1String(kActivationPassword));
        Screenshot(QStringLiteral("wizard-lan-4"), d.Window());
        ToTheFarCorner(d);
        ui.BtnContentAutofind_Next->click();
    });
    d.AddWait([&d] { return Form(d).stackedWidgetContentAutofindStep4->currentIndex() == 1; },
              "the LAN page's success");
    d.Add([&d] {
        CheckFromTopLeft(d, "the device wizard's LAN success");
        Screenshot(QStringLiteral("wizard-lan-4-added"), d.Window());
        ToTheFarCorner(d);
        AnswerYes();
        ClickTile(Wizzard(d), QStringLiteral("ExitAdding"));
    });
    d.Add([&d] {
        CheckFromTopLeft(d, "the device wizard's home after the LAN steps");
        ToTheFarCorner(d);
        ClickTile(Wizzard(d), QStringLiteral("ZaradaZ2I"));
    });

    // Through the cloud account.
    d.AddWait([&d] { return Form(d).m_pBtnNLLogin->isVisible() && QApplication::activeModalWidget() == nullptr; },
              "the cloud log-in page");
    d.Add([&d] {
        CheckFromTopLeft(d, "the device wizard's cloud step");
        Screenshot(QStringLiteral("wizard-cloud-login"), d.Window());
        WhenModal<QDialog>([&d](QDialog *dialog) {
            CheckCentred(dialog, d.Window(), "the cloud account dialog");
            Screenshot(QStringLiteral("cloud-account-dialog"), dialog);
            const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
            Check(fields.size() == 2, "the cloud account dialog's two fields");
            if (fields.size() != 2) {
                dialog->reject();
                return;
            }
            // A wrong password first: the dialog stays and says so.
            fields[0]->setText(QLatin1String(kCloudAccount));
            fields[1]->setText(QStringLiteral("Wrong#2024"));
            dialog->accept();
            QTest::qWait(300);
            auto *wrong = dialog->findChild<QLabel *>(QStringLiteral("CloudLoginError"));
            Check(dialog->isVisible() && wrong != nullptr && wrong->isVisible(),
                  "the cloud account dialog stays open and says the password is wrong");
            Screenshot(QStringLiteral("cloud-account-dialog-wrong"), dialog);
            fields[1]->setText(QLatin1String(kCloudPassword));
            dialog->accept();
        });
        ToTheFarCorner(d);
        Form(d).m_pBtnNLLogin->click();
    });
    d.AddWait([&d] { return Form(d).BtnContentNorvlkNextBreakOrDone->isEnabled(); }, "the cloud account's devices");
    d.Add([&d] {
        CheckFromTopLeft(d, "the device wizard's cloud account devices");
        Screenshot(QStringLiteral("wizard-cloud-1"), d.Window());
        // Switching the account asks first, over the wizard; declined, the
        // account stays.
        bool asked = false;
        WhenModal<QDialog>([&d, &asked](QDialog *dialog) {
            asked = true;
            CheckCentred(dialog, d.Window(), "the switch-account question");
            Screenshot(QStringLiteral("question-switch-account"), dialog);
            dialog->reject();
        });
        QTest::mouseClick(Form(d).m_pLabelSwitchAccount, Qt::LeftButton);
        Check(asked, "no window for question-switch-account");
        Check(Form(d).BtnContentNorvlkNextBreakOrDone->isEnabled(), "the cloud account stays after a declined switch");
        ToTheFarCorner(d);
        Form(d).BtnContentNorvlkNextBreakOrDone->click();
    });
    d.AddWait([&d] { return Form(d).stackedWidgetContentNorvlink->currentIndex() == 1; }, "cloud step 2");
    // The recorder, added by address before, by its cloud serial (and a
    // wrong code): the refusal is told over the wizard with its reason, and
    // the serial stays for the operator to correct.
    d.Add([&d] {
        CheckFromTopLeft(d, "the device wizard's cloud step 2");
        Form(d).m_pLineEditNLSN->setText(QStringLiteral("000000020"));
        Form(d).m_pEditNLCode->setText(QStringLiteral("MREC25"));
        Form(d).BtnContentNorvlkStep2_AddandContinue->click();
    });
    d.AddWait([] { return ModalIs("DeviceWizzard::CDeviceWizzardInformationDlg"); }, "the cloud page's result");
    d.Add([&d] {
        auto *popup = qobject_cast<DeviceWizzard::CDeviceWizzardInformationDlg *>(QApplication::activeModalWidget());
        const QString told = popup != nullptr ? popup->GetText() : QString();
        Check(told == "Operate Failed\n000000020: The device has already been added.",
              "the cloud page tells the refused add with its reason (it told \"" + told.toStdString() + "\")");
        Check(Form(d).m_pLineEditNLSN->text() == "000000020", "the cloud page keeps the serial after a failure");
        Screenshot(QStringLiteral("wizard-cloud-failed"), popup);
    });
    d.AddWait([] { return QApplication::activeModalWidget() == nullptr; }, "the result popup to close");
    // The gate camera of the account, added by its serial: picked from the
    // LAN's devices in the picker beside the serial field.
    d.Add([&d] { Form(d).m_pBtnNLOnlineDevice->click(); });
    auto picker = [&d]() -> BrispCommDialog::COnlineDeviceSelectWidget * {
        auto *popup = Wizzard(d)->findChild<BrispCommDialog::COnlineDeviceSelectWidget *>();
        return popup != nullptr && popup->isVisible() ? popup : nullptr;
    };
    d.AddWait(
        [picker] {
            return picker() != nullptr && picker()->GetOnlineDeviceWidget()->GetModel()->rowCount() >= 5;
        },
        "the LAN's devices in the online-device picker");
    d.Add([&d, picker] {
        BrispCommDialog::COnlineDeviceSelectWidget *popup = picker();
        QTest::qWait(300);
        Screenshot(QStringLiteral("wizard-cloud-picker"), popup);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        Check(QRect(0, 0, 1024, 768).contains(popup->frameGeometry()) || !screen.contains(QRect(0, 0, 1024, 768)),
              "the picker within 1024x768");
        auto *view = popup->findChild<QAbstractItemView *>(QStringLiteral("m_pTableViewDevice"));
        QAbstractItemModel *rows = view->model();
        int gate = -1;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex label = rows->index(row, BrispCommDialog::COnlineDeviceWidget::COL_LABEL);
            Check(view->visualRect(label).width() >= view->sizeHintForIndex(label).width(),
                  "the picker's row whole: " + label.data().toString().toStdString());
            if (label.data().toString().endsWith(QLatin1String("(000000011)")))
                gate = row;
        }
        Check(gate >= 0, "the gate camera in the picker");
        if (gate < 0)
            return;
        const QRect cell = view->visualRect(rows->index(gate, BrispCommDialog::COnlineDeviceWidget::COL_LABEL));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        Check(!popup->isVisible() && Form(d).m_pLineEditNLSN->text() == "000000011",
              "the picked serial in the serial field: " + Form(d).m_pLineEditNLSN->text().toStdString());
        Form(d).m_pEditNLCode->setText(QStringLiteral("FGATE7"));
        Form(d).BtnContentNorvlkStep2_AddandContinue->click();
    });
    d.AddWait([] { return ModalIs("DeviceWizzard::CDeviceWizzardInformationDlg"); }, "the cloud page's success");
    d.Add([] {
        auto *popup = qobject_cast<DeviceWizzard::CDeviceWizzardInformationDlg *>(QApplication::activeModalWidget());
        Check(popup != nullptr && popup->GetText() == "Add Succeed.", "the cloud page adds the gate camera");
    });
    d.AddWait([] { return QApplication::activeModalWidget() == nullptr; }, "the result popup to close");
    d.Add([&d] {
        Form(d).m_pLineEditNLSN->setText(QStringLiteral("000000020"));
        Form(d).m_pEditNLCode->setText(QStringLiteral("MREC24"));
        Screenshot(QStringLiteral("wizard-cloud-2"), d.Window());
        ToTheFarCorner(d);
        Form(d).BtnContentNorvlkNextBreakOrDone->click();
    });
    d.AddWait([&d] { return Form(d).stackedWidgetContentNorvlink->currentIndex() == 2; }, "cloud step 3");
    d.Add([&d] {
        CheckFromTopLeft(d, "the device wizard's cloud step 3");
        Screenshot(QStringLiteral("wizard-cloud-3"), d.Window());
        // No column title cut.
        const QHeaderView *header = Form(d).tableViewContentNorvlink_Step3->horizontalHeader();
        for (int column = 0; column < header->count(); ++column)
            Check(header->isSectionHidden(column) || header->sectionSize(column) >= header->sectionSizeHint(column),
                  "cloud step 3's column titles whole");
    });
    // The gate camera's row tested with a wrong password (its reason as the
    // pointer on the result shows it), then with the right one: the test
    // passes, but the program keeps the camera already (added by its serial
    // above), so it refuses the hand-over and the cell tells it, with why.
    const QString refusal = QStringLiteral("The device has already been added.");
    for (const bool right : {false, true}) {
        d.Add([&d, right] {
            Ui_DeviceWizzardClass &ui = Form(d);
            QAbstractItemModel *rows = ui.tableViewContentNorvlink_Step3->model();
            Check(rows != nullptr && rows->rowCount() >= 1, "the account's device in step 3");
            if (rows == nullptr || rows->rowCount() < 1)
                return;
            rows->setData(rows->index(0, 0), Qt::Checked, Qt::CheckStateRole);
            ui.m_pEditNLUserName->setText(QStringLiteral("admin"));
            ui.m_pEditNLPassword->setText(right ? QLatin1String(kDevicePassword) : QStringLiteral("Wrong#2024"));
            ui.BtnContentNorvlinkStep3_ConnectDevice->click();
        });
        const QString status = QStringLiteral("Connect Failed");
        d.AddWait(
            [&d, status, right, refusal] {
                DeviceWizzard::CDeviceWizzardConnectResultIndexWidget *cell = Step3Result(Form(d));
                const QLabel *why = cell != nullptr && cell->GetDetailPopup() != nullptr
                                        ? cell->GetDetailPopup()->findChild<QLabel *>(QStringLiteral("labelError"))
                                        : nullptr;
                return CellTexts(cell).contains(status) && why != nullptr && (why->text() == refusal) == right;
            },
            right ? "step 3's refused hand-over" : "step 3's failed test");
        d.Add([&d, right, status] {
            DeviceWizzard::CDeviceWizzardConnectResultIndexWidget *cell = Step3Result(Form(d));
            for (QLabel *label : cell->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
                if (label->text() == status)
                    Check(label->width() >= label->fontMetrics().horizontalAdvance(status),
                          "step 3's result whole: " + status.toStdString());
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(cell, &enter);
            QTest::qWait(300);
            DeviceWizzard::CDeviceWizzardConnectResultInformationDlg *why = cell->GetDetailPopup();
            Check(why != nullptr && why->isVisible(), "the reason of step 3's failure beside its result");
            if (why != nullptr)
                Screenshot(right ? QStringLiteral("wizard-cloud-3-refused") : QStringLiteral("wizard-cloud-3-failed"),
                           why);
            if (why != nullptr)
                why->hide();
        });
    }
    d.Add([&d] {
        ToTheFarCorner(d);
        AnswerYes(QStringLiteral("question"));
        Form(d).ExitWizzardBtn->click();
    });
    d.AddWait([&d] { return !Wizzard(d)->isVisible(); }, "the wizard to close");
    SmallScreenCheck(d, 10, "back from the wizard");
    if (g_small)
        d.Add([&d] {
            CheckFromTopLeft(d, "the page back from the wizard");
            CheckScrollsOnlyWhenLarger(d, "the page back from the wizard");
        });
}

void MainWindowPages(CDriver &d)
{
    // The live view with the added cameras: a snapshot and a recording.
    // The tiles' statuses leave their buttons where they were, clear of the
    // pictures.
    auto places = std::make_shared<QList<QRect>>();
    auto tilePlaces = [&d] {
        QList<QRect> rects;
        for (const char *name : {"SnapshotButton", "RecordButton"})
            for (QPushButton *button : TileButtons(d, name)) {
                const auto *picture = button->parentWidget()->findChild<QLabel *>(QStringLiteral("TilePicture"));
                const QRect shown(button->mapTo(d.Window(), QPoint(0, 0)), button->size());
                Check(picture == nullptr ||
                          !shown.intersects(QRect(picture->mapTo(d.Window(), QPoint(0, 0)), picture->size())),
                      "a tile's button clear of its picture");
                rects << shown;
            }
        return rects;
    };
    d.Add([&d] { d.Click("m_PreViewBtn"); });
    AwaitTilePictures(d, [&d] { return d.Window(); }, "the live view before its statuses");
    d.Add([places, tilePlaces] { *places = tilePlaces(); });
    d.AddWait(
        [&d] {
            for (QPushButton *button : TileButtons(d, "SnapshotButton")) {
                button->click();
                if (TileStatus(button).startsWith(QLatin1String("Snapshot stored")))
                    return true;
            }
            return false;
        },
        "a snapshot stored from the live view");
    d.AddWait(
        [&d] {
            for (QPushButton *button : TileButtons(d, "RecordButton")) {
                if (!button->isChecked())
                    button->click();
                if (button->isChecked())
                    return true;
            }
            return false;
        },
        "a recording started in the live view");
    AwaitTilePictures(d, [&d] { return d.Window(); }, "the live view");
    d.Add([&d, places, tilePlaces] {
        Check(!places->isEmpty() && tilePlaces() == *places, "the tiles' buttons where they were before the statuses");
        ScreenshotWithTiles(QStringLiteral("main-live-view"), d.Window());
    });
    d.Add([&d] {
        for (QPushButton *button : TileButtons(d, "RecordButton"))
            if (button->isChecked())
                button->click();
    });
    d.AddWait(
        [&d] {
            for (QPushButton *button : TileButtons(d, "RecordButton"))
                if (TileStatus(button).startsWith(QLatin1String("Recording stored")))
                    return true;
            return false;
        },
        "a recording stored from the live view");

    d.Add([&d] { d.Click("m_PlayBackBtn"); });
    AwaitTilePictures(d, [&d] { return d.Window(); }, "the playback page");
    d.Add([&d] {
        CheckScrollsOnlyWhenLarger(d, "the playback page after the wizard");
        ScreenshotWithTiles(QStringLiteral("main-playback"), d.Window());
    });
    d.Add([&d] { d.Click("m_DeviceMgrBtn"); });
    d.Add([&d] {
        Talvix::CDeviceAndSystemMgr *page = d.Window()->GetManagementPage();
        Check(page != nullptr, "the management page");
        if (page == nullptr)
            return;
        // The device list: it shows first.
        CheckScrollsOnlyWhenLarger(d, "the device list after the wizard", true);
        page->GetForm().m_DeviceMgrWidgetBtn->click();
        bool listed = false;
        for (QAbstractItemView *view : page->GetForm().m_Devwidget->findChildren<QAbstractItemView *>())
            listed |= view->isVisible() && ViewHolds(view, QStringLiteral("192.0.2.20"));
        Check(listed, "the device list shows the recorder added by address");
        // The gate camera added through the cloud account is online, as its
        // camera's tile shows.
        auto *list = page->GetForm().m_Devwidget->findChild<QTreeWidget *>(QStringLiteral("DeviceList"));
        QString gate;
        for (int row = 0; list != nullptr && row < list->topLevelItemCount(); ++row)
            if (list->topLevelItem(row)->text(0) == QLatin1String("Front Gate"))
                gate = list->topLevelItem(row)->text(4);
        Check(gate == "Online", "the device list shows the camera added through the cloud online: " +
                                    gate.toStdString());
        Screenshot(QStringLiteral("main-management-devices"), d.Window());
        page->GetForm().m_SystemMgrWidgetBtn->click();
    });
    d.Add([&d] {
        CSystemOptionWidget *options = d.Window()->GetOptionsWidget();
        for (int section = 0; options != nullptr && section < options->GetSectionView()->GetItemCount(); ++section) {
            options->GetSectionView()->OnUpdate(section);
            options->GetNavigator()->OnUpdate(section);
            QCoreApplication::processEvents();
            Screenshot(QStringLiteral("options-%1").arg(section + 1), d.Window());
            if (g_small)
                CheckTitleStripOnTheScreen(d.Window(), 10, "the system options");
        }
        d.Window()->GetManagementPage()->GetForm().m_DeviceMgrWidgetBtn->click();
        d.Click("m_PreViewBtn");
    });
}

void MenusAndDialogs(CDriver &d)
{
    // The main menu and each of its menus open.
    d.Add([&d] {
        WhenPopup([](QMenu *menu) {
            Screenshot(QStringLiteral("menu-main"), menu);
            for (QAction *entry : menu->actions()) {
                QMenu *sub = entry->menu();
                if (sub == nullptr)
                    continue;
                // Opened as an operator's arrow key opens it: where the
                // toolkit places it beside its entry.
                menu->setActiveAction(entry);
                QTest::keyClick(menu, Qt::Key_Right);
                QTest::qWait(300);
                const QString title = sub->title().remove(QLatin1Char('&')).toLower();
                Screenshot(QStringLiteral("menu-") + title, sub);
                for (QAction *inner : sub->actions()) {
                    if (inner->menu() == nullptr)
                        continue;
                    sub->setActiveAction(inner);
                    QTest::keyClick(sub, Qt::Key_Right);
                    QTest::qWait(300);
                    Screenshot(QStringLiteral("menu-") + title + QLatin1Char('-') +
                                   inner->menu()->title().remove(QLatin1Char('&')).toLower(),
                               inner->menu());
                    inner->menu()->hide();
                }
                sub->hide();
            }
            menu->hide();
        });
        d.Click("m_MenuBtn");
    });
    d.Add([&d] {
        PictureModal<Talvix::CAboutDialog>(QStringLiteral("about"),
                                           [&d] { Trigger(d.MainMenu<Talvix::CHelpMenu>(), QStringLiteral("About")); });
    });
    d.Add([&d] {
        Trigger(d.MainMenu<Talvix::CToolMenu>(), QStringLiteral("I/O Control"));
    });
    // The device tools leave out the camera added through the cloud account
    // (it has no device login) and say so under their lists.
    const auto saysLeftOut = [](QWidget *dialog, const char *what) {
        auto *note = dialog != nullptr
                         ? dialog->findChild<Widgetry::CScrolledText *>(QStringLiteral("DevicesLeftOut"))
                         : nullptr;
        Check(note != nullptr && note->isVisible() &&
                  note->GetText().startsWith(QLatin1String("Not listed: Front Gate.")),
              std::string(what) + " names the camera added through the cloud as left out");
    };
    d.Add([&d, saysLeftOut] {
        auto *dialog = d.Window()->findChild<CAlarmIOControlDialog *>();
        Check(dialog != nullptr && dialog->isVisible(), "the I/O control dialog");
        saysLeftOut(dialog, "I/O control");
        Screenshot(QStringLiteral("io-control"), dialog);
        if (dialog != nullptr)
            dialog->reject();
    });
    d.Add([&d, saysLeftOut] {
        for (const char *entry : {"Broadcast", "Batch SyncTime"}) {
            const bool broadcast = QLatin1String(entry) == QLatin1String("Broadcast");
            bool shown = false;
            WhenModal<QDialog>([&shown, broadcast, saysLeftOut](QDialog *dialog) {
                shown = true;
                saysLeftOut(dialog, broadcast ? "broadcast" : "clock sync");
                Screenshot(broadcast ? QStringLiteral("broadcast") : QStringLiteral("clock-sync"), dialog);
                dialog->reject();
            });
            Trigger(d.MainMenu<Talvix::CToolMenu>(), QLatin1String(entry));
            Check(shown, std::string("no window for ") + entry);
        }
    });

    // The picture explorer with the snapshot, printed.
    d.Add([&d] { Trigger(d.MainMenu<Talvix::CFileMenu>(), QStringLiteral("Open Snapshot File")); });
    d.Add([&d] {
        auto *explorer = d.Window()->findChild<CSnapShotExplorer *>();
        Check(explorer != nullptr && explorer->isVisible(), "the picture explorer");
        if (explorer == nullptr)
            return;
        Check(SearchUntilListed(explorer) > 0, "the picture explorer lists the live view's snapshot");
        Widgetry::CPicLabelList *list = explorer->GetDisplayCtrl()->GetPicList();
        if (!list->GetAllPicLsh().isEmpty())
            list->SetPicSelected(list->GetAllPicLsh().first(), true);
        QTest::qWait(300);
        Screenshot(QStringLiteral("picture-explorer"), explorer);
        PictureModal<CMutiPrintDialog>(QStringLiteral("print-dialog"),
                                       [explorer] { explorer->GetUi().m_pPrintBtn->click(); });
        explorer->reject();
    });

    // The clip explorer with the recording, played.
    d.Add([&d] { Trigger(d.MainMenu<Talvix::CFileMenu>(), QStringLiteral("Open Video File")); });
    d.Add([&d] {
        auto *explorer = d.Window()->findChild<CVedioExplorer *>();
        Check(explorer != nullptr && explorer->isVisible(), "the clip explorer");
        if (explorer == nullptr)
            return;
        Check(SearchUntilListed(explorer) > 0, "the clip explorer lists the live view's recording");
        QTest::qWait(300);
        Screenshot(QStringLiteral("clip-explorer"), explorer);
        Widgetry::CPicLabelList *list = explorer->GetDisplayCtrl()->GetPicList();
        if (!list->GetAllPicLsh().isEmpty())
            emit list->SignalLabelDbClicked(list->GetAllPicLsh().first());
    });
    auto player = [&d]() -> CBasePlayWnd * {
        auto *explorer = d.Window()->findChild<CVedioExplorer *>();
        auto *pane = explorer != nullptr ? qobject_cast<CVedioDisplay *>(explorer->GetDisplayCtrl()) : nullptr;
        return pane != nullptr ? pane->GetPlayWnd() : nullptr;
    };
    d.AddWait(
        [player] {
            CBasePlayWnd *window = player();
            static const std::regex running("^00:00:0[1-9]/00:00:[0-9][0-9]$");
            return window != nullptr && std::regex_match(window->TimeText().toStdString(), running);
        },
        "the recorded clip playing in the player");
    d.Add([&d, player] {
        CBasePlayWnd *window = player();
        if (window == nullptr)
            return;
        // Playing: Pause in Play's place.
        CheckButtonsPictured(window, {"m_pBtnPause", "m_pBtnStop", "m_pBtnSnapshot"});
        Screenshot(QStringLiteral("player-playing"), window);
        window->close();
        if (auto *explorer = d.Window()->findChild<CVedioExplorer *>())
            explorer->reject();
    });
    // The player of the Tools menu, which also opens files.
    d.Add([&d] { Trigger(d.MainMenu<Talvix::CToolMenu>(), QStringLiteral("Player")); });
    d.AddWait(
        [&d] {
            for (CBasePlayWnd *window : d.Window()->findChildren<CBasePlayWnd *>())
                if (window->isVisible())
                    return true;
            return false;
        },
        "the Tools menu's player");
    d.Add([&d] {
        for (CBasePlayWnd *window : d.Window()->findChildren<CBasePlayWnd *>())
            if (window->isVisible()) {
                CheckButtonsPictured(window, {"m_pBtnPlay", "m_pBtnStop", "m_pBtnSnapshot", "m_pBtnPath"});
                Screenshot(QStringLiteral("player"), window);
                // At 4CIF, its largest size: on a small screen no larger
                // than the screen, and on it.
                if (auto *large = Child<QToolButton>(window, "m_pBtn4CIF"))
                    QTest::mouseClick(large, Qt::LeftButton);
            }
    });
    d.Add([&d] {
        for (CBasePlayWnd *window : d.Window()->findChildren<CBasePlayWnd *>())
            if (window->isVisible()) {
                Check(!Child<QToolButton>(window, "m_pBtn4CIF")->isEnabled(), "the player at 4CIF");
                CheckButtonsPictured(window, {"m_pBtnPlay", "m_pBtnStop", "m_pBtnSnapshot", "m_pBtnPath"});
                Screenshot(QStringLiteral("player-4cif"), window);
                QTest::mouseClick(Child<QToolButton>(window, "m_pMaxBtn"), Qt::LeftButton);
            }
    });
    // Maximised, on a screen of any size: it offers to restore, not to
    // maximise again.
    d.AddWait(
        [&d] {
            for (CBasePlayWnd *window : d.Window()->findChildren<CBasePlayWnd *>())
                if (window->isVisible())
                    return Child<QToolButton>(window, "m_pNormalBtn")->isVisible() &&
                           !Child<QToolButton>(window, "m_pMaxBtn")->isVisible();
            return false;
        },
        "the maximised player offering to restore");
    d.Add([&d] {
        for (CBasePlayWnd *window : d.Window()->findChildren<CBasePlayWnd *>())
            if (window->isVisible()) {
                Check(window->IsDialogMaximized(), "the player maximised");
                Screenshot(QStringLiteral("player-maximised"), window);
                window->close();
            }
    });

    // The configuration's import (of a file that is no archive: its
    // failure notice) and export dialogs.
    d.Add([&d] {
        const QString bad = g_folder + QStringLiteral("not-an-archive.zip");
        QFile file(bad);
        Check(file.open(QIODevice::WriteOnly) && file.write("not a zip archive\n") > 0, "a file to import");
        file.close();
        PictureModal<QFileDialog>(QStringLiteral("import-dialog"), [&d] {
            Trigger(d.MainMenu<Talvix::CSystemMenu>(), QStringLiteral("Import Client Config File"));
        });
        Talvix::SetMenuFileHookForTest([bad](bool, const QString &) { return bad; });
        Trigger(d.MainMenu<Talvix::CSystemMenu>(), QStringLiteral("Import Client Config File"));
        Talvix::SetMenuFileHookForTest(nullptr);
    });
    d.AddWait([] { return Noticed(QStringLiteral("Failed to import configuration file!")); },
              "the failed import's notice");
    d.Add([&d] {
        Screenshot(QStringLiteral("failure-notice"), d.Window());
        CheckNoticesLetThePointerThrough("after a failed import");
        QFile::remove(g_folder + QStringLiteral("not-an-archive.zip"));
        PictureModal<QFileDialog>(QStringLiteral("export-dialog"), [&d] {
            Trigger(d.MainMenu<Talvix::CSystemMenu>(), QStringLiteral("Export Client Config File"));
        });
    });
}

void TitleButtons(CDriver &d, const std::string &password)
{
    // The status indicator's popup, as the pointer on it opens it.
    d.Add([&d] {
        auto *indicator = d.Window()->findChild<Talvix::CStateLabel *>();
        Check(indicator != nullptr, "the status indicator");
        if (indicator == nullptr)
            return;
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(indicator, &enter);
        Talvix::CDispFrame *popup = indicator->GetDispFrame();
        QTest::qWait(300);
        Check(popup->isVisible(), "the status popup");
        Screenshot(QStringLiteral("status-popup"), popup);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(popup, &leave);
    });
    // The password menu and the password dialog.
    d.Add([&d] {
        QAction *modify = nullptr;
        WhenPopup([&modify](QMenu *menu) {
            Screenshot(QStringLiteral("menu-password"), menu);
            for (QAction *action : menu->actions())
                if (action->text() == QLatin1String("Modify Password"))
                    modify = action;
            menu->hide();
        });
        d.Click("m_PasswordBtn");
        Check(modify != nullptr, "the password menu's Modify Password");
        if (modify != nullptr)
            PictureModal<Talvix::CLogWidget>(QStringLiteral("password-dialog"), [modify] { modify->trigger(); });
    });
    // The lock, and the unlock with the password.
    d.Add([&d, password] {
        WhenModal<Talvix::CLockWidget>([password](Talvix::CLockWidget *lock) {
            Screenshot(QStringLiteral("lock"), lock);
            WhenModal<Talvix::CunLockWidget>([password](Talvix::CunLockWidget *unlock) {
                Screenshot(QStringLiteral("unlock"), unlock);
                unlock->GetPasswordLineEdit()->setText(QString::fromStdString(password));
                Child<QPushButton>(unlock, "m_unConfirmBtn")->click();
            });
            Child<QPushButton>(lock, "m_DeclockBtn")->click();
        });
        d.Click("m_LockBtn");
    });
    // An auxiliary window.
    d.Add([&d] { d.OpenAuxiliaryScreen(); });
    AwaitTilePictures(d, [&d] { return d.Window()->findChild<Talvix::CAuxiliaryWin *>(); }, "the auxiliary window");
    d.Add([&d] {
        auto *window = d.Window()->findChild<Talvix::CAuxiliaryWin *>();
        Check(window != nullptr && window->isVisible(), "the auxiliary window");
        ScreenshotWithTiles(QStringLiteral("auxiliary-window"), window);
        // Left open, narrower than its title strip: the next start restores
        // it from the layout file.
        if (window != nullptr)
            window->setFixedSize(600, window->height());
    });
}

int Rows(const QString &database, const char *sql)
{
    try {
        TableStore::CSQRuda3Conn reader;
        reader.Open((g_folder + database).toStdString(), false, std::string());
        TableStore::CSQRuda3Recordset rs;
        if (!reader.Execute(sql, rs) || rs.IsEOF())
            return -1;
        return rs.GetInt(0);
    } catch (const TableStore::CSQlite3Error &error) {
        Check(false, database.toStdString() + ": " + error.GetErrorMessage());
        return -1;
    }
}

// The first column of every row of the query.
QStringList Texts(const QString &database, const char *sql)
{
    QStringList texts;
    try {
        TableStore::CSQRuda3Conn reader;
        reader.Open((g_folder + database).toStdString(), false, std::string());
        TableStore::CSQRuda3Recordset rs;
        if (reader.Execute(sql, rs))
            for (; !rs.IsEOF(); rs.Next())
                texts << QString::fromStdString(rs.GetString(0));
    } catch (const TableStore::CSQlite3Error &error) {
        Check(false, database.toStdString() + ": " + error.GetErrorMessage());
    }
    return texts;
}

} // namespace

void HoldTheUpgradePort(const QString &folder)
{
    g_folder = folder;
    int port = Rows(QStringLiteral("System"), "SELECT UpgradeServerPort FROM System");
    if (port < 0) // no row yet: the start takes the settings' default
        port = talvix::SystemConfigParam().UpgradeServerPort;
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Reused: the first start's server may have left its port in TIME_WAIT.
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool held = port > 0 && port < 65536 && socket >= 0 &&
                      setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                      bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
                      listen(socket, 1) == 0;
    Check(held, "holding the upgrade-server port: " + std::to_string(port));
    if (held)
        g_heldPort = socket; // open until this process ends
    else if (socket >= 0)
        close(socket);
}

void AnswerTheLoginWindow(const std::string &password)
{
    Talvix::SetLoginFrameFactory([password] {
        WhenModal<Talvix::CLoginFrame>([password](Talvix::CLoginFrame *frame) { AnswerLogin(frame, password); });
        return Talvix::CreateRealLoginFrame();
    });
}

namespace {
bool IsSmallerThan1024x768(const QScreen *screen)
{
    return screen != nullptr && (screen->geometry().width() < 1024 || screen->geometry().height() < 768);
}
} // namespace

void AnswerTheSmallScreenQuestion()
{
    if (!IsSmallerThan1024x768(QGuiApplication::primaryScreen()))
        return;
    WhenModal(
        "QDialog",
        [](QWidget *box) {
            bool asked = false;
            for (QLabel *label : box->findChildren<QLabel *>())
                asked = asked || label->text().startsWith(QLatin1String("Display resolution less than 1024*768"));
            Check(asked, "the question about the small screen");
            g_smallScreenAsked = asked;
            Screenshot(QStringLiteral("question-small-screen"), box);
            auto *buttons = box->findChild<QDialogButtonBox *>();
            QPushButton *yes = buttons != nullptr ? buttons->button(QDialogButtonBox::Yes) : nullptr;
            Check(yes != nullptr, "the question's yes");
            if (yes != nullptr)
                QTest::mouseClick(yes, Qt::LeftButton);
        },
        3000);
}

namespace {

// Back from the wizard, left while it was scrolled to its far corner, the
// system options show from their own top-left, on the screen with the
// title strip; the run goes on from there and quits there.
void OptionsAfterAScrolledWizard(CDriver &d)
{
    d.Add([&d] {
        d.Click("m_DeviceMgrBtn");
        if (Talvix::CDeviceAndSystemMgr *page = d.Window()->GetManagementPage())
            page->GetForm().m_SystemMgrWidgetBtn->click();
    });
    d.Add([&d] { Trigger(d.MainMenu<Talvix::CHelpMenu>(), QStringLiteral("DeviceWizzard")); });
    d.AddWait([&d] { return Wizzard(d) != nullptr && Wizzard(d)->isVisible(); }, "the device wizard again");
    d.Add([&d] {
        Screenshot(QStringLiteral("wizard-small-screen"), d.Window());
        ToTheFarCorner(d);
        WhenModal("QDialog", [](QWidget *question) {
            if (auto *box = qobject_cast<QDialog *>(question))
                box->accept();
        });
        Form(d).ExitWizzardBtn->click();
    });
    d.AddWait([&d] { return !Wizzard(d)->isVisible(); }, "the wizard to close again");
    d.Add([&d] {
        Talvix::CDeviceAndSystemMgr *page = d.Window()->GetManagementPage();
        CSystemOptionWidget *options = d.Window()->GetOptionsWidget();
        Check(page != nullptr && options != nullptr && options->isVisible(), "the system options after the wizard");
        if (page == nullptr)
            return;
        // Where the window shows the page: its top-left at the top-left of
        // what the window has for its pages.
        QWidget *pages = d.Stack()->parentWidget();
        const QPoint at = page->mapTo(pages, QPoint(0, 0));
        Check(at == QPoint(0, 0), "the system options from their top-left after the wizard, not " +
                                      std::to_string(at.x()) + "," + std::to_string(at.y()));
        CheckTitleStripOnTheScreen(d.Window(), 10, "the system options after the wizard");
        Screenshot(QStringLiteral("options-small-screen"), d.Window());
    });
}

// At the screen's corner, where on a small screen a notice lies over the
// options' Save: a save refused (a picture folder under a file), then a
// second click on Save, which reaches Save and tries again.
void ARefusedSaveAndTheNextClick(CDriver &d)
{
    const QString file = QDir::home().filePath(QStringLiteral("not-a-folder"));
    const QString typed = file + QStringLiteral("/pictures");
    const auto refusals = [] {
        int count = 0;
        for (const ViewBroker::CInformationMgr::Record &record : ViewBroker::CInformationMgr::GetRecords())
            count += record.strText.contains(QStringLiteral("not-a-folder is not a folder")) ? 1 : 0;
        return count;
    };
    d.Add([&d, file, typed] {
        QFile made(file);
        Check(made.open(QIODevice::WriteOnly) && made.write("a file, no folder\n") > 0, "a file in the home");
        made.close();
        CSystemOptionWidget *options = d.Window()->GetOptionsWidget();
        Check(options != nullptr && options->isVisible(), "the system options for a refused save");
        if (options == nullptr)
            return;
        // As the operator reaches Save on a page that scrolls.
        if (QScrollArea *scroll = PageScroll(d))
            scroll->ensureWidgetVisible(options->GetForm().m_pSaveBtn);
        options->GetForm().m_pCmbPicSavePath->setCurrentText(typed);
        options->GetForm().m_pSaveBtn->click();
    });
    d.AddWait([refusals] { return refusals() == 1 && !VisibleNotices().isEmpty(); }, "the refused save's notice");
    d.Add([&d, typed] {
        CSystemOptionWidget *options = d.Window()->GetOptionsWidget();
        if (options == nullptr)
            return;
        QPushButton *save = options->GetForm().m_pSaveBtn;
        const QRect saveRect(save->mapToGlobal(QPoint(0, 0)), save->size());
        QPoint point = saveRect.center();
        bool covered = false;
        for (QLabel *notice : VisibleNotices())
            if (notice->geometry().intersects(saveRect)) {
                point = notice->geometry().intersected(saveRect).center();
                covered = true;
            }
        std::cout << "driver: the refused save's notice " << (covered ? "lies over" : "leaves free")
                  << " the options' Save on " << Size(save->screen()->geometry().size()) << std::endl;
        Screenshot(QStringLiteral("options-refused-save"), d.Window());
        CheckNoticesLetThePointerThrough("after a refused save of the options");
        // The window the X server gives the click to, and in it Save.
        Check(QGuiApplication::topLevelAt(point) == save->window()->windowHandle(),
              "a click on Save right after a refused save goes to the main window, not the notice over it");
        QWidget *hit = QApplication::widgetAt(point);
        Check(hit == save, "a click on Save right after a refused save reaches Save, not " +
                               std::string(hit != nullptr ? hit->metaObject()->className() : "nothing"));
        options->GetForm().m_pCmbPicSavePath->setCurrentText(typed);
        if (hit != nullptr)
            QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFromGlobal(point));
    });
    d.AddWait([refusals] { return refusals() == 2; }, "the second click on Save to try again");
    d.Add([file] {
        for (QLabel *notice : VisibleNotices())
            notice->close();
        QFile::remove(file);
    });
}

// A message box whose text is longer than a small screen holds, as a
// start's box that lists every picture of an import that waits: every line
// of it within reach (scrolled inside the box), its OK on the screen.
void ALongMessageBox(CDriver &d)
{
    d.Add([&d] {
        QStringList lines{QStringLiteral("These pictures of an import were not taken over and stay in "
                                         "\"maintain/map/\":")};
        for (int i = 1; i <= 60; ++i)
            lines << QStringLiteral("Snapshot_20260115_%1.jpg (Permission denied)").arg(120000 + i);
        const QString text = lines.join(QLatin1Char('\n'));
        WhenModal("QDialog", [text](QWidget *box) {
            const std::string off = Talvix::test::TextOutOfReach(box, text, box->screen()->availableGeometry());
            Check(off.empty(), "the long message box: " + off);
            Screenshot(QStringLiteral("long-box-small-screen"), box);
            if (auto *dialog = qobject_cast<QDialog *>(box))
                dialog->accept();
        });
        Widgetry::CWarningDlg::ShowMessageInfo(QStringLiteral("TalvixRuda"), text, d.Window());
    });
}

// The name of a screen's size, as "800x600".
std::string SizeName(const QRect &screen)
{
    return Size(screen.size());
}

// The section the operator leaves the options at while the wizard covers
// them: the third ("File").
const int kSectionLeft = 2;

// The system options shown again after the wizard covered them: the section
// left at the top still there, each section whole, brought to the top of its
// view by its side list entry and reached by the wheel; a failure names the
// page and the section.
void CheckOptionsSections(CDriver &d, const std::string &when)
{
    CSystemOptionWidget *options = d.Window()->GetOptionsWidget();
    Check(options != nullptr && options->isVisible(),
          when + ": the system options after the wizard");
    if (options == nullptr)
        return;
    const std::string off = Talvix::test::SectionsOutOfReach(options->GetSectionView(),
                                                             options->GetNavigator(), kSectionLeft);
    Check(off.empty(), when + ": the system options page " +
                           CSystemOptionWidget::staticMetaObject.className() + ": " + off);
}

// What an operator meets on the open program when the screen changes under
// it (through the tests' screens, which the program hears of as of a change
// of the real ones): on the system options with the device wizard's LAN step
// over them, the screen goes to 800x600 and back. At each size the main
// window and every control of its strip lie on the screen, the close button
// asks to quit, the step scrolls with its Next in reach, each options
// section is reached by the side list and the wheel, and every open window
// lies on the screen. Maximised, the window is maximised on each new area,
// and the options, covered by the wizard all along, are reached so after the
// screen went to 800x600 and back, when left at 800x600, after it grew back,
// and after a visit of the wizard without a change. The checks name the
// window that fails them.
void AScreenThatChanges(CDriver &d)
{
    // Leaves the wizard, its question answered yes.
    const auto closeWizard = [&d] {
        d.Add([&d] {
            WhenModal("QDialog", [](QWidget *question) {
                if (auto *box = qobject_cast<QDialog *>(question))
                    box->accept();
            });
            Form(d).ExitWizzardBtn->click();
        });
        d.AddWait([&d] { return !Wizzard(d)->isVisible(); }, "the wizard to close");
    };
    // The wizard, at its LAN step.
    const auto openWizard = [&d] {
        d.Add([&d] { Trigger(d.MainMenu<Talvix::CHelpMenu>(), QStringLiteral("DeviceWizzard")); });
        d.AddWait([&d] { return Wizzard(d) != nullptr && Wizzard(d)->isVisible(); },
                  "the device wizard");
        d.Add([&d] { ClickTile(Wizzard(d), QStringLiteral("OnlineDevice")); });
        d.AddWait([&d] { return Form(d).BtnContentAutofind_Next->isVisible(); },
                  "the wizard's LAN step");
    };
    const QRect real = Talvix::GetScreenGeometry(0);
    const QRect small(0, 0, 800, 600);
    const auto change = [&d, &closeWizard, &openWizard](const QRect &screen) {
        d.Add([screen, real = Talvix::GetScreenGeometry(0)] {
            Talvix::SetScreenGeometriesForTest(screen == real ? QList<QRect>()
                                                              : QList<QRect>{screen});
        });
        const std::string size = SizeName(screen);
        // Fitted and decided again: the whole strip on the new screen, folded
        // as far as that screen needs.
        d.AddWait(
            [&d, screen] {
                QWidget *window = d.Window();
                const QRect close(
                    Child<QWidget>(window, "m_pMainDialogCloseBtn")->mapToGlobal(QPoint(0, 0)),
                    Child<QWidget>(window, "m_pMainDialogCloseBtn")->size());
                return screen.contains(window->frameGeometry()) && screen.contains(close) &&
                       Child<QWidget>(window, "m_IcomFrame")->isVisible() ==
                           (screen.width() >= 1024);
            },
            std::string(Talvix::CMainWindow::staticMetaObject.className()) +
                " fitted to the screen changed to " + size + ", its title strip on it",
            10000);
        d.Add([&d, screen, size] {
            const std::string when = "the screen changed to " + size;
            CheckTitleStripOnTheScreen(d.Window(), 4, when);
            // The options' sections are windows of their scene, not of the
            // screen.
            for (QWidget *window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->graphicsProxyWidget() == nullptr)
                    CheckOnItsScreen(QString::fromStdString(when), window);
            // From the step's top-left, as it shows after the change.
            Screenshot(QString::fromStdString("screen-changed-" + size + "-wizard"), d.Window());
            auto *scroll = PageScroll(d);
            Check(scroll != nullptr || screen.width() >= 1024,
                  when + ": the pages scroll in the main window");
            if (scroll != nullptr)
                for (QScrollBar *bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()})
                    bar->setValue(bar->maximum());
        });
        d.Add([&d, screen, size] {
            const std::string when = "the screen changed to " + size;
            QWidget *wizard = Wizzard(d);
            Check(wizard != nullptr && wizard->width() >= wizard->minimumSizeHint().width() &&
                      wizard->height() >= wizard->minimumSizeHint().height(),
                  when + ": the device wizard scrolls, not squeezed");
            QPushButton *next = Form(d).BtnContentAutofind_Next;
            const QRect at(next->mapToGlobal(QPoint(0, 0)), next->size());
            Check(next->isVisible() && screen.contains(at) &&
                      d.Window()->rect().contains(
                          QRect(next->mapTo(d.Window(), QPoint(0, 0)), next->size())),
                  when + ": the LAN step's Next within reach, at " + std::to_string(at.x()) + "," +
                      std::to_string(at.y()));
            // The close button works: it asks whether to quit.
            WhenModal<talvix::CQuitDialog>(
                [](talvix::CQuitDialog *dialog) { dialog->GetCancelBtn()->click(); });
        });
        d.Add([&d] { d.Click("m_pMainDialogCloseBtn"); });
        d.AddWait([] { return QApplication::activeModalWidget() == nullptr; },
                  "the quit question answered");
        // Back on the options, each section comes into view from the side
        // list, the last first.
        closeWizard();
        d.Add([&d, size] {
            const std::string when = "the screen changed to " + size;
            CSystemOptionWidget *options = d.Window()->GetOptionsWidget();
            Check(options == nullptr || options->width() >= options->minimumSizeHint().width(),
                  when + ": the system options squeezed");
            CheckOptionsSections(d, when);
            CheckTitleStripOnTheScreen(d.Window(), 10, when + ", the options");
            Screenshot(QString::fromStdString("screen-changed-" + size + "-options"), d.Window());
        });
        openWizard();
    };
    const auto maximised = [&d](const QRect &screen) {
        d.Add([screen, real = Talvix::GetScreenGeometry(0)] {
            Talvix::SetScreenGeometriesForTest(screen == real ? QList<QRect>()
                                                              : QList<QRect>{screen});
        });
        d.AddWait(
            [&d] {
                return d.Window()->IsMaximized() &&
                       d.Window()->geometry() == Talvix::GetAvailableScreenGeometry(0);
            },
            std::string(Talvix::CMainWindow::staticMetaObject.className()) +
                " maximised on the screen changed to " + SizeName(screen),
            10000);
        d.Add([&d, screen] {
            CheckTitleStripOnTheScreen(d.Window(), 4, "maximised on " + SizeName(screen));
        });
    };

    d.Add([&d] {
        d.Click("m_DeviceMgrBtn");
        if (Talvix::CDeviceAndSystemMgr *page = d.Window()->GetManagementPage())
            page->GetForm().m_SystemMgrWidgetBtn->click();
        if (CSystemOptionWidget *options = d.Window()->GetOptionsWidget())
            Talvix::test::LeaveSectionsAt(options->GetNavigator(), kSectionLeft);
    });
    openWizard();
    change(small);
    change(real);
    // Maximised by its button, the window follows the screen both ways; the
    // options it covers are left as they were.
    const auto optionsAfterTheWizard = [&d, &closeWizard](const QRect &screen,
                                                          const std::string &how) {
        closeWizard();
        d.Add([&d, screen, how] {
            const std::string when = "maximised on " + SizeName(screen) + ", " + how;
            CheckOptionsSections(d, when);
            CheckTitleStripOnTheScreen(d.Window(), 4, when + ", the options");
        });
    };
    d.Add([&d] { d.Click("m_pMaxNormalSwitchBtn"); });
    maximised(real);
    maximised(small);
    maximised(real);
    optionsAfterTheWizard(real, "the screen changed to 800x600 and back under the wizard");
    d.Add([&d] {
        Screenshot(QString::fromStdString("screen-changed-maximised-" +
                                          SizeName(Talvix::GetScreenGeometry(0)) + "-options"),
                   d.Window());
    });
    openWizard();
    maximised(small);
    optionsAfterTheWizard(small, "the wizard left there");
    d.Add([&d] {
        Screenshot(QStringLiteral("screen-changed-maximised-800x600-options"), d.Window());
    });
    openWizard();
    maximised(real);
    optionsAfterTheWizard(real, "the screen grown back under the wizard");
    openWizard();
    optionsAfterTheWizard(real, "a second visit of the wizard");
    openWizard();
    d.Add([&d] { d.Click("m_pMaxNormalSwitchBtn"); });
    d.AddWait([&d] { return !d.Window()->IsMaximized(); },
              "the main window back to its normal size");
    // The tour goes on from the wizard's home.
    closeWizard();
}

} // namespace

// Before the tour: the screen goes to 800x600 and back (through the tests'
// screens) under the window just started, which keeps the smaller size it
// took, widened only for its strip: the tour then goes through every window
// with the main window in it.
void LeftByAScreenChange(CDriver &d)
{
    for (const QRect &screen : {QRect(0, 0, 800, 600), QRect()}) {
        d.Add([screen] {
            Talvix::SetScreenGeometriesForTest(screen.isNull() ? QList<QRect>() : QList<QRect>{screen});
        });
        d.AddWait(
            [&d, screen] {
                const QRect now = screen.isNull() ? Talvix::GetScreenGeometry(0) : screen;
                return now.contains(d.Window()->frameGeometry()) &&
                       Child<QWidget>(d.Window(), "m_IcomFrame")->isVisible() == (now.width() >= 1024);
            },
            std::string(Talvix::CMainWindow::staticMetaObject.className()) + " fitted to the screen changed to " +
                (screen.isNull() ? std::string("its own size") : SizeName(screen)),
            10000);
    }
    d.Add([&d] {
        const QRect screen = Talvix::GetAvailableScreenGeometry(0);
        Check(!d.Window()->IsMaximized() && d.Window()->height() < screen.height() &&
                  d.Window()->width() < screen.width(),
              "the window left smaller than its screen by the change: " + Size(d.Window()->size()));
    });
}

void TourRun(CDriver &d, const std::string &password, const QString &folder, bool bSmallScreen,
             bool bScreenChangedFirst)
{
    g_startedUp = true;
    g_folder = folder;
    g_small = bSmallScreen || bScreenChangedFirst;
    if (bScreenChangedFirst)
        LeftByAScreenChange(d);
    if (g_small)
        d.Add([&d, bSmallScreen] {
            Check(g_smallScreenAsked == IsSmallerThan1024x768(QGuiApplication::primaryScreen()),
                  "the start asks about a screen smaller than 1024x768, and only about one");
            Check(!bSmallScreen || !QGuiApplication::primaryScreen()->geometry().contains(QRect(0, 0, 1025, 769)),
                  "a screen of 1024x768 or smaller");
            CheckTitleStripOnTheScreen(d.Window(), 10, "the page it started on");
            Screenshot(QStringLiteral("main-small-screen"), d.Window());
        });
    Wizard(d);
    MainWindowPages(d);
    MenusAndDialogs(d);
    // A screen larger than 800x600 goes to 800x600 and back.
    if (Talvix::GetScreenGeometry(0).width() > 800)
        AScreenThatChanges(d);
    if (g_small) {
        OptionsAfterAScrolledWizard(d);
        ARefusedSaveAndTheNextClick(d);
        ALongMessageBox(d);
    }
    TitleButtons(d, password);
    d.Add([&d] { d.QuitByTheDialog(); });
}

void LoginRun(CDriver &d)
{
    g_startedUp = true;
    d.Add([&d] {
        Check(g_portDialogShown, "the port dialog for the held upgrade-server port");
        // The page the first start quit on (the options after a small-screen
        // run, wider than a small screen) comes back within the screen.
        CheckTitleStripOnTheScreen(d.Window(), 10, "the page restored at the next start");
    });
    AwaitTilePictures(
        d,
        [&d]() -> QWidget * {
            auto *window = d.Window()->findChild<Talvix::CAuxiliaryWin *>();
            return window != nullptr && window->isVisible() ? window : nullptr;
        },
        "the restored auxiliary window");
    d.Add([&d] {
        auto *window = d.Window()->findChild<Talvix::CAuxiliaryWin *>();
        Check(window != nullptr && window->isVisible(), "the restored auxiliary window");
        if (window == nullptr)
            return;
        ScreenshotWithTiles(QStringLiteral("restored-aux-window"), window);
        for (const char *name : {"m_LockBtn", "m_pMaxNormalBtn", "m_pMainDialogCloseBtn"}) {
            auto *button = Child<QToolButton>(window, name);
            Check(button != nullptr && button->isVisible() &&
                      window->rect().contains(QRect(button->mapTo(window, QPoint(0, 0)), button->size())),
                  std::string("the restored window's ") + name + " within it");
        }
        Child<QToolButton>(window, "m_pMainDialogCloseBtn")->click();
    });
    d.Add([&d] { d.QuitByTheDialog(); });
}

void CheckTourResults(bool bFirst, const QString &folder)
{
    g_folder = folder;
    if (!bFirst) {
        if (g_portDialogShown)
            Check(Rows(QStringLiteral("System"), "SELECT UpgradeServerPort FROM System") == g_newPort,
                  "\"System\" holds the port given in the port dialog");
        return;
    }
    Check(Rows(QStringLiteral("Entity"), "SELECT count(*) FROM Grouping WHERE Name = 'Main Recorder'") == 1,
          "\"Entity\" holds the recorder added by address");
    Check(Rows(QStringLiteral("Entity"), "SELECT count(*) FROM Grouping WHERE Name = 'New Camera'") == 1,
          "\"Entity\" holds the camera activated and added from the LAN");
    Check(Rows(QStringLiteral("Entity"), "SELECT count(*) FROM Grouping WHERE Name = 'Front Gate'") == 1,
          "\"Entity\" holds the camera added through the cloud account");
    Check(Rows(QStringLiteral("Local"), "SELECT count(*) FROM PictureFile") >= 1, "\"Local\" lists the snapshot");
    Check(Rows(QStringLiteral("Local"), "SELECT count(*) FROM VideoFile") >= 1, "\"Local\" lists the recording");
    // Stored in the save folders under this run's own home, nowhere else.
    const QString home = QDir(QString::fromLocal8Bit(qgetenv("HOME"))).absolutePath() + QLatin1Char('/');
    for (const char *sql : {"SELECT FilePath FROM PictureFile", "SELECT FilePath FROM VideoFile"})
        for (const QString &path : Texts(QStringLiteral("Local"), sql))
            Check(QDir::cleanPath(path).startsWith(home), "stored in the run's home " + home.toStdString() + ": " +
                                                              path.toStdString());
}

} // namespace Driver
