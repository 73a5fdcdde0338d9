// The local upgrade server's start-up with the real PatchService stand-in:
// the switch, the configuration file, the port dialog and its answers, the
// restart on a settings change, start failures and files that cannot hold
// the port, and the splash screen around the dialog.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "EventBound.h"
#include "InitUpgradeServerObject.h"
#include "PatchService.h"
#include "PatchServiceTest.h"
#include "ProgramFolder.h"
#include "SystemConfig.h"
#include "BaseDBConn.h"
#include "SystemManager.h"
#include "UpgradeServerConfigHelper.h"
#include "UpgradeServerPortConfigureDialog.h"
#include "WithoutFileRights.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ProgramPlace.h"
#include "widgetry/PushButton.h"
#include "widgetry/TargetPath.h"
#include "widgetry/TextBrowser.h"
#include "widgetry/ValidateLineEdit.h"
#include "zezoz/LogCapture.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace {

using Texts = std::vector<std::string>;

// The checkport.sh that SetUp writes prints this name, and the dialog tests expect it back as %2
// in the message, so the result does not depend on which real process holds the port.
const char kHolder[] = "holder-prog";

// Listening on port 0 lets the system pick an unused port. The local server closes when the
// function returns, so the caller can bind the number itself. A port that another socket holds
// during the call is not handed out, which is why tests that need distinct ports call this while
// the others are still bound.
quint16 FreePort()
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    return server.serverPort();
}

// Makes a real TCP connection over loopback and blocks for up to kEventBoundMs. True means only
// that something is listening on the port, so tests pair it with
// PatchServiceTest::ListeningPort().
bool Answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(talvix::test::kEventBoundMs);
}

// Runs pWork on the port dialog once it is on screen.
void OnPortDialog(const std::function<void(CUpgradeServerPortConfigureDialog *)> &work)
{
    // Must be armed before Start(), because the dialog opens inside that call and the test gets no
    // control back until it is answered. The timer then fires from the event loop running behind
    // the dialog. It is on the heap because it has to outlive this function.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        // With no modal widget, or one of another class, the cast gives null and the next tick
        // tries again.
        auto *dialog = qobject_cast<CUpgradeServerPortConfigureDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        // Stopped before the work runs, so that events handled while the work clicks buttons
        // cannot start it a second time. The delete is deferred because this code is still running
        // from the timer's own signal.
        timer->stop();
        timer->deleteLater();
        work(dialog);
    });
    timer->start(10);
}

// Types the text and presses confirm.
void Confirm(CUpgradeServerPortConfigureDialog *dialog, const QString &text)
{
    // Callers read the dialog's message and visibility right after this returns, so they rely on
    // click() handling the press before it returns.
    dialog->GetEdit()->setText(text);
    dialog->GetConfirmBtn()->click();
}

