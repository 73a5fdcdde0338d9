/*
 * Points the process at a temporary program folder, loads the configuration, language and settings
 * from it, and resets them afterwards, so SetUp and TearDown must stay paired even when a test
 * calls them itself. In between, helpers read and change the same database file through
 * connections of their own, and RunModal passes its steps to RunSteps, which chains them through
 * timers in the dialog's event loop. TakeShown reads back what the windows showed, to be compared
 * with texts built by Tip, Notice and Event. Secret gathers texts that TearDown looks for in the
 * captured log.
 */
#include "EventBound.h"
#include "LoginFixture.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest/QTest>

#include "BaseDBConn.h"
#include "ClientPasswordStore.h"
#include "ClientPropertyMgr.h"
#include "MainWindowManager.h"
#include "PasswordHash.h"
#include "SystemManager.h"
#include "WindowsLeft.h"
#include "callrecorder/CallRecorder.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/InformationMgr.h"
#include "widgetry/TargetPath.h"
#include "widgetry/UiSingleton.h"
#include "zezoz/Singleton.h"

namespace Talvix {
namespace test {

namespace {
const int kTestIterations = 1000;

// Asked for anew on each call, because TearDown destroys the instance and a kept pointer would
// outlive it.
ViewBroker::CClientConfigManager *Config()
{
    return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
}

talvix::CSystemConfig *Settings()
{
    return Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig();
}
} // namespace

void LoginWindowTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(m_folder.Make({"System"}));
    // Must come before the loads below: Setup.xml is looked up through the target path.
    Widgetry::SetTargetPathForTest(QString::fromStdString(m_folder.Dir()));
    ASSERT_TRUE(CClientPasswordStore::SetHashIterations(kTestIterations));
    Config()->LoadConfigXml(Widgetry::GetTargetPathFile(QStringLiteral("Setup.xml")));
    CClientPropertyMgr::Instance()->LoadLanguage();
    // As at start-up, the settings are read before any window opens.
    Zezoz::CSingleton<talvix::CSystemManager>::Instance()->Load();
    CallRecorder::Clear();
    ViewBroker::CInformationMgr::ClearShownNotices();
    // Attached last, so the capture starts after the loading above.
    m_capture = Zezoz::CCaptureAppender::Attach();
}

void LoginWindowTest::TearDown()
{
    // m_secrets is not emptied in TearDown, so a test that calls TearDown and SetUp between passes
    // has later logs checked against the texts of earlier passes too.
    EXPECT_EQ(0, TakeApplicationCalls()) << "a quit asked for and left to the next test";
    // The notices and tool tips go as their timers would take them, and what
    // their leaving asks of the application runs now: a later test's loop
    // meets neither. Nothing else stays on the screen.
    talvix::test::CloseTransientWindows();
    EXPECT_EQ(talvix::test::WindowsLeft(), QStringList());
    // Whatever a test did, the log holds no password and no stored text.
    for (const auto &e : m_capture->Events())
        for (const std::string &secret : m_secrets)
            EXPECT_EQ(e.message.find(secret), std::string::npos) << "log line " << e.message << " holds a secret";
    m_capture->Detach();
    ViewBroker::CClientConfigManager::SetSaveHookForTest(nullptr);
    CMainWindowManager::Instance()->SetMainWindow(nullptr);
    Zezoz::CSingleton<talvix::CSystemManager>::DestroyInstanceForTest();
    Zezoz::CSingleton<talvix::CSystemDBConn>::DestroyInstanceForTest();
    CClientPropertyMgr::DestroyInstanceForTest();
    Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::DestroyInstanceForTest();
    CClientPasswordStore::SetHashIterations(PasswordHash::kDefaultIterations);
    ViewBroker::CInformationMgr::ClearShownNotices();
    CallRecorder::Clear();
    Widgetry::SetTargetPathForTest(QString());
    // The folder goes last, once the singletons loaded from it are destroyed and the target path
    // no longer names it.
    m_folder.Remove();
}

int LoginWindowTest::TakeApplicationCalls()
{
    struct Taker : QObject
    {
        int taken = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // A filter on the application object sees the events of every object, so other
            // receivers and event types are let through. Returning true swallows the queued call,
            // which is counted but does not run.
            if (watched != QCoreApplication::instance() || event->type() != QEvent::MetaCall)
                return false;
            ++taken;
            return true;
        }
    } taker;
    QCoreApplication::instance()->installEventFilter(&taker);
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    QCoreApplication::instance()->removeEventFilter(&taker);
    return taker.taken;
}

std::vector<PasswordRow> LoginWindowTest::Rows()
{
    // Opens a connection of its own, so it reads what has reached the database file and not what a
    // window holds in memory. An empty table gives an empty vector.
    TableStore::CSQRuda3Conn conn;
    conn.Open(m_folder.Dir() + "System", false, std::string());
    TableStore::CSQRuda3Recordset rs;
    conn.Execute("SELECT ID, Password, IsFirstLogin, AutoLogin FROM ClientPassword", rs);
    std::vector<PasswordRow> rows;
    for (; !rs.IsEOF(); rs.Next()) {
        rows.push_back(PasswordRow{rs.GetInt(0), rs.GetString(1), rs.GetInt(2), rs.GetInt(3)});
        Secret(rows.back().password);
    }
    return rows;
}

void LoginWindowTest::CreatePassword(const QString &password, bool autoLogin, int isFirstLogin)
{
    Secret(password.toStdString());
    CClientPasswordStore store;
    ASSERT_TRUE(store.CreatePassword(password, autoLogin));
    // There is no WHERE: the value is set on every row of the table.
    Execute("UPDATE ClientPassword SET IsFirstLogin = " + std::to_string(isFirstLogin));
    // Called for its side effect alone: Rows registers the stored text as a secret.
    Rows();
}

