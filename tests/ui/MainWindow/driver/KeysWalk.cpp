#include "KeysWalk.h"

#include <functional>
#include <iostream>
#include <map>
#include <memory>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QPointer>
#include <QWindow>

#include "AlarmIOControlDialog.h"
#include "BroadcastDlg.h"
#include "CfgTopWidget.h"
#include "DeviceAddedByAutofind.h"
#include "DeviceAndSystemMgr.h"
#include "DeviceCheckTimeDialog.h"
#include "DeviceWizzard.h"
#include "DeviceWizzardInformationDlg.h"
#include "ClicksByKeys.h"
#include "FocusSeen.h"
#include "MainMenus.h"
#include "MainWindow.h"
#include "OnlineDeviceWidget.h"
#include "QuitDialog.h"
#include "SystemOptionWidget.h"
#include "Tour.h"
#include "viewbroker/InformationMgr.h"
#include "widgetry/BaseDialogWithBottom.h"
#include "widgetry/TableView.h"

namespace Driver {

namespace {

QString g_folder;
// "System"'s settings as Default stored them, "Toolbar"'s rows as the
// first save stored them.
std::map<QString, QString> g_settingsBefore;
QStringList g_toolbarBefore;

std::map<QString, QString> Settings()
{
    std::map<QString, QString> row;
    const QString file = g_folder + QStringLiteral("System");
    for (const QString &column : Texts(file, "SELECT name FROM pragma_table_info('System')")) {
        const QByteArray sql = "SELECT " + column.toLatin1() + " FROM System";
        row[column] = Texts(file, sql.constData()).value(0, QStringLiteral("(no row)"));
    }
    return row;
}

QStringList ToolbarRows()
{
    return Texts(g_folder + QStringLiteral("System"),
                 "SELECT Slot || ':' || Shown || ':' || Tool FROM Toolbar ORDER BY Slot");
}

QPointer<QWidget> g_mainWindow;

// The window the keyboard's keys go to: the open popup's, else the one
// the window system gave the focus. When a window of the program closed
// and no window that shows has the keyboard, it goes to the modal window open, else the
// main window, as a window manager gives it back (the test's X server has
// none); no widget's focus is set.
QWindow *KeyWindow()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->windowHandle();
    // A window that went keeps the keyboard on a server with no window
    // manager.
    QWindow *focus = QGuiApplication::focusWindow();
    if (focus == nullptr || !focus->isVisible()) {
        QWidget *back = QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget()
                                                                       : g_mainWindow.data();
        if (back != nullptr) {
            std::cout << "driver: no window had the keyboard; it goes back to " << back->metaObject()->className()
                      << std::endl;
            back->activateWindow();
            QTest::qWaitFor([back] { return QGuiApplication::focusWindow() == back->windowHandle(); },
                            talvix::test::kEventBoundMs);
        }
    }
    return QGuiApplication::focusWindow();
}

void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow *window = KeyWindow();
    Check(window != nullptr, "a window that has the keyboard for the key " + QKeySequence(key).toString().toStdString());
    if (window != nullptr)
        QTest::keyClick(window, static_cast<Qt::Key>(key), modifiers);
}

void Type(const QString &text)
{
    for (const QChar c : text) {
        QWindow *window = KeyWindow();
        Check(window != nullptr, "a window that has the keyboard to type in");
        if (window != nullptr)
            QTest::keyClick(window, c.toLatin1());
    }
}

QWidget *Focus()
{
    return Talvix::test::FocusedControl();
}

std::string Named(const QWidget *widget)
{
    if (widget != nullptr)
        return Talvix::test::ControlName(widget);
    // Where the keys went instead.
    QWindow *window = KeyWindow();
    return "nothing (the keyboard with " +
           (window != nullptr ? std::string(window->metaObject()->className()) + " " + window->objectName().toStdString()
                              : std::string("no window")) +
           ")";
}

// The widget shows that caption: its own text, or a label of it.
bool Captioned(const QWidget *widget, const QString &caption)
{
    if (widget == nullptr)
        return false;
    if (widget->property("text").toString() == caption)
        return true;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        if (label->text() == caption)
            return true;
    return false;
}