// Gives each test its own program folder, a saved free port and empty records of calls, logs and
// notices. Much of the state behind this is static or held in singletons, so whatever SetUp starts
// or points at the folder has to be undone in TearDown, or it reaches the next test.
class UpgradeServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the configuration file, the script and the target path all lie in
        // this folder.
        ASSERT_NO_FATAL_FAILURE(m_folder.Make({"System"}));
        Widgetry::SetTargetPathForTest(QString::fromStdString(m_folder.Dir()));
        // The Other element is there to show that writing the port leaves its neighbours alone.
        // 15200 is just the value to be replaced by m_port.
        WriteConfig("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerConfig>\n  <Other>x</Other>\n"
                    "  <WebSocketPort>15200</WebSocketPort>\n</ServerConfig>\n");
        // The test's own holder name for a taken port.
        const std::string script = m_folder.Dir() + "checkport.sh";
        std::ofstream(script) << "#!/bin/sh\necho '\"" << kHolder << "\"'\n";
        // The shell has to read a script as well as execute it, so both rights are set. The
        // temporary stream above is closed at the end of its statement, so the text is complete by
        // now.
        QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::ExeOwner);
        // Runs before the Save() below, whose change notice goes through this loop and is then
        // waited for with Flush().
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Start();
        Zezoz::CSingleton<talvix::CSystemManager>::Instance()->Load();
        m_port = FreePort();
        Settings()->SetUpgradeServerPort(m_port);
        Settings()->Save();
        // That save's change notice is posted; it must be gone before a test
        // adds its observer, or it arrives there as a second restart.
        ASSERT_TRUE(Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Flush());
        // The helper's port is static and would keep the last test's value; the switched-off test
        // expects 0 here.
        CUpgradeServerConfigHelper::ResetWebSocketPortForTest();
        PatchServiceTest::Reset();
        ViewBroker::CInformationMgr::ClearShownNotices();
        CallRecorder::Clear();
        // Attached last, so that nothing logged during the set-up counts in Errors().
        m_capture = Zezoz::CCaptureAppender::Attach();
    }

    void TearDown() override
    {
        // The object goes first, while the library, the settings and the message loop it works
        // with still exist. The two PS_ calls then cover a test that ended with the library still
        // running.
        m_object.reset();
        PS_Stop();
        PS_Release();
        PatchServiceTest::Reset();
        m_capture->Detach();
        Zezoz::CSingleton<talvix::CSystemManager>::DestroyInstanceForTest();
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::DestroyInstanceForTest();
        Zezoz::CSingleton<talvix::CSystemDBConn>::DestroyInstanceForTest();
        ViewBroker::CInformationMgr::ClearShownNotices();
        Widgetry::SetTargetPathForTest(QString());
        // Removed only after the singletons are gone and the target path no longer points here.
        m_folder.Remove();
    }

    static talvix::CSystemConfig *Settings()
    {
        return Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig();
    }
    // Created at first use, after SetUp has prepared the settings. Later calls in the same test
    // give the same object, so a Start(), Stop(), Start() sequence acts on one state.
    CInitUpgradeServerObject &Object()
    {
        if (!m_object)
            m_object.reset(new CInitUpgradeServerObject(nullptr));
        return *m_object;
    }
    // Dir() must end with a separator, since the name is appended directly. The spelling of the
    // file name is the one the expected error messages contain.
    std::string ConfigPath() const { return m_folder.Dir() + "ServerConfg.xml"; }
    // Replaces the whole file. Binary mode here and in Config() keeps the bytes exact for the
    // before and after comparisons.
    void WriteConfig(const std::string &text) const { std::ofstream(ConfigPath(), std::ios::binary) << text; }
    // A file that is missing or cannot be opened gives an empty string, not a failure.
    std::string Config() const
    {
        std::ifstream in(ConfigPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Has no spaces around the number, so a search for it also checks how the port was written.
    std::string PortElement(quint16 port) const
    {
        return "<WebSocketPort>" + std::to_string(port) + "</WebSocketPort>";
    }
    // Lists the library calls in order. Tests compare the whole list, so an extra, missing or
    // reordered call fails them.
    Texts Calls() const { return CallRecorder::Texts("PatchService"); }
    Texts Errors() const
    {
        Texts lines;
        for (const Zezoz::CCapturedLogEvent &event : m_capture->Events())
            if (event.level == "ERROR")
                lines.push_back(event.message);
        return lines;
    }
    Texts ToolTips() const
    {
        Texts tips;
        for (const CallRecorder::Call &call : CallRecorder::Calls("Widgetry"))
            if (call.operation == "CToolTip::ShowText")
                tips.push_back(call.arguments.substr(0, call.arguments.rfind("\", ") + 1));
        return tips;
    }
    // Lets the queued restart run until cond holds.
    static bool Pump(const std::function<bool()> &cond)
    {
        QElapsedTimer clock;
        clock.start();
        // The condition is tested before any event is processed, so one that already holds returns
        // at once. It is tested again after the loop, so one that came true in the last round
        // still counts.
        while (!cond() && clock.elapsed() < talvix::test::kEventBoundMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return cond();
    }

    talvix::test::ProgramFolder m_folder;
    std::unique_ptr<CInitUpgradeServerObject> m_object;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
    quint16 m_port = 0;
};

} // namespace

TEST_F(UpgradeServerTest, SwitchedOffStartIsTrueAndTouchesNeitherFileNorLibrary)
{
    // Set in memory without Save(), which is enough because Start() reads the same settings
    // object. Being switched off is no failure, so Start() returns true and only IsStarted() tells
    // that nothing runs.
    Settings()->SetEnableDeviceAutoUpgrade(false);
    const std::string before = Config();
    EXPECT_TRUE(Object().Start());
    EXPECT_FALSE(Object().IsStarted());
    EXPECT_EQ(before, Config());
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(0, CUpgradeServerConfigHelper::GetWebSocketPort());
}

TEST_F(UpgradeServerTest, AFreePortIsWrittenAndServedAndASecondStartIsRefused)
{
    ASSERT_TRUE(Object().Start());
    EXPECT_TRUE(Object().IsStarted());
    EXPECT_NE(std::string::npos, Config().find(PortElement(m_port)));
    EXPECT_NE(std::string::npos, Config().find("<Other>x</Other>")) << "the server's other elements stay";
    // The file is parsed and written back, and must not gain a document type it did not have.
    EXPECT_EQ(std::string::npos, Config().find("DOCTYPE"));
    EXPECT_EQ(m_port, CUpgradeServerConfigHelper::GetWebSocketPort());
    EXPECT_EQ(m_port, PatchServiceTest::ListeningPort());
    EXPECT_TRUE(Answers(m_port));
    EXPECT_EQ((Texts{"PatchService PS_Init()", "PatchService PS_Start()"}), Calls());

    EXPECT_FALSE(Object().Start());
    EXPECT_EQ(2u, Calls().size()) << "a second start calls nothing";
    Object().Stop();
    EXPECT_FALSE(Object().IsStarted());
    // The recorder was not cleared, so the list still begins with the first start's two calls. The
    // refused second start adds nothing between them and the stop.
    EXPECT_EQ((Texts{"PatchService PS_Init()", "PatchService PS_Start()", "PatchService PS_Stop()",
                     "PatchService PS_Release()"}),
              Calls());
    EXPECT_EQ(0, PatchServiceTest::ListeningPort());
}

TEST_F(UpgradeServerTest, ATakenPortAsksUntilAFreeOneIsGivenThenSavesAndServesIt)
{
    // Both servers live until the end of the test, so their ports stay taken throughout. The
    // chosen port is picked while they listen and therefore differs from both.
    QTcpServer held;
    ASSERT_TRUE(held.listen(QHostAddress::LocalHost, m_port));
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    const quint16 chosen = FreePort();
    QString firstMessage, secondMessage;
    // Runs inside Start(), so the locals captured by reference are still alive. Four answers
    // follow: blanks count as empty, 0 is out of range, the second held port brings a new message,
    // and the free one ends the dialog.
    OnPortDialog([&](CUpgradeServerPortConfigureDialog *dialog) {
        EXPECT_EQ(QString::number(m_port), dialog->GetEdit()->text());
        firstMessage = dialog->GetTextBrowser()->toPlainText();
        Confirm(dialog, "  ");
        Confirm(dialog, "0");
        Confirm(dialog, QString::number(other.serverPort()));
        EXPECT_TRUE(dialog->isVisible()) << "a taken port keeps the dialog open";
        secondMessage = dialog->GetTextBrowser()->toPlainText();
        Confirm(dialog, QString::number(chosen));
    });
    ASSERT_TRUE(Object().Start());
    EXPECT_EQ(QString("The %1 port is the process of %2 occupation, please configure.").arg(m_port).arg(kHolder),
              firstMessage);
    EXPECT_EQ(QString("The %1 port is the process of %2 occupation, please configure.")
                  .arg(other.serverPort())
                  .arg(kHolder),
              secondMessage);
    // Only the first two answers give a tooltip; the taken port is reported in the dialog's text
    // instead.
    EXPECT_EQ((Texts{"\"The port number can not be empty.\"", "\"Port ranges from 1 to 65535.\""}), ToolTips());
    EXPECT_EQ(chosen, Settings()->GetUpgradeServerPort());
    // A separate object loaded from the store, because Settings() would show the new port even if
    // it had never been saved.
    talvix::CSystemConfig stored;
    stored.Load();
    EXPECT_EQ(chosen, stored.GetUpgradeServerPort()) << "saved, not only set";
    EXPECT_NE(std::string::npos, Config().find(PortElement(chosen)));
    EXPECT_EQ(chosen, PatchServiceTest::ListeningPort());
    EXPECT_TRUE(Answers(chosen));
}

TEST_F(UpgradeServerTest, ACancelledConflictShowsTheNoticeStartsNothingAndKeepsThePort)
{
    QTcpServer held;
    ASSERT_TRUE(held.listen(QHostAddress::LocalHost, m_port));
    const std::string before = Config();
    OnPortDialog([](CUpgradeServerPortConfigureDialog *dialog) { dialog->GetCancelBtn()->click(); });
    EXPECT_FALSE(Object().Start());
    EXPECT_FALSE(Object().IsStarted());
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(before, Config());
    // The conflicting port stays in the settings, so a later start meets the same conflict until
    // the port is changed or freed.
    EXPECT_EQ(m_port, Settings()->GetUpgradeServerPort());
    const auto records = ViewBroker::CInformationMgr::GetRecords();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(QString("Upgrade Server Port conflict. Please reconfigure in System Configuration."),
              records[0].strText);
}

TEST_F(UpgradeServerTest, ASettingsChangeRestartsOnTheNewPortAndSwitchingOffOnlyStops)
{
    // The observer is what turns a later Save() into a restart; without it the new port would only
    // be stored.
    Object().AddConfigObserver();
    ASSERT_TRUE(Object().Start());
    const quint16 next = FreePort();
    CallRecorder::Clear();
    Settings()->SetUpgradeServerPort(next);
    Settings()->Save();
    // The restart is queued, not done inside Save(), so events must run before its effect can be
    // checked.
    ASSERT_TRUE(Pump([&] { return PatchServiceTest::ListeningPort() == next; }));
    EXPECT_EQ((Texts{"PatchService PS_Stop()", "PatchService PS_Release()", "PatchService PS_Init()",
                     "PatchService PS_Start()"}),
              Calls());
    EXPECT_TRUE(Answers(next));
    EXPECT_FALSE(Answers(m_port)) << "only the new port is served";
    EXPECT_NE(std::string::npos, Config().find(PortElement(next)));

    CallRecorder::Clear();
    Settings()->SetEnableDeviceAutoUpgrade(false);
    Settings()->Save();
    ASSERT_TRUE(Pump([&] { return !Object().IsStarted(); }));
    // One more round of events, so that a start wrongly queued behind the stop would show up in
    // the calls.
    QCoreApplication::processEvents();
    EXPECT_EQ((Texts{"PatchService PS_Stop()", "PatchService PS_Release()"}), Calls());
    EXPECT_EQ(0, PatchServiceTest::ListeningPort());
}

TEST_F(UpgradeServerTest, AFailedStartLogsTheCodeAndReleases)
{
    // An injected result serves a single call: the last Start() of this test succeeds without a
    // reset in between.
    PatchServiceTest::InjectResult("PS_Start", PS_ERR_LISTEN);
    EXPECT_FALSE(Object().Start());
    EXPECT_FALSE(Object().IsStarted());
    // The error code is fetched before PS_Release(), while the failed start is still the library's
    // latest event.
    EXPECT_EQ((Texts{"PatchService PS_Init()", "PatchService PS_Start()", "PatchService PS_GetLastError()",
                     "PatchService PS_Release()"}),
              Calls());
    EXPECT_EQ((Texts{"Failed to start upgrade server. Error code : [5]."}), Errors());

    CallRecorder::Clear();
    m_capture->Clear();
    PatchServiceTest::InjectResult("PS_Init", PS_ERR_CONFIG_PORT);
    EXPECT_FALSE(Object().Start());
    // Unlike a failed start, a failed init is not followed by PS_Release(), as there is nothing
    // initialised to release.
    EXPECT_EQ((Texts{"PatchService PS_Init()", "PatchService PS_GetLastError()"}), Calls());
    EXPECT_EQ((Texts{"Failed to init upgrade server. Error code : [2]."}), Errors());

    // Released, so a later start begins afresh.
    EXPECT_TRUE(Object().Start());
    EXPECT_EQ(m_port, PatchServiceTest::ListeningPort());
}

TEST_F(UpgradeServerTest, AFileThatCannotHoldThePortLeavesTheServerStoppedAndThePortAsItWas)
{
    // Gives the helper a known port that every failing case below must leave in place. The
    // settings then name another one, so that each Start() really has to write the file.
    ASSERT_TRUE(CUpgradeServerConfigHelper::ChangePort(m_port));
    const quint16 next = FreePort();
    Settings()->SetUpgradeServerPort(next);
    // Text that grows past the store's bound when written back ('>' becomes
    // "&gt;"): the file loads but cannot be saved.
    const std::string filler(300 * 1024, '>');
    const std::string wrongKind =
        "\"ServerConfg.xml\" in the program folder is not the folder or file the program keeps there, and "
        "nothing is read or changed through it.";
    const std::string whole = "<ServerConfig>" + PortElement(m_port) + "</ServerConfig>";
    const struct {
        const char *name;
        std::string text; // empty: a folder at the file's name
        std::string error;
        bool foreign = false; // another user's file, which the program may not read
    } cases[] = {
        {"no WebSocketPort child", "<ServerConfig><Other>1</Other></ServerConfig>",
         "Server config file has no WebSocketPort element."},
        {"unsavable, naming another port",
         "<ServerConfig><Big>" + filler + "</Big>" + PortElement(m_port) + "</ServerConfig>",
         "Failed to save server config file."},
        {"not XML", "<ServerConfig>", "Failed to load server config file."},
        // Neither read nor replaced: what is there stays.
        {"a folder at its name", "", wrongKind},
        {"another user's", whole,
         "\"ServerConfg.xml\" in the program folder could not be read (Permission denied), and it is left as "
         "it is.",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Also removes the empty folder left by the folder case, so the next case can put a file
        // at that name.
        std::remove(ConfigPath().c_str());
        if (c.text.empty())
            ASSERT_EQ(0, mkdir(ConfigPath().c_str(), 0700));
        else
            WriteConfig(c.text);
        CallRecorder::Clear();
        m_capture->Clear();
        ViewBroker::CInformationMgr::ClearShownNotices();
        // Done after the text is written, since the program may no longer open the file
        // afterwards.
        if (c.foreign) {
            ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(ConfigPath()));
        }
        {
            // The rights are given up only for this block. Once it ends the test can read the
            // other user's file again to compare it.
            const talvix::test::WithoutFileRights rights;
            ASSERT_TRUE(!c.foreign || rights.Holds());
            EXPECT_FALSE(Object().Start());
        }
        EXPECT_FALSE(Object().IsStarted());
        EXPECT_TRUE(Calls().empty());
        EXPECT_EQ(m_port, CUpgradeServerConfigHelper::GetWebSocketPort());
        const std::string notStarted =
            "The upgrade server is not started: its port could not be written to ServerConfg.xml.";
        // The cause is logged first and the consequence second; the notice on the screen joins
        // them the other way round.
        EXPECT_EQ((Texts{c.error, notStarted}), Errors());
        // On the screen too, with why: devices get no upgrades meanwhile.
        const auto shown = ViewBroker::CInformationMgr::GetRecords();
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(notStarted + " " + c.error, shown[0].strText.toStdString());
        if (c.text.empty()) {
            EXPECT_TRUE(QFileInfo(QString::fromStdString(ConfigPath())).isDir()) << "the folder stays";
        }
        if (c.foreign) {
            EXPECT_EQ(whole, Config()) << "left as it is";
        }
    }
    // Only one of the two calls fits what the last case left; the other fails without effect.
    rmdir(ConfigPath().c_str());
    std::remove(ConfigPath().c_str());

    // Unsavable but naming the port already: the server reads it there.
    WriteConfig("<ServerConfig><Big>" + filler + "</Big><WebSocketPort> " + std::to_string(next) +
                " </WebSocketPort></ServerConfig>");
    EXPECT_TRUE(CUpgradeServerConfigHelper::ChangePort(next));
    EXPECT_EQ(next, CUpgradeServerConfigHelper::GetWebSocketPort());
}

// A link the operator made at "ServerConfg.xml" is used as the file: the
// port is written where it points, the link stays, and the server starts.
TEST_F(UpgradeServerTest, ALinkedConfigurationFileIsWrittenThroughAndTheServerStarts)
{
    const std::string mine = m_folder.Root() + "/mine.xml";
    // symlink() fails if the name is already in use.
    std::remove(ConfigPath().c_str());
    std::ofstream(mine, std::ios::binary) << "<ServerConfig><WebSocketPort>1</WebSocketPort></ServerConfig>";
    ASSERT_EQ(0, symlink(mine.c_str(), ConfigPath().c_str()));
    ViewBroker::CInformationMgr::ClearShownNotices();
    EXPECT_TRUE(Object().Start());
    EXPECT_TRUE(Object().IsStarted());
    EXPECT_EQ(m_port, PatchServiceTest::ListeningPort());
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(ViewBroker::CInformationMgr::GetRecords().empty());
    char target[4096] = {};
    // readlink() fails on anything but a link, so a positive length proves the link was not
    // replaced by a file. It adds no terminator, hence the zeroed buffer and the byte held back.
    EXPECT_LT(0, readlink(ConfigPath().c_str(), target, sizeof target - 1)) << "the link stays";
    EXPECT_EQ(mine, target);
    EXPECT_NE(std::string::npos, Config().find(PortElement(m_port))) << Config();
}

TEST_F(UpgradeServerTest, TheDialogHidesAndReshowsOnlyASplashThatIsOnScreen)
{
    QTcpServer held;
    ASSERT_TRUE(held.listen(QHostAddress::LocalHost, m_port));
    const quint16 chosen = FreePort();
    QWidget splash;
    Object().SetWidget(&splash);

    // During start-up: hidden while the dialog shows, then back with the
    // start-up's wait cursor.
    splash.show();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool hiddenMeanwhile = false;
    OnPortDialog([&](CUpgradeServerPortConfigureDialog *dialog) {
        hiddenMeanwhile = !splash.isVisible();
        Confirm(dialog, QString::number(chosen));
    });
    ASSERT_TRUE(Object().Start());
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_TRUE(splash.isVisible());
    ASSERT_NE(nullptr, QGuiApplication::overrideCursor());
    // A single restore has to leave no override cursor, which shows that the start put back
    // exactly one and did not stack a second.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
    splash.hide();
    Object().Stop();

    // After start-up: a restart meeting a taken port brings neither back.
    QTcpServer heldToo;
    // The first half saved this port in the settings and Stop() has freed it, so holding it here
    // makes the next Start() ask again.
    ASSERT_TRUE(heldToo.listen(QHostAddress::LocalHost, chosen));
    OnPortDialog([](CUpgradeServerPortConfigureDialog *dialog) { dialog->GetCancelBtn()->click(); });
    EXPECT_FALSE(Object().Start());
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
}
