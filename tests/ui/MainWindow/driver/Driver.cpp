/*
 * Drives the main window through a list of steps run from timers, and gathers what fails in one
 * shared list instead of stopping at once. A step acts or waits for a condition, and each one
 * schedules the next. WhenModal and WhenPopup are called before the action that opens the window,
 * because that action may not return until the window closes. Screenshot checks a window before it
 * pictures it, and the database readers let steps compare stored rows.
 */
#include "Driver.h"

#include <algorithm>
#include <iostream>

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include "CfgTopWidget.h"
#include "ClicksByKeys.h"
#include "ControlsInReach.h"
#include "FocusSeen.h"
#include "MainWindow.h"
#include "OnScreen.h"
#include "QuitDialog.h"
#include "Readability.h"
#include "ScreenGeometry.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/InformationMgr.h"
#include "widgetry/PushButton.h"

namespace Driver {

namespace {
// Empty means that no pictures are saved.
QString g_screenshots;
// Governs only the checks made in Screenshot; pictures are taken either way.
bool g_checked = true;
} // namespace

void SetWindowsChecked(bool checked)
{
    g_checked = checked;
}

// A static inside the function is built at first use, so a check can record a failure however
// early it runs. Callers get the list itself, not a copy.
std::vector<std::string> &Failures()
{
    static std::vector<std::string> failures;
    return failures;
}

// Records the failure and carries on, so one run can report several; the steps stop only if the
// driver was told to stop at a failure.
void Check(bool ok, const std::string &what)
{
    if (!ok) {
        Failures().push_back(what);
        std::cerr << "driver check failed: " << what << std::endl;
    }
}

void SetScreenshotFolder(const QString &folder)
{
    g_screenshots = folder;
    if (!folder.isEmpty())
        QDir().mkpath(folder);
}

namespace {

bool IsTransient(const QWidget *top)
{
    return top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip;
}

// Where the window must lie: the available area of its screen, as the
// program sees the screens (the tests' screens where a run changes them);
// tool tips and popups may cover a panel. Empty without screens.
QRect AreaOf(const QWidget *top)
{
    // Asked first, because without screens there is no number to look up; callers take the null
    // rectangle as a sign to skip their check.
    if (Talvix::GetScreenGeometries().isEmpty())
        return QRect();
    const int screen = Talvix::GetScreenNumber(top->frameGeometry());
    return IsTransient(top) ? Talvix::GetScreenGeometry(screen) : Talvix::GetAvailableScreenGeometry(screen);
}

} // namespace

// A child widget may be passed: the window that holds it is what gets measured. The helper
// describes what lies outside, so an empty text means a pass.
void CheckOnItsScreen(const QString &name, QWidget *window)
{
    QWidget *top = window->window();
    const QRect area = AreaOf(top);
    if (area.isNull())
        return;
    const std::string off = Talvix::test::OffTheArea(top, area);
    Check(off.empty(), name.toStdString() + ": " + top->metaObject()->className() + " past the screen's edge: " + off);
}

void CheckControlsInReach(const QString &name, QWidget *window)
{
    QWidget *top = window->window();
    const QRect area = AreaOf(top);
    if (area.isNull())
        return;
    // The options' side list marks the section most in view as the view
    // moves: it is left marking the one it marked.
    std::vector<std::pair<QPointer<Talvix::CCfgRightTopWidget>, int>> marks;
    // The lists are held by QPointer, since one may be destroyed while the controls are brought
    // into view; the row kept beside each is the one to go back to.
    for (Talvix::CCfgRightTopWidget *list : top->findChildren<Talvix::CCfgRightTopWidget *>())
        marks.emplace_back(list, list->GetCurrentRow());
    const std::string off = Talvix::test::ControlsOutOfReach(top, area);
    // Only a list whose row has moved is set back, so an untouched one gets no needless update.
    for (const auto &mark : marks)
        if (!mark.first.isNull() && mark.first->GetCurrentRow() != mark.second)
            mark.first->OnUpdate(mark.second);
    Check(off.empty(), name.toStdString() + ": " + top->metaObject()->className() +
                           ": controls the wheel and Tab do not bring whole into view: " + off);
}

// Walks the focus through the window with Tab and reports what goes wrong on the way. Popups, tool
// tips and windows under a modal one are left out.
void CheckTheTabs(const QString &name, QWidget *window)
{
    QWidget *top = window->window();
    const QRect area = AreaOf(top);
    // A window under a modal one takes no keys: the modal one is walked.
    QWidget *modal = QApplication::activeModalWidget();
    if (area.isNull() || IsTransient(top) || (modal != nullptr && modal != top))
        return;
    // The page of a window with pages; a window's whole but its title strip
    // otherwise.
    QWidget *page = top;
    // findChild also looks into dialogs that are children of this window; comparing the window
    // keeps their pages from being taken for its own.
    if (auto *pages = top->findChild<QStackedWidget *>(QStringLiteral("stackedWidget")))
        if (pages->currentWidget() != nullptr && pages->window() == top)
            page = pages->currentWidget();
    std::vector<std::pair<QPointer<Talvix::CCfgRightTopWidget>, int>> marks;
    // The walk scrolls the view as the reach check does, so the marked rows are kept here as well.
    for (Talvix::CCfgRightTopWidget *list : top->findChildren<Talvix::CCfgRightTopWidget *>())
        marks.emplace_back(list, list->GetCurrentRow());
    // The title strip: the window's, or a toolkit dialog's title bar, whose
    // close cross comes after the page's own controls.
    const QWidget *strip = top->findChild<QWidget *>(QStringLiteral("m_pTitleWidget"));
    // Looks at direct children only, so the title bar of a dialog nested below is not mistaken for
    // this window's.
    if (strip == nullptr)
        strip = top->findChild<QWidget *>(QStringLiteral("BaseDialogTitleBar"), Qt::FindDirectChildrenOnly);
    // The click check takes the finished walk as input, and the rows are set back only after both,
    // since either may move the view.
    const Talvix::test::TabWalk walk = Talvix::test::WalkTheTabs(top, area, page, strip);
    const std::string clicks = Talvix::test::ClicksOffTheKeys(top, walk, strip);
    for (const auto &mark : marks)
        if (!mark.first.isNull() && mark.first->GetCurrentRow() != mark.second)
            mark.first->OnUpdate(mark.second);
    const std::string what = name.toStdString() + ": " + top->metaObject()->className() + ": ";
    // Each finding is checked apart, so one walk can record up to five failures with their own
    // text; an empty text passes.
    Check(walk.trap.empty(), what + "a Tab trap: " + walk.trap);
    Check(clicks.empty(), what + "what a click works that the keys do not: " + clicks);
    Check(walk.unseen.empty(), what + "Tab stops that do not show the focus: " + walk.unseen);
    Check(walk.outOfView.empty(), what + "Tab stops out of view: " + walk.outOfView);
    Check(walk.order.empty(), what + "Tab through the page " + page->objectName().toStdString() + ": " + walk.order);
}

void Screenshot(const QString &name, QWidget *window)
{
    // Each window the tour pictures is read as its operator reads it, with
    // the tour's real data in it: texts and buttons that stand out, nothing
    // cut, and the window with its close button on its screen.
    if (window != nullptr && g_checked) {
        // Lets pending layout and paint work finish before the window is read, but holds back user
        // input, which could change it in between.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        Talvix::test::CReadabilityCheck check;
        const std::string findings = Talvix::test::Describe(check.Check(window->window(), name));
        Check(findings.empty(), "readability of " + name.toStdString() + ":\n" + findings);
        CheckOnItsScreen(name, window);
        CheckControlsInReach(name, window);
        // The focus is followed on the smallest screen, where the most is
        // out of view.
        if (Talvix::GetScreenGeometry(0).width() <= 800)
            CheckTheTabs(name, window);
    }
    SavePicture(name, window);
}

// Under xcb the whole screen is grabbed, so the picture holds whatever else is shown there. On
// other platforms, or when that grab gives nothing, the window paints itself; with no window
// either, the picture stays null, saving it fails and the check records that.
void SavePicture(const QString &name, QWidget *window)
{
    if (g_screenshots.isEmpty())
        return;
    // What was just typed or changed is painted first; the grab goes over
    // the same connection to the X server, after the paint.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QPixmap picture;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        picture = QGuiApplication::primaryScreen()->grabWindow(0);
    if (picture.isNull() && window != nullptr)
        picture = window->grab();
    Check(picture.save(QDir(g_screenshots).filePath(name + QStringLiteral(".png")), "PNG"),
          "screenshot " + name.toStdString());
}

// Looks for the modal window every 20 ms and gives up with a failure when the tries run out: with
// tries at 2 it looks after about 20, 40 and 60 ms. The timers also fire inside a dialog's own
// event loop, so the action can work a dialog that blocks its opener.
void WhenModal(const char *className, std::function<void(QWidget *)> action, int tries)
{
    // Copied, because the timers run after this function has returned and the caller's text may be
    // gone by then.
    const std::string wanted = className;
    QTimer::singleShot(20, [wanted, action, tries] {
        QWidget *window = QApplication::activeModalWidget();
        if (window != nullptr && window->isVisible() && window->inherits(wanted.c_str())) {
            // Gives the dialog 300 ms to settle before the action. If it is destroyed in that
            // time, the pointer is null and the action is left out.
            QTimer::singleShot(300, [action, window = QPointer<QWidget>(window)] {
                if (!window.isNull())
                    action(window.data());
            });
        } else if (tries > 0) {
            WhenModal(wanted.c_str(), action, tries - 1);
        } else {
            Check(false, "no modal " + wanted);
        }
    });
}

void WhenPopup(std::function<void(QMenu *)> action, int tries)
{
    QTimer::singleShot(20, [action, tries] {
        // Another kind of popup, such as a combo box's list, fails the cast and counts as no menu
        // yet, so the search goes on.
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            QTimer::singleShot(200, [action, menu = QPointer<QMenu>(menu)] {
                if (!menu.isNull())
                    action(menu.data());
            });
        } else if (tries > 0) {
            WhenPopup(action, tries - 1);
        } else {
            Check(false, "no popup menu");
        }
    });
}

