/*
 * Gives the shell tests a controlled surrounding: a folder of their own as the target path, one
 * fake 1920 x 1080 screen, empty plugin lists, captured log events and warning dialogs that are
 * recorded and answered with m_answer. All of this is process-wide state, so TearDown undoes it
 * after each test, deleting the windows before the manager singletons. The layout helpers work on
 * ClientRestore.xml in that folder.
 */
#include "ShellFixture.h"

#include <fstream>
#include <sstream>

#include <QApplication>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "AppPluginList.h"
#include "ClientRestoreManager.h"
#include "MainWindowManager.h"
#include "ScreenGeometry.h"
#include "ViewStoregeManager.h"
#include "callrecorder/CallRecorder.h"
#include "widgetry/TargetPath.h"

namespace Talvix {
namespace test {

void ShellTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(m_folder.Make({"System"}));
    Widgetry::SetTargetPathForTest(QString::fromStdString(m_folder.Dir()));
    SetScreenGeometriesForTest({QRect(0, 0, 1920, 1080)});
    CallRecorder::Clear();
    Widgetry::CWarningDlg::SetAnswerHookForTest([this](const Widgetry::CWarningDlg::Message &message) {
        m_messages.push_back(message);
        return m_answer;
    });
    m_capture = Zezoz::CCaptureAppender::Attach();
    UsePlugins({});
    SetManagerPluginsForTest({});
}

void ShellTest::TearDown()
{
    // A window may delete others it owns without parenting them (a frame its
    // title): each is deleted only while still alive.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows.append(window);
    // A QPointer turns null when its widget is deleted, so a window that went with an earlier one
    // is skipped.
    for (const QPointer<QWidget> &window : windows)
        if (!window.isNull() && window->parent() == nullptr)
            delete window.data();
    CViewStoregeManager::DestroyInstanceForTest();
    CClientRestoreManager::DestroyInstanceForTest();
    CMainWindowManager::DestroyInstanceForTest();
    SetApplicationPluginsForTest({}, true);
    SetManagerPluginsForTest({}, true);
    Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
    // Googletest runs TearDown even after SetUp stopped at a folder that could not be made, and
    // then no appender was attached.
    if (m_capture)
        m_capture->Detach();
    SetScreenGeometriesForTest({});
    Widgetry::SetTargetPathForTest(QString());
    m_folder.Remove();
}

void ShellTest::UsePlugins(const std::vector<talvix::IClientAppPluginAPI *> &plugins)
{
    SetApplicationPluginsForTest(plugins);
}

std::vector<std::string> ShellTest::LinesAt(const std::string &level) const
{
    std::vector<std::string> lines;
    // The level must match exactly; the messages keep the order in which they were logged.
    for (const Zezoz::CCapturedLogEvent &event : m_capture->Events())
        if (event.level == level)
            lines.push_back(event.message);
    return lines;
}

std::string ShellTest::LayoutPath() const
{
    return m_folder.Dir() + "ClientRestore.xml";
}

std::string ShellTest::LayoutText() const
{
    // A file that does not exist gives an empty string.
    std::ifstream in(LayoutPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ShellTest::WriteLayout(const std::string &text) const
{
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the method returns.
    std::ofstream(LayoutPath(), std::ios::binary | std::ios::trunc) << text;
}

} // namespace test
} // namespace Talvix