// Tab until the focus is on what is wanted; a failure names what it
// wanted and where Tab went instead.
bool TabUntil(const std::function<bool(QWidget *)> &wanted, const std::string &what, int most = 80)
{
    std::string went;
    for (int i = 0; i < most && !wanted(Focus()); ++i) {
        Key(Qt::Key_Tab);
        if (i < 40)
            went += Named(Focus()) + "; ";
    }
    const bool reached = wanted(Focus());
    Check(reached, what + " reached by Tab; Tab went to: " + went);
    return reached;
}

// The stops one round of Tab meets from the focus until it comes back.
QList<QWidget *> TabRound(int most = 120)
{
    QList<QWidget *> stops;
    QWidget *start = Focus();
    for (int i = 0; i < most; ++i) {
        Key(Qt::Key_Tab);
        QWidget *now = Focus();
        if (now == start || now == nullptr)
            break;
        stops << now;
    }
    return stops;
}

// Steps: Tab onto the widget that target() gives (or that matches), then
// the key.
void TabTo(CDriver &d, const std::function<QWidget *()> &target, const std::string &what)
{
    d.Add([target, what] {
        QWidget *wanted = target();
        Check(wanted != nullptr, what + " on the screen");
        if (wanted != nullptr)
            TabUntil([wanted](QWidget *w) { return w == wanted; }, what);
    });
}
void TabToCaption(CDriver &d, const QString &caption)
{
    d.Add([caption] {
        TabUntil([caption](QWidget *w) { return Captioned(w, caption) && w->isVisible(); },
                 "\"" + caption.toStdString() + "\"");
    });
}
// The key as the last thing of its step: it may open a modal window, in
// whose loop the next steps run.
void Press(CDriver &d, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    d.AddOpening([key, modifiers] { Key(key, modifiers); });
}
void TypeIn(CDriver &d, const QString &text, bool replace = true)
{
    d.Add([text, replace] {
        if (replace)
            Key(Qt::Key_A, Qt::ControlModifier);
        Type(text);
    });
}

// The window of that class that shows; null for none.
QWidget *Shown(const char *className)
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->inherits(className))
            return window;
    return nullptr;
}

// The window that found() finds is open and has the keyboard: as the
// window manager gives it to a window that maps (the test's X server has
// none).
void AwaitWindow(CDriver &d, const std::function<QWidget *()> &found, const std::string &what)
{
    d.AddWait([found] { return found() != nullptr; }, what + " open");
    d.Add([found] {
        QWidget *window = found();
        if (window != nullptr && QGuiApplication::focusWindow() != window->windowHandle())
            window->activateWindow();
    });
    d.AddWait(
        [found] {
            QWidget *window = found();
            return window != nullptr && QGuiApplication::focusWindow() == window->windowHandle();
        },
        what + " with the keyboard");
}
void AwaitWindow(CDriver &d, const char *className)
{
    AwaitWindow(d, [className] { return Shown(className); }, std::string("the ") + className);
}
// The modal window (a question, a login) open over the others.
void AwaitModal(CDriver &d, const std::string &what)
{
    AwaitWindow(d, [] { return QApplication::activeModalWidget(); }, what);
}
void AwaitNoModal(CDriver &d, const std::string &what)
{
    d.AddWait([] { return QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr; },
              what);
    // The keyboard back to the main window, as the window manager gives it
    // back when the window that had it goes (the test's X server has none).
    d.Add([&d] {
        QWindow *focus = QGuiApplication::focusWindow();
        if (focus != d.Window()->windowHandle()) {
            std::cout << "driver: the keyboard was with "
                      << (focus != nullptr ? focus->objectName().toStdString() + " " + focus->metaObject()->className()
                                           : std::string("no window"))
                      << "; the main window is given it" << std::endl;
            d.Window()->activateWindow();
        }
    });
    d.AddWait([&d] { return QGuiApplication::focusWindow() == d.Window()->windowHandle(); },
              "the main window with the keyboard after " + what);
}

// The picture of the screen (no checks: the tour makes them).
void Picture(const QString &name, CDriver &d)
{
    d.Add([&d, name] { SavePicture(QStringLiteral("keys-") + name, d.Window()); });
}

// A question box answered by Return (its Yes has the focus or is the
// default).
void AnswerYesByReturn(CDriver &d, const std::string &what)
{
    AwaitModal(d, "the question " + what);
    Picture(QStringLiteral("question"), d);
    Press(d, Qt::Key_Return);
    AwaitNoModal(d, "the question " + what + " answered");
}

