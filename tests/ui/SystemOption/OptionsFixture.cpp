/*
 * Builds a fresh world for each options test and takes it down again. SetUp fills a temporary
 * program folder, loads the configuration and settings singletons, then hooks the message boxes,
 * free space and time sync to members of the fixture. Tests drive the lazily built window through
 * Window(), and the helpers read back what was stored, told or shown. Singletons and hooks are
 * process-wide, so TearDown has to undo them before the next test.
 */
#include "OptionsFixture.h"

#include <fstream>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QHostAddress>
#include <QTcpServer>

#include "BaseDBConn.h"
#include "SyncTimeSeam.h"
#include "SystemManager.h"
#include "UpgradeServerConfigHelper.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SystemStatusMonitor.h"
#include "widgetry/TargetPath.h"
#include "widgetry/UiSingleton.h"
#include "winshim/SysInfo.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace Talvix {
namespace test {

int OptionsTest::s_syncStarts = 0;
int OptionsTest::s_syncStops = 0;

void OptionsTest::SetUp()
{
    // Passes on a fatal failure inside Make, which by itself would only leave Make and let SetUp
    // run on without a folder.
    ASSERT_NO_FATAL_FAILURE(m_folder.Make({"System"}));
    Widgetry::SetTargetPathForTest(QString::fromStdString(m_folder.Dir()));
    std::ofstream(m_folder.Dir() + "Setup.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ClientConfig Version=\"2.7.0.1\"></ClientConfig>\n";
    // The temporary stream above closes at the end of its statement, so the file is complete when
    // it is read here.
    Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->LoadConfigXml(
        QString::fromStdString(m_folder.Dir() + "Setup.xml"));
    // Names a holder for every taken port.
    const std::string script = m_folder.Dir() + "checkport.sh";
    std::ofstream(script) << "#!/bin/sh\necho holder\n";
    QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::ExeOwner);
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Start();
    Zezoz::CSingleton<talvix::CSystemManager>::Instance()->Load();
    // A port of the test's own: a parallel run on the shipped one would be
    // refused as taken.
    QTcpServer probe;
    // Port 0 lets the system pick a free port; the probe holds it until SetUp returns.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    Settings()->SetUpgradeServerPort(probe.serverPort());
    Settings()->Save();
    ViewBroker::CSystemStatusMonitor::CreateInstance();
    ViewBroker::CPublicClientController::CreateInstance();
    // Reads the member at each call, so a test can change m_freeBytes between saves.
    ViewBroker::CSystemStatusMonitor::SetFreeSpaceForTest([this](const QString &) { return m_freeBytes; });
    Widgetry::CWarningDlg::SetAnswerHookForTest([this](const Widgetry::CWarningDlg::Message &message) {
        m_messages.push_back(message);
        return m_answer;
    });
    // Statics outlive the fixture object and would carry counts over from the previous test.
    s_syncStarts = s_syncStops = 0;
    SyncTimeSeam::Connect([] { ++s_syncStarts; }, [] { ++s_syncStops; });
    CUpgradeServerConfigHelper::ResetWebSocketPortForTest();
    ViewBroker::CInformationMgr::ClearShownNotices();
    CallRecorder::Clear();
}

void OptionsTest::TearDown()
{
    CloseNotices();
    // Left to the fixture's destructor, the window would outlive the singletons deleted below.
    m_window.reset();
    SyncTimeSeam::Connect(nullptr, nullptr);
    // The hooks capture this and must not outlast the fixture.
    Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
    ViewBroker::CSystemStatusMonitor::SetFreeSpaceForTest(nullptr);
    ViewBroker::CSystemStatusMonitor::DeleteInstance();
    ViewBroker::CPublicClientController::DeleteInstance();
    winshim::testing::ResetSystemVersion();
    Zezoz::CSingleton<talvix::CSystemManager>::DestroyInstanceForTest();
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::DestroyInstanceForTest();
    Zezoz::CSingleton<talvix::CSystemDBConn>::DestroyInstanceForTest();
    Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::DestroyInstanceForTest();
    ViewBroker::CInformationMgr::ClearShownNotices();
    Widgetry::SetTargetPathForTest(QString());
    m_folder.Remove();
}

talvix::CSystemConfig *OptionsTest::Settings()
{
    return Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig();
}

talvix::CToolbarConfig *OptionsTest::Toolbar()
{
    return Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetToolbarConfig();
}

talvix::SystemConfigParam OptionsTest::Stored()
{
    // A separate object loaded afresh: a value set through Settings() but not saved does not show
    // here.
    talvix::CSystemConfig stored;
    stored.Load();
    return stored.GetSystemConfigParam();
}

CSystemOptionWidget &OptionsTest::Window()
{
    // Built on first use, also through Form() and Page(), so settings or a system version the
    // window should start with must be set before.
    if (!m_window)
        m_window.reset(new CSystemOptionWidget(nullptr));
    return *m_window;
}

std::vector<QString> OptionsTest::Notices()
{
    std::vector<QString> texts;
    for (const auto &record : ViewBroker::CInformationMgr::GetRecords())
        if (record.strKind == QLatin1String("ShowInfoAtRightBottomANDAddEvent"))
            texts.push_back(record.strText);
    return texts;
}

std::vector<QString> OptionsTest::NoticesOnScreen()
{
    std::vector<QString> texts;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *notice = qobject_cast<QLabel *>(w))
            if (notice->objectName() == QLatin1String("ViewBrokerNotice") && notice->isVisible())
                texts.push_back(notice->text());
    return texts;
}

void OptionsTest::CloseNotices()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ViewBrokerNotice"))
            w->close();
    // Runs deletions queued by deleteLater now, without an event loop, and only after the walk
    // over the widgets has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<std::string> OptionsTest::ToolTips()
{
    std::vector<std::string> tips;
    for (const CallRecorder::Call &call : CallRecorder::Calls("Widgetry"))
        if (call.operation == "CToolTip::ShowText")
            tips.push_back(call.arguments.substr(0, call.arguments.rfind("\", ") + 1));
    return tips;
}

} // namespace test
} // namespace Talvix