// Gives the number in the first column of the first row, so the query is expected to be a count or
// the like. The result is -1 when the query fails or yields no row; only a thrown database error
// is recorded as a failed check as well.
int Rows(const QString &file, const char *sql)
{
    try {
        TableStore::CSQRuda3Conn reader;
        reader.Open(file.toStdString(), false, std::string());
        TableStore::CSQRuda3Recordset rs;
        if (!reader.Execute(sql, rs) || rs.IsEOF())
            return -1;
        return rs.GetInt(0);
    } catch (const TableStore::CSQlite3Error &error) {
        Check(false, file.toStdString() + ": " + error.GetErrorMessage());
        return -1;
    }
}

// Collects the first column of each row in the query's order. If reading throws midway, the texts
// read so far are still returned and the failure is recorded.
QStringList Texts(const QString &file, const char *sql)
{
    QStringList texts;
    try {
        TableStore::CSQRuda3Conn reader;
        reader.Open(file.toStdString(), false, std::string());
        TableStore::CSQRuda3Recordset rs;
        if (reader.Execute(sql, rs))
            for (; !rs.IsEOF(); rs.Next())
                texts << QString::fromStdString(rs.GetString(0));
    } catch (const TableStore::CSQlite3Error &error) {
        Check(false, file.toStdString() + ": " + error.GetErrorMessage());
    }
    return texts;
}

