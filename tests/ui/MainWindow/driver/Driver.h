#pragma once
// What the driver's sessions share: the checks, the screen pictures, the
// waits for modal windows and the steps run one after the other on the
// program's own event loop.
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "EventBound.h"

class QStackedWidget;

namespace Talvix {
class CMainWindow;
}

namespace Driver {

// The failed checks so far, each also written to stderr at once.
std::vector<std::string> &Failures();
void Check(bool ok, const std::string &what);

// The folder the pictures go to; empty: none are taken.
void SetScreenshotFolder(const QString &folder);
// Whether Screenshot checks each window it pictures (by default it does); a
// run that checks other things leaves them to the tour.
void SetWindowsChecked(bool checked);
// A picture of the whole screen on a real X server; of the window itself
// where the platform keeps no screen (offscreen). The window is checked as
// its operator reads it, and on its screen (CheckOnItsScreen).
void Screenshot(const QString &name, QWidget *window);
// The picture alone, without the checks: of the whole screen on a real X
// server, of the window itself otherwise; nothing without a folder.
void SavePicture(const QString &name, QWidget *window);
// The window of the widget and its close button lie wholly on the screen
// the window is on (its available area; a popup's or tool tip's whole
// screen): a failure names the picture, the window's class and where it is.
void CheckOnItsScreen(const QString &name, QWidget *window);
// Every enabled control the window shows is brought whole into view, within
// its screen's available area, by the wheel or else by Tab
// (ControlsOutOfReach); the views, the focus and the options' side list are
// left as they were. A failure names the picture, the window and the
// controls.
void CheckControlsInReach(const QString &name, QWidget *window);
// Tab goes round the window with no trap: each stop shows the focus and
// lies whole in view, and the stops of the page the window shows (its whole
// where it has no pages) come one after the other in reading order
// (WalkTheTabs); whatever reacts to a click is a stop and answers Space
// (ClicksOffTheKeys). The views, the focus and the options' side list are
// left as they were.
void CheckTheTabs(const QString &name, QWidget *window);

template <class T> T *Child(QObject *parent, const char *name = nullptr)
{
    T *child = parent == nullptr ? nullptr
               : name != nullptr ? parent->findChild<T *>(QLatin1String(name))
                                 : parent->findChild<T *>();
    Check(child != nullptr, std::string("no child ") + (name != nullptr ? name : T::staticMetaObject.className()));
    return child;
}

// Runs action with the modal window once one of that class (by its meta
// object, so that classes without a meta object of their own are found
// as their base) shows, a little after it was painted.
void WhenModal(const char *className, std::function<void(QWidget *)> action, int tries = 500);
template <class T> void WhenModal(std::function<void(T *)> action)
{
    WhenModal(T::staticMetaObject.className(), [action](QWidget *window) { action(static_cast<T *>(window)); });
}
// Runs action with the open popup menu once one shows.
void WhenPopup(std::function<void(QMenu *)> action, int tries = 300);

// The first column of the first row of the query on the database file, as
// a number; -1 without a row. A database that cannot be read fails a check.
int Rows(const QString &file, const char *sql);
// The first column of every row of the query.
QStringList Texts(const QString &file, const char *sql);

// The entry of that text in the menu.
QAction *Entry(QMenu *menu, const QString &text);
void Trigger(QMenu *menu, const QString &text);
// Whether a notice of that text was shown.
bool Noticed(const QString &text);

// The steps run one after the other, each on a turn of the event loop of
// its own, a little apart so that each state is painted. A waiting step
// holds the next ones until its condition holds, or fails its check once
// its bound passes.
class CDriver
{
public:
    explicit CDriver(Talvix::CMainWindow *window) : m_window(window) {}

    // The steps follow each other after intervalMs (150 by default).
    void SetInterval(int intervalMs) { m_intervalMs = intervalMs; }
    // At the first failed check the steps stop and the program's event
    // loops end: steps that depend on each other go no further than what
    // failed.
    void StopAtFirstFailure() { m_bStopAtFailure = true; }

    void Add(std::function<void()> step) { m_steps.push_back({std::move(step), nullptr, std::string(), 0, false}); }
    // A step whose successor is set going before it acts: its key may open a
    // modal window or menu, whose loop runs until it closes, and the next
    // steps run inside that loop.
    void AddOpening(std::function<void()> step)
    {
        m_steps.push_back({std::move(step), nullptr, std::string(), 0, true});
    }
    void AddWait(std::function<bool()> until, const std::string &what, int limitMs = talvix::test::kEventBoundMs)
    {
        m_steps.push_back({nullptr, std::move(until), what, limitMs, false});
    }
    void Run(size_t index = 0);

    Talvix::CMainWindow *Window() const { return m_window.data(); }
    QStackedWidget *Stack() const;
    void Click(const char *button);
    void OpenAuxiliaryScreen();
    QMenu *MainMenu() const;
    // The main menu's submenu of that class.
    template <class Menu> Menu *MainMenu()
    {
        if (QMenu *menu = MainMenu())
            for (QAction *action : menu->actions())
                if (auto *found = qobject_cast<Menu *>(action->menu()))
                    return found;
        Check(false, std::string("no main menu ") + Menu::staticMetaObject.className());
        return nullptr;
    }
    void QuitByTheDialog();

private:
    struct Step
    {
        std::function<void()> action;
        std::function<bool()> until;
        std::string what;
        int limitMs;
        bool opening;
    };
    void Wait(size_t index, int leftMs);

    QPointer<Talvix::CMainWindow> m_window;
    std::vector<Step> m_steps;
    int m_intervalMs = 150;
    bool m_bStopAtFailure = false;
};

} // namespace Driver