// The wizard's result popup put away by Escape, as its Cancel: it goes by
// itself after a while only when the pointer is not over it, and an
// operator at the keyboard leaves the pointer where it is. The key is sent
// only while the popup is there (checked in the same step), so that it
// never reaches the way beneath it.
void PutAwayTheResult(CDriver &d, const std::string &what)
{
    d.AddWait([] { return ModalIs("DeviceWizzard::CDeviceWizzardInformationDlg") ||
                          QApplication::activeModalWidget() == nullptr; },
              what + " shown");
    // The keyboard to it, as the window manager gives it to a window that
    // maps (the test's X server has none).
    d.Add([] {
        if (ModalIs("DeviceWizzard::CDeviceWizzardInformationDlg"))
            QApplication::activeModalWidget()->activateWindow();
    });
    d.AddWait([] { return QApplication::activeModalWidget() == nullptr ||
                          QGuiApplication::focusWindow() == QApplication::activeModalWidget()->windowHandle(); },
              what + " with the keyboard");
    d.Add([] {
        if (ModalIs("DeviceWizzard::CDeviceWizzardInformationDlg"))
            Key(Qt::Key_Escape);
    });
    AwaitNoModal(d, what + " put away");
}

// The open popup menu: down to the entry wanted, then into its submenu or
// Return on it.
void PickInMenu(CDriver &d, const std::function<bool(QAction *)> &wanted, const std::string &what, bool submenu)
{
    d.AddWait([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; },
              "a menu open for " + what);
    d.Add([wanted, what, submenu] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        for (int i = 0; i <= menu->actions().size() && (menu->activeAction() == nullptr || !wanted(menu->activeAction()));
             ++i)
            Key(Qt::Key_Down);
        Check(menu->activeAction() != nullptr && wanted(menu->activeAction()), what + " in the menu by the arrows");
    });
    // Return on an entry may open a modal window.
    d.AddOpening([wanted, submenu] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        const bool found = menu != nullptr && menu->activeAction() != nullptr && wanted(menu->activeAction());
        Key(!found ? Qt::Key_Escape : submenu ? Qt::Key_Right : Qt::Key_Return);
    });
    if (submenu)
        d.AddWait(
            [wanted] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                return menu != nullptr && menu->menuAction() != nullptr && wanted(menu->menuAction());
            },
            "the submenu " + what + " open");
}

QString Plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// From the main window: the main menu by its button, then the entry of the
// submenu of that class.
template <class Menu> void MainMenuEntry(CDriver &d, const QString &entry)
{
    TabTo(d, [&d] { return d.Window()->findChild<QWidget *>(QStringLiteral("m_MenuBtn")); }, "the main menu's button");
    Press(d, Qt::Key_Space);
    PickInMenu(d, [](QAction *a) { return qobject_cast<Menu *>(a->menu()) != nullptr; },
               Menu::staticMetaObject.className(), true);
    PickInMenu(d, [entry](QAction *a) { return Plain(a->text()) == entry; }, entry.toStdString(), false);
}

QAbstractItemView *LanList(CDriver &d)
{
    if (Wizzard(d) != nullptr)
        for (DeviceWizzard::CBaseDeviceWizzard *way : Wizzard(d)->GetPagesForTest())
            if (auto *page = qobject_cast<DeviceWizzard::CDeviceAddedByAutofind *>(way))
                return page->GetOnlineDeviceWidgetForTest()->GetTableView();
    return nullptr;
}

int LanRow(CDriver &d, const QString &address)
{
    QAbstractItemView *view = LanList(d);
    QAbstractItemModel *rows = view != nullptr ? view->model() : nullptr;
    for (int r = 0; rows != nullptr && r < rows->rowCount(); ++r)
        if (rows->index(r, BrispCommDialog::COnlineDeviceWidget::COL_IP).data().toString() == address)
            return r;
    return -1;
}

QWidget *ActivationField(CDriver &d, const char *name)
{
    QLayoutItem *item = Form(d).gridLayoutContentAutofindStep2_Active->itemAtPosition(1, 1);
    QWidget *form = item != nullptr ? item->widget() : nullptr;
    return form != nullptr ? form->findChild<QLineEdit *>(QLatin1String(name)) : nullptr;
}

void LeaveTheWayByExitAdding(CDriver &d, const std::string &way)
{
    TabToCaption(d, QStringLiteral("ExitAdding"));
    Press(d, Qt::Key_Space);
    AnswerYesByReturn(d, "whether to exit adding " + way);
    d.AddWait([&d] { return Form(d).StackedWidgetMain->currentIndex() == 0; },
              "the wizard's home after ExitAdding " + way);
}