// The whole text must match, including an ampersand that marks a mnemonic. A missing entry or a
// null menu is recorded as a failure and gives null, so callers must test the result.
QAction *Entry(QMenu *menu, const QString &text)
{
    if (menu != nullptr)
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
    Check(false, "no menu entry " + text.toStdString());
    return nullptr;
}

// Needs no check of its own, since Entry has already recorded a missing entry.
void Trigger(QMenu *menu, const QString &text)
{
    if (QAction *action = Entry(menu, text))
        action->trigger();
}

bool Noticed(const QString &text)
{
    for (const ViewBroker::CInformationMgr::Record &record : ViewBroker::CInformationMgr::GetRecords())
        if (record.strText == text)
            return true;
    return false;
}

// Schedules one step and returns at once; running past the last index ends the chain. Nothing more
// is scheduled once the window has gone.
void CDriver::Run(size_t index)
{
    if (index >= m_steps.size())
        return;
    QTimer::singleShot(m_intervalMs, [this, index] {
        if (m_window.isNull())
            return;
        if (m_bStopAtFailure && !Failures().empty()) {
            std::cerr << "driver: the steps stop at their first failure" << std::endl;
            QCoreApplication::exit(1);
            return;
        }
        const Step &step = m_steps[index];
        // An opening step may sit in a dialog's event loop until that dialog closes, so the next
        // step is scheduled first and can run meanwhile. Run only starts a timer, so this action
        // still begins before it. An ordinary action finishes before the next interval starts.
        if (step.action && step.opening) {
            Run(index + 1);
            step.action();
        } else if (step.action) {
            step.action();
            Run(index + 1);
        } else {
            Wait(index, step.limitMs);
        }
    });
}