void LoginWindowTest::Execute(const std::string &sql)
{
    TableStore::CSQRuda3Conn conn;
    conn.Open(m_folder.Dir() + "System", true, std::string());
    conn.Execute(sql);
}

bool LoginWindowTest::StoredAutoLogin()
{
    return Settings()->GetAutoLoginFromDB();
}

void LoginWindowTest::SetStoredAutoLogin(bool enable)
{
    Settings()->SetEnableAutoLogin(enable);
    Settings()->Save();
    // Reads the value back, so a setting that did not reach the database fails here and not later
    // in the test.
    ASSERT_EQ(enable, StoredAutoLogin());
}

void LoginWindowTest::SetLanguage(int type)
{
    ASSERT_TRUE(Config()->SaveConfigXml(ViewBroker::CClientConfigManager::kKeyLanguage, QString::number(type), false));
    CClientPropertyMgr::Instance()->LoadLanguage();
    ASSERT_EQ(type, CClientPropertyMgr::Instance()->GetLanguageType());
}

void LoginWindowTest::Secret(const std::string &text)
{
    // An empty text is found in every string, so registering it would make every log line fail.
    if (text.empty())
        return;
    m_secrets.push_back(text);
    // The parts of a stored text too: salt and hash.
    const size_t last = text.rfind('$');
    // The difference counts the '$' itself, so tails of eight characters or more are kept:
    // "x$12345678" gives 10 - 1 = 9 and passes, while a tail of seven gives 8 and does not. A very
    // short tail could turn up in a log line by chance.
    if (last != std::string::npos && text.size() - last > 8)
        m_secrets.push_back(text.substr(last + 1));
}

std::vector<std::string> LoginWindowTest::TakeShown()
{
    std::vector<std::string> shown;
    for (const CallRecorder::Call &call : CallRecorder::Calls())
        if (call.operation == "CToolTip::ShowText" ||
            call.operation == "CInformationDlg::ShowInformationAtScreenRightBottom" ||
            call.operation == "CInformationMgr::ShowInfoAtRightBottomANDAddEvent")
            shown.push_back(CallRecorder::ToText(call));
    // Clears the whole recorder, calls of other operations included, so the next call returns just
    // what comes after this one.
    CallRecorder::Clear();
    return shown;
}

std::string LoginWindowTest::Tip(const QWidget *field, const QString &text)
{
    // Uses the field's place at the time of this call, so the window must stand where it stood
    // when the tip was shown.
    const QPoint at = field->mapToGlobal(QPoint(0, 0));
    return "Widgetry CToolTip::ShowText(" + CallRecorder::Quote(text.toStdString()) + ", " +
           CallRecorder::Args(at.x(), at.y()) + ")";
}

std::string LoginWindowTest::Notice(const QString &text, const QWidget *parent)
{
    return "Widgetry CInformationDlg::ShowInformationAtScreenRightBottom(" + CallRecorder::Quote(text.toStdString()) +
           ", " + CallRecorder::Quote(parent->objectName().toStdString()) + ", false, false, false)";
}

std::string LoginWindowTest::Event(const QString &text)
{
    return "ViewBroker CInformationMgr::ShowInfoAtRightBottomANDAddEvent(" + CallRecorder::Quote(text.toStdString()) +
           ")";
}

int LoginWindowTest::RunModal(QDialog &dialog, std::vector<std::function<void()>> steps)
{
    int result = 0;
    RunSteps([&] { result = dialog.exec(); }, std::move(steps), &dialog);
    return result;
}

void LoginWindowTest::RunSteps(const std::function<void()> &run, std::vector<std::function<void()>> steps,
                               QDialog *pDialog)
{
    // Steps still waiting when the run ends die with it.
    QObject guard;
    // The function calls itself through a weak pointer, as a shared one held in its own closure
    // would keep it alive for good. If the run is over, the lock fails and no further step starts.
    auto runFrom = std::make_shared<std::function<void(size_t)>>();
    *runFrom = [&guard, pDialog, steps, weak = std::weak_ptr<std::function<void(size_t)>>(runFrom)](size_t i) {
        // -1 differs from Accepted (1) and Rejected (0), so a test can tell a dialog left open
        // from one that ended itself. done() hides a dialog at once, so each pass of the loop
        // meets the next modal window further out.
        if (i == steps.size()) {
            // A test that left a dialog open must not hang.
            for (int n = 0; n < 10; ++n)
                if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    modal->done(-1);
            if (pDialog != nullptr && pDialog->isVisible())
                pDialog->done(-1);
            return;
        }
        // Each step finds the window on top active, as the operator would.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // The offscreen platform does not always hand a window shown
            // again the activation: the test does.
            QApplication::setActiveWindow(modal);
            EXPECT_TRUE(QTest::qWaitForWindowActive(modal, talvix::test::kEventBoundMs));
        }
        // Posted first: a step that runs a nested modal window needs the
        // next step inside it.
        QTimer::singleShot(0, &guard, [weak, i] {
            if (auto next = weak.lock())
                (*next)(i + 1);
        });
        steps[i]();
    };
    // The timer fires only once run() enters an event loop, so the first step already finds the
    // dialog running. Leaving this function destroys the guard and cancels what is still queued.
    QTimer::singleShot(0, &guard, [runFrom] { (*runFrom)(0); });
    run();
}

QImage LoginWindowTest::Picture(const QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

QImage LoginWindowTest::Picture(const char *resource)
{
    return QPixmap(QString::fromLatin1(resource)).toImage();
}

} // namespace test
} // namespace Talvix