void ByAddress(CDriver &d)
{
    TabToCaption(d, QStringLiteral("IPDomainName"));
    Press(d, Qt::Key_Space);
    d.AddWait([&d] { return Form(d).BtnIp_AddAndContinue->isVisible(); }, "the address way by Space on its tile");
    const std::pair<std::function<QWidget *(Ui_DeviceWizzardClass &)>, const char *> fields[] = {
        {[](Ui_DeviceWizzardClass &ui) { return ui.m_pLineEditDevName; }, "Main Recorder"},
        {[](Ui_DeviceWizzardClass &ui) { return ui.m_pIpLEdit; }, "192.0.2.20"},
        {[](Ui_DeviceWizzardClass &ui) { return ui.m_pPortLEdit; }, "8000"},
        {[](Ui_DeviceWizzardClass &ui) { return ui.m_pUserNameLEdit; }, "admin"},
        {[](Ui_DeviceWizzardClass &ui) { return ui.m_pPasswordLEdit; }, kDevicePassword}};
    for (const auto &f : fields) {
        TabTo(d, [&d, f] { return f.first(Form(d)); }, "the address way's " + std::string(f.second) + " field");
        TypeIn(d, QLatin1String(f.second));
    }
    Picture(QStringLiteral("wizard-address"), d);
    TabTo(d, [&d] { return Form(d).BtnIp_AddAndContinue; }, "Add and Continue");
    Press(d, Qt::Key_Return);
    d.AddWait([&d] { return Form(d).labelCommon_TitleAddedDeviceNum->text() == "Device Added Num:1"; },
              "the recorder added by Return on Add and Continue");
    PutAwayTheResult(d, "the address way's result");
    LeaveTheWayByExitAdding(d, "by address");
}