// Polls the step's condition without blocking the event loop. With an interval of 250 and a limit
// of 300, it polls every 100 ms, with 300, 200, 100 and 0 left, and then records the failure. The
// condition is tested before the time, so a limit of 0 still gets one look.
void CDriver::Wait(size_t index, int leftMs)
{
    if (m_window.isNull())
        return;
    const Step &step = m_steps[index];
    if (step.until()) {
        Run(index + 1);
        return;
    }
    if (leftMs <= 0) {
        Check(false, "waited in vain for " + step.what);
        // A wait in vain does not break the chain; Run itself decides whether a recorded failure
        // stops the steps.
        Run(index + 1);
        return;
    }
    const int pollMs = std::min(m_intervalMs, 100);
    QTimer::singleShot(pollMs, [this, index, leftMs, pollMs] { Wait(index, leftMs - pollMs); });
}

QStackedWidget *CDriver::Stack() const
{
    return Child<QStackedWidget>(m_window.data(), "stackedWidget");
}

void CDriver::Click(const char *button)
{
    if (auto *tool = Child<QToolButton>(m_window.data(), button))
        tool->click();
}

QMenu *CDriver::MainMenu() const
{
    auto *button = Child<QToolButton>(m_window.data(), "m_MenuBtn");
    // Null both without the button and for a button that has no menu, so callers test the result.
    return button != nullptr ? button->menu() : nullptr;
}

void CDriver::OpenAuxiliaryScreen()
{
    QMenu *menu = MainMenu();
    Check(menu != nullptr && menu->actions().size() == 7 && menu->actions().last()->text() == "Auxiliary Screen",
          "the main menu holds the five menus and Auxiliary Screen");
    // A menu that fails the check above is still used as long as it has an entry, so the steps
    // after this one get their chance.
    if (menu != nullptr && !menu->actions().isEmpty())
        menu->actions().last()->trigger();
}

void CDriver::QuitByTheDialog()
{
    // Set up before the click, which may return only when the dialog is closed again. The picture
    // comes before the confirmation, since that ends the dialog.
    WhenModal<talvix::CQuitDialog>([](talvix::CQuitDialog *dialog) {
        Screenshot(QStringLiteral("quit-dialog"), dialog);
        dialog->GetConfirmBtn()->click();
    });
    Click("m_pMainDialogCloseBtn");
}

} // namespace Driver