void FromTheLan(CDriver &d)
{
    TabToCaption(d, QStringLiteral("OnlineDevice"));
    Press(d, Qt::Key_Space);
    d.AddWait([&d] { return LanRow(d, QStringLiteral("192.0.2.30")) >= 0; },
              "the inactive camera in the LAN list, by Space on its tile");
    TabTo(d, [&d] { return LanList(d); }, "the LAN list");
    d.Add([&d] {
        QAbstractItemView *view = LanList(d);
        const int row = LanRow(d, QStringLiteral("192.0.2.30"));
        if (view == nullptr || row < 0)
            return;
        for (int i = 0; i < 2 * view->model()->rowCount() && view->currentIndex().row() != row; ++i)
            Key(view->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
        Key(Qt::Key_Home);
        Check(view->currentIndex().row() == row, "the camera's row reached by the arrows");
        Key(Qt::Key_Space);
        Check(view->model()->index(row, BrispCommDialog::COnlineDeviceWidget::COL_CHECK).data(Qt::CheckStateRole) ==
                  Qt::Checked,
              "the camera's row ticked by Space");
    });
    Picture(QStringLiteral("wizard-lan-ticked"), d);
    // Tab leaves the list and goes round the step: Next, Refresh and
    // ExitAdding on the way, back to the list.
    d.Add([&d] {
        QWidget *list = LanList(d);
        const QList<QWidget *> round = TabRound();
        std::string seen;
        for (QWidget *w : round)
            seen += Named(w) + "; ";
        Check(Focus() == list, "Tab comes round to the LAN list; it went to: " + seen);
        const auto reached = [&round](const std::function<bool(QWidget *)> &is) {
            for (QWidget *w : round)
                if (is(w))
                    return true;
            return false;
        };
        Check(reached([&d](QWidget *w) { return w == Form(d).BtnContentAutofind_Next; }),
              "the LAN step's Next reached by Tab from the list; Tab went to: " + seen);
        for (const char *caption : {"Refresh", "ExitAdding"})
            Check(reached([caption](QWidget *w) { return Captioned(w, QLatin1String(caption)); }),
                  std::string("the LAN step's ") + caption + " reached by Tab from the list; Tab went to: " + seen);
    });
    TabTo(d, [&d] { return Form(d).BtnContentAutofind_Next; }, "the LAN step's Next");
    Press(d, Qt::Key_Space);
    d.AddWait([&d] { return ActivationField(d, "m_pPasswordLEdit") != nullptr && ActivationField(d, "m_pPasswordLEdit")->isVisible(); },
              "the activation step, by Space on Next");
    for (const char *name : {"m_pPasswordLEdit", "m_pPasswordVerLEdit"}) {
        TabTo(d, [&d, name] { return ActivationField(d, name); }, std::string("the activation's ") + name);
        TypeIn(d, QLatin1String(kActivationPassword));
    }
    TabTo(d, [&d] { return Form(d).BtnContentAutofind_Next; }, "Activate");
    Press(d, Qt::Key_Return);
    d.AddWait([&d] { return Form(d).stackedWidgetContentAutofind->currentIndex() == 2; },
              "the camera activated by Return on Activate");
    TabTo(d, [&d] { return Form(d).BtnContentAutofind_Next; }, "the LAN step 3's Next");
    Press(d, Qt::Key_Space);
    d.AddWait([&d] { return Form(d).stackedWidgetContentAutofind->currentIndex() == 3; }, "LAN step 4");
    const std::pair<std::function<QWidget *(Ui_DeviceWizzardClass &)>, const char *> fields[] = {
        {[](Ui_DeviceWizzardClass &ui) { return ui.lineEditContentAutofindStep4_Nickname; }, "New Camera"},
        {[](Ui_DeviceWizzardClass &ui) { return ui.lineEditContentAutofindStep4_username; }, "admin"},
        {[](Ui_DeviceWizzardClass &ui) { return ui.lineEditContentAutofindStep4_password; }, kActivationPassword}};
    for (const auto &f : fields) {
        TabTo(d, [&d, f] { return f.first(Form(d)); }, "the LAN step 4's " + std::string(f.second) + " field");
        TypeIn(d, QLatin1String(f.second));
    }
    TabTo(d, [&d] { return Form(d).BtnContentAutofind_Next; }, "the LAN step 4's Next");
    Press(d, Qt::Key_Space);
    d.AddWait([&d] { return Form(d).stackedWidgetContentAutofindStep4->currentIndex() == 1; },
              "the camera added from the LAN");
    PutAwayTheResult(d, "the LAN step's result");
    // Left by Escape, with ExitAdding's question.
    Press(d, Qt::Key_Escape);
    AnswerYesByReturn(d, "whether to exit adding, by Escape in the LAN way");
    d.AddWait([&d] { return Form(d).StackedWidgetMain->currentIndex() == 0; },
              "the wizard's home after Escape in the LAN way");
}

void ThroughTheCloud(CDriver &d)
{
    TabToCaption(d, QStringLiteral("ZaradaZ2I"));
    Press(d, Qt::Key_Space);
    d.AddWait([&d] { return Form(d).m_pBtnNLLogin->isVisible() && QApplication::activeModalWidget() == nullptr; },
              "the cloud way's log-in page, by Space on its tile");
    TabTo(d, [&d] { return Form(d).m_pBtnNLLogin; }, "the cloud way's log-in button");
    Press(d, Qt::Key_Space);
    AwaitModal(d, "the cloud account dialog");
    d.Add([] {
        QWidget *dialog = QApplication::activeModalWidget();
        const QList<QLineEdit *> fields =
            dialog != nullptr ? dialog->findChildren<QLineEdit *>() : QList<QLineEdit *>();
        Check(fields.size() == 2, "the cloud account dialog's two fields");
        if (fields.size() != 2)
            return;
        if (TabUntil([&fields](QWidget *w) { return w == fields[0]; }, "the cloud account field"))
            Type(QLatin1String(kCloudAccount));
        if (TabUntil([&fields](QWidget *w) { return w == fields[1]; }, "the cloud password field"))
            Type(QLatin1String(kCloudPassword));
    });
    Press(d, Qt::Key_Return);
    d.AddWait([&d] { return Form(d).BtnContentNorvlkNextBreakOrDone->isEnabled(); },
              "the cloud account logged in by Return in its dialog");
    AwaitNoModal(d, "the wait for the cloud's devices");
    TabTo(d, [&d] { return Form(d).BtnContentNorvlkNextBreakOrDone; }, "the cloud way's Next");
    Press(d, Qt::Key_Space);
    d.AddWait([&d] { return Form(d).stackedWidgetContentNorvlink->currentIndex() == 1; }, "the cloud way's step 2");
    TabTo(d, [&d] { return Form(d).m_pLineEditNLSN; }, "the cloud serial field");
    TypeIn(d, QStringLiteral("000000011"));
    TabTo(d, [&d] { return Form(d).m_pEditNLCode; }, "the verification code field");
    TypeIn(d, QStringLiteral("FGATE7"));
    Picture(QStringLiteral("wizard-cloud-serial"), d);
    TabTo(d, [&d] { return Form(d).BtnContentNorvlkStep2_AddandContinue; }, "the cloud way's Add and Continue");
    Press(d, Qt::Key_Space);
    d.AddWait(
        [] {
            auto *popup =
                qobject_cast<DeviceWizzard::CDeviceWizzardInformationDlg *>(QApplication::activeModalWidget());
            return popup != nullptr && popup->GetText() == "Add Succeed.";
        },
        "the gate camera added by its serial");
    PutAwayTheResult(d, "the cloud way's result");
    LeaveTheWayByExitAdding(d, "through the cloud");
}

void TheWizard(CDriver &d)
{
    MainMenuEntry<Talvix::CHelpMenu>(d, QStringLiteral("DeviceWizzard"));
    d.AddWait([&d] { return Wizzard(d) != nullptr && Wizzard(d)->isVisible(); }, "the device wizard from the menu");
    Picture(QStringLiteral("wizard-home"), d);
    ByAddress(d);
    FromTheLan(d);
    ThroughTheCloud(d);
    TabTo(d, [&d] { return Form(d).ExitWizzardBtn; }, "Exit Wizzard");
    Press(d, Qt::Key_Return);
    AnswerYesByReturn(d, "whether to exit the wizard");
    d.AddWait([&d] { return !Wizzard(d)->isVisible(); }, "the wizard closed by Return on Exit Wizzard");
}

int Saves()
{
    int count = 0;
    for (const ViewBroker::CInformationMgr::Record &record : ViewBroker::CInformationMgr::GetRecords())
        count += record.strText.startsWith(QLatin1String("Save successful.")) ? 1 : 0;
    return count;
}

// Save by that key on it; the notice tells it saved.
void SaveBy(CDriver &d, int key, const std::string &how)
{
    auto before = std::make_shared<int>(0);
    TabTo(d, [&d] { return d.Window()->GetOptionsWidget()->GetForm().m_pSaveBtn; }, "the options' Save");
    d.AddOpening([before, key] {
        *before = Saves();
        Key(key);
    });
    d.AddWait([before] { return Saves() > *before; }, "the options saved by " + how + " on Save");
}

// Every enabled control of the options' sections that Tab reaches, once
// round from Save back to it, changed by its own keys. The first round
// leaves the boxes (a box enables or disables the controls after it); the
// second changes them and what they enabled, and a second icon of each
// icon list (the next one, by the arrow). What does not change is named.
void ChangeTheOptions(CDriver &d, bool boxes, const std::shared_ptr<QSet<QWidget *>> &changed)
{
    d.Add([&d, boxes, changed] {
        CSystemOptionWidget *options = d.Window()->GetOptionsWidget();
        QWidget *save = options->GetForm().m_pSaveBtn;
        const QWidget *sections = options->GetSectionView();
        // From wherever the focus is (Default, before Save) once round to
        // Save again.
        bool pastSave = Focus() == save;
        for (int i = 0; i < 300; ++i) {
            Key(Qt::Key_Tab);
            QWidget *w = Focus();
            if (w == nullptr || (w == save && pastSave))
                break;
            pastSave = pastSave || w == save;
            if (!Talvix::test::HeldBy(sections, w))
                continue;
            auto *box = qobject_cast<QCheckBox *>(w);
            const bool again = boxes && qobject_cast<QAbstractItemView *>(w) != nullptr;
            if ((changed->contains(w) && !again) || (box != nullptr && !boxes))
                continue;
            // What the control shows of its value: its state, its text, the
            // list's rows; else its picture.
            auto *combo = qobject_cast<QComboBox *>(w);
            auto *list = qobject_cast<QAbstractItemView *>(w);
            const auto value = [w, box, combo]() -> QVariant {
                if (box != nullptr)
                    return box->isChecked();
                if (combo != nullptr)
                    return combo->currentText();
                if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
                    return spin->text();
                if (auto *field = qobject_cast<QLineEdit *>(w))
                    return field->text();
                const QImage picture = w->grab().toImage();
                return QByteArray(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
            };
            const QVariant before = value();
            std::unique_ptr<QSignalSpy> rows;
            if (list != nullptr && list->model() != nullptr)
                rows = std::make_unique<QSignalSpy>(list->model(), &QAbstractItemModel::dataChanged);
            if (box != nullptr) {
                Key(Qt::Key_Space);
            } else if (combo != nullptr && combo->isEditable()) {
                const QString folder = QDir::home().filePath(QStringLiteral("keys-") + w->objectName());
                QDir().mkpath(folder);
                Key(Qt::Key_A, Qt::ControlModifier);
                Type(folder);
            } else if (combo != nullptr) {
                Key(combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
            } else if (qobject_cast<QAbstractSpinBox *>(w) != nullptr) {
                Key(Qt::Key_Up);
            } else if (qobject_cast<QLineEdit *>(w) != nullptr) {
                Key(Qt::Key_A, Qt::ControlModifier);
                Type(QString::number(FreePort()));
            } else if (qobject_cast<QAbstractItemView *>(w) != nullptr) {
                if (again) {
                    const QModelIndex was = list->currentIndex();
                    Key(Qt::Key_Right);
                    if (list->currentIndex() == was)
                        Key(Qt::Key_Down);
                }
                Key(Qt::Key_Space);
            } else {
                // A choice among segments: the arrows.
                Key(Qt::Key_Right);
                if (value() == before)
                    Key(Qt::Key_Left);
            }
            // A completer's list over a typed path goes.
            if (QApplication::activePopupWidget() != nullptr)
                Key(Qt::Key_Escape);
            const bool moved = rows != nullptr ? !rows->isEmpty() : value() != before;
            Check(moved, "the keys change the option " + Named(w));
            changed->insert(w);
        }
        Check(Focus() == save, "Tab goes round the options back to Save, at " + Named(Focus()));
    });
}

void TheOptions(CDriver &d)
{
    TabTo(d, [&d] { return d.Window()->findChild<QWidget *>(QStringLiteral("m_DeviceMgrBtn")); },
          "the management page's button");
    Press(d, Qt::Key_Space);
    d.AddWait([&d] { return d.Window()->GetManagementPage() != nullptr && d.Window()->GetManagementPage()->isVisible(); },
              "the management page by Space on its button");
    TabTo(d, [&d] { return d.Window()->GetManagementPage()->GetForm().m_SystemMgrWidgetBtn; },
          "the system options' button");
    Press(d, Qt::Key_Space);
    d.AddWait([&d] { return d.Window()->GetOptionsWidget() != nullptr && d.Window()->GetOptionsWidget()->isVisible(); },
              "the system options by Space on their button");
    // What the options hold before: their defaults, stored by Default (a
    // first start stores no settings it did not change).
    TabTo(d, [&d] { return d.Window()->GetOptionsWidget()->GetForm().m_pDefaultBtn; }, "the options' Default");
    Press(d, Qt::Key_Space);
    AnswerYesByReturn(d, "whether to recover the default settings");
    d.AddWait([] { return Rows(g_folder + QStringLiteral("System"), "SELECT count(*) FROM System") == 1; },
              "the defaults stored by Space on Default");
    d.Add([] {
        g_settingsBefore = Settings();
    });
    auto changed = std::make_shared<QSet<QWidget *>>();
    ChangeTheOptions(d, false, changed);
    Picture(QStringLiteral("options-changed"), d);
    SaveBy(d, Qt::Key_Return, "Return");
    // The toolbar's rows as that save stored them (Default stores none).
    d.Add([] { g_toolbarBefore = ToolbarRows(); });
    ChangeTheOptions(d, true, changed);
    SaveBy(d, Qt::Key_Space, "Space");
}

// In the open dialog: every button it shows reached by one round of Tab,
// the one named among them.
void EveryButtonByTab(CDriver &d, const char *className, const std::function<QWidget *(QWidget *)> &named,
                      const std::string &what)
{
    AwaitWindow(d, className);
    d.Add([named, what] {
        QWidget *dialog = QApplication::activeWindow();
        if (dialog == nullptr)
            return;
        const QList<QWidget *> round = TabRound();
        std::string seen;
        for (QWidget *w : round)
            seen += Named(w) + "; ";
        QWidget *wanted = named(dialog);
        Check(wanted != nullptr && (round.contains(wanted) || Focus() == wanted),
              what + "'s " + Named(wanted) + " reached by Tab; Tab went to: " + seen);
        // Every button a click works (as the census counts them).
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->isEnabled() && !Talvix::test::ReactsToAClick(button).empty() &&
                !round.contains(button) && Focus() != button)
                Check(false, what + "'s " + Named(button) + " reached by Tab; Tab went to: " + seen);
    });
}

QWidget *Confirm(QWidget *dialog)
{
    auto *bottom = qobject_cast<Widgetry::CBaseDialogWithBottom *>(dialog);
    return bottom != nullptr ? bottom->GetConfirmBtn() : nullptr;
}

void TheTools(CDriver &d)
{
    MainMenuEntry<Talvix::CToolMenu>(d, QStringLiteral("Broadcast"));
    EveryButtonByTab(d, "CBroadcastDlg", Confirm, "Broadcast");
    Press(d, Qt::Key_Escape);
    AwaitNoModal(d, "Broadcast left by Escape");
    MainMenuEntry<Talvix::CToolMenu>(d, QStringLiteral("Batch SyncTime"));
    EveryButtonByTab(d, "CDeviceCheckTimeDialog", Confirm, "Batch SyncTime");
    Press(d, Qt::Key_Escape);
    AwaitNoModal(d, "Batch SyncTime left by Escape");
    MainMenuEntry<Talvix::CToolMenu>(d, QStringLiteral("I/O Control"));
    EveryButtonByTab(d, "CAlarmIOControlDialog", Confirm, "I/O Control");
    TabTo(d, [] { return Confirm(QApplication::activeWindow()); }, "I/O Control's Close");
    Press(d, Qt::Key_Space);
    d.AddWait([] { return Shown("CAlarmIOControlDialog") == nullptr; }, "I/O Control closed by Space on Close");
    AwaitNoModal(d, "I/O Control closed");
}

void Quit(CDriver &d)
{
    TabTo(d, [&d] { return d.Window()->findChild<QWidget *>(QStringLiteral("m_pMainDialogCloseBtn")); },
          "the main window's close button");
    Press(d, Qt::Key_Space);
    AwaitWindow(d, "talvix::CQuitDialog");
    TabTo(d, [] { return Confirm(QApplication::activeWindow()); }, "the quit dialog's confirmation");
    Press(d, Qt::Key_Return);
}

} // namespace

void KeysRun(CDriver &d, const QString &folder)
{
    g_folder = folder;
    g_mainWindow = d.Window();
    MarkStartedUp();
    d.SetInterval(20);
    d.StopAtFirstFailure();
    // The keyboard goes to the main window as the window manager gives it
    // to a window that maps (the test's X server has no window manager).
    d.Add([&d] {
        if (QGuiApplication::focusWindow() == nullptr)
            d.Window()->activateWindow();
    });
    d.AddWait([&d] { return QGuiApplication::focusWindow() == d.Window()->windowHandle(); },
              "the main window with the keyboard");
    TheWizard(d);
    TheOptions(d);
    TheTools(d);
    Quit(d);
}

void CheckKeysResults(const QString &folder)
{
    g_folder = folder;
    const QString device = folder + QStringLiteral("Device");
    const QString entity = folder + QStringLiteral("Entity");
    Check(Rows(device, "SELECT count(*) FROM Device WHERE Address = '192.0.2.20'") == 1,
          "\"Device\" holds the recorder added by address");
    Check(Rows(device, "SELECT count(*) FROM Device WHERE Address = '192.0.2.30'") == 1,
          "\"Device\" holds the camera activated and added from the LAN");
    Check(Rows(device, "SELECT count(*) FROM CloudDevice") >= 1, "\"Device\" holds the camera added through the cloud");
    for (const char *name : {"Main Recorder", "New Camera", "Front Gate"}) {
        const QStringList groups = Texts(entity, "SELECT Name FROM Grouping");
        Check(groups.contains(QLatin1String(name)), std::string("\"Entity\" holds the group ") + name + ": " +
                                                        groups.join(QStringLiteral(", ")).toStdString());
    }
    const std::map<QString, QString> after = Settings();
    std::string same;
    for (const auto &setting : g_settingsBefore)
        if (after.count(setting.first) == 0 || after.at(setting.first) == setting.second)
            same += setting.first.toStdString() + " " + setting.second.toStdString() + "; ";
    Check(!g_settingsBefore.empty() && same.empty(), "every setting of \"System\" changed by the keys; the same: " + same);
    Check(!g_toolbarBefore.isEmpty() && ToolbarRows() != g_toolbarBefore,
          "a \"Toolbar\" row changed by the keys: " + ToolbarRows().join(QStringLiteral(" ")).toStdString());
}

} // namespace Driver
