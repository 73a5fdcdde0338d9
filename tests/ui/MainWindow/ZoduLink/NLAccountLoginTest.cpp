// The main window's cloud-account login object with its popups, headless,
// over the shipped simulated cloud.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "CloudFixture.h"
#include "EventBound.h"
#include "NLAccountLogin.h"
#include "NLAccountWidget.h"
#include "RegionSelectWidget.h"
#include "SkyvaneLogin.h"
#include "callrecorder/CallRecorder.h"
#include "endpointgate/EndpointGateTest.h"
#include "skyvane/SkyvaneTest.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/ComboBox.h"
#include "zezoz/LogCapture.h"

using namespace ZoduLinkTest;

namespace {

// The fixture for the login object: a shown window, its button, and a login object that each test
// makes itself through Make, so that the language or a logged-in account can be in place first.
// The button belongs to m_window as its parent; the login object is deleted by hand.
class NLAccountLoginTest : public CloudFixture
{
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        m_window.resize(400, 300);
        m_button = new QToolButton(&m_window);
        m_window.show();
    }
    void TearDown() override
    {
        // The login object goes while the controller and the manager still stand. Deleting null
        // does nothing, which covers a test that made no object or has already deleted it.
        delete m_login;
        CloudFixture::TearDown();
    }
    // Keeps the pointer for TearDown, so a second call in one test would lose the first object.
    Talvix::CNLAccountLogin *Make()
    {
        m_login = new Talvix::CNLAccountLogin(m_button, &m_window);
        return m_login;
    }
    // Waits until the button is named logged out (the account's event
    // comes from its thread).
    bool LoggedOutLook()
    {
        // qWaitFor runs the event loop while it waits, which lets an event queued from the other
        // thread reach the button. It returns false when the bound passes first.
        return QTest::qWaitFor([this] { return m_button->objectName() == QLatin1String("m_pNLBtn_NotLogin"); },
                               talvix::test::kEventBoundMs);
    }
    // The result of the call is not looked at: the string starts empty, so a manager without an
    // account reads as "".
    std::string Name()
    {
        std::string name;
        m_manager->GetCloudAccountName(name);
        return name;
    }

    QWidget m_window;
    QToolButton *m_button = nullptr;
    Talvix::CNLAccountLogin *m_login = nullptr;
};

} // namespace

// Follows one account through the whole round: region choice, login, a declined logout and a
// confirmed one. The button's object name is the visible state throughout, and the manager's
// account name is checked beside it.
TEST_F(NLAccountLoginTest, RegionChoiceThenLoginShowsTheAccountInOrder)
{
    Make();
    EXPECT_EQ(m_button->objectName(), QStringLiteral("m_pNLBtn_NotLogin"));
    m_button->click();
    Talvix::CRegionSelectWidget *regions = m_login->RegionWidget();
    ASSERT_NE(regions, nullptr);
    EXPECT_TRUE(regions->isVisible());
    EXPECT_EQ(regions->objectName(), QStringLiteral("m_pRegionSelectWidget"));
    Widgetry::CComboBox *combo = regions->RegionCombo();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Asia Pacific"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Europe"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("USA"));
    // The preset choice has area id 1, which comes back below as the value "1" in the first
    // recorded call.
    EXPECT_EQ(regions->GetSelectedAreaId(), 1);

    EndpointGateTest::ScriptCloudLogin(kAccount, kAccountPassword);
    // Opening the region choice may record calls of its own; only those made from OK onwards are
    // compared.
    CallRecorder::Clear();
    regions->OnOKBtnClicked();
    EXPECT_FALSE(regions->isVisible());
    // The comparison is exact in content and order: the address and the token are set before the
    // user information is asked for, and the manager gets the account last, once its name is
    // known. Tokens are recorded as "***", so the text does not depend on the token issued.
    EXPECT_EQ(CloudCalls(), (std::vector<std::string>{
                                "SkyvaneBridge NetSkyvaneSetLoginParams(1, \"1\")",
                                "SkyvaneBridge NetSkyvaneSetLoginParams(2, \"TalvixStandard\")",
                                "EndpointGate dal::CSkyvaneOpenSdkDataComm::Mid_Login()",
                                "SkyvaneBridge NetSkyvaneGetLoginRspParams(3)",
                                "SkyvaneBridge NetSkyvaneSetPlatformAddr(\"192.0.2.101\")",
                                "SkyvaneBridge NetSkyvaneSetAccessToken(\"***\")",
                                "EndpointGate dal::CSkyvaneOpenSdkDataComm::GetUserInfo()",
                                "DevicePlugin CDeviceManager::SetCloudAccount(\"192.0.2.101\", \"demo@example.com\", \"***\")",
                            }));
    EXPECT_EQ(m_button->objectName(), QStringLiteral("m_pNLBtn_Login"));
    EXPECT_EQ(Name(), kAccount);

    // Logged in, a click shows the account; declining the logout keeps it.
    m_button->click();
    Talvix::CNLAccountWidget *account = m_login->AccountWidget();
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(account->isVisible());
    EXPECT_EQ(account->objectName(), QStringLiteral("m_pNLAccountWidget"));
    EXPECT_EQ(account->GetAccountText(), QString::fromLatin1(kAccount));
    // The hook returns this value for the next prompt: 0 declines the logout, 1 further down
    // confirms it.
    m_answer = 0;
    account->OnLogoutClicked();
    ASSERT_EQ(m_prompts.size(), 1u);
    // A logout started by mistake would show only after the manager's reports and the queued
    // events are through, so both are drained before the unchanged state is checked.
    m_manager->WaitForReports();
    QCoreApplication::processEvents();
    EXPECT_EQ(Name(), kAccount);
    EXPECT_EQ(m_button->objectName(), QStringLiteral("m_pNLBtn_Login"));

    m_answer = 1;
    account->OnLogoutClicked();
    m_manager->WaitForReports();
    // The button is polled because its change arrives as an event, while the account name is read
    // straight from the manager.
    EXPECT_TRUE(LoggedOutLook()) << m_button->objectName().toStdString();
    EXPECT_EQ(Name(), "");
    EXPECT_TRUE(Notices().empty());
}

// With the Chinese language the click itself logs in: no region widget is ever made, and the login
// parameters carry no area.
TEST_F(NLAccountLoginTest, ChineseClientLogsInAtOnceWithoutArea)
{
    // Set before the object is made and clicked, so the language is in force at both moments.
    SetLanguage(Talvix::kChineseLanguage);
    Make();
    EndpointGateTest::ScriptCloudLogin(kAccount, kAccountPassword);
    m_button->click();
    EXPECT_EQ(m_login->RegionWidget(), nullptr);
    const std::vector<std::string> calls = CloudCalls();
    // Stops the test before the two indexed reads below if fewer calls were recorded.
    ASSERT_GE(calls.size(), 2u);
    // The first call sets parameter 2, so no area went ahead as parameter 1; the value also
    // differs from the "TalvixStandard" of the other languages' login.
    EXPECT_EQ(calls[0], "SkyvaneBridge NetSkyvaneSetLoginParams(2, \"Talvix\")");
    EXPECT_EQ(calls[1], "EndpointGate dal::CSkyvaneOpenSdkDataComm::Mid_Login()");
    EXPECT_EQ(m_button->objectName(), QStringLiteral("m_pNLBtn_Login"));
}

// The account dialog closed without a login (a scripted wrong password ends
// it as a cancel does): logged as a cancel, not as an error.
TEST_F(NLAccountLoginTest, CancelledOrRefusedLoginShowsAndChangesNothing)
{
    auto capture = Zezoz::CCaptureAppender::Attach();
    Make();
    m_button->click();
    // Both rounds use the same region widget. OK hides it in the first round, but the slot is
    // called directly and works on the hidden widget as well.
    for (bool cancel : {true, false}) {
        if (cancel)
            EndpointGateTest::ScriptCloudLoginCancel();
        else
            EndpointGateTest::ScriptCloudLogin(kAccount, "wrong");
        m_login->RegionWidget()->OnOKBtnClicked();
        EXPECT_EQ(m_button->objectName(), QStringLiteral("m_pNLBtn_NotLogin"));
        EXPECT_EQ(Name(), "");
    }
    std::vector<std::string> lines;
    // Other loggers may write during the login; only this one's lines are compared, with the level
    // put in front so that an error with the same text would fail.
    for (const Zezoz::CCapturedLogEvent &event : capture->Events())
        if (event.logger == "[Skyvane]")
            lines.push_back(event.level + " " + event.message);
    capture->Detach();
    // Two equal lines, one for each round.
    EXPECT_EQ(lines, std::vector<std::string>(2, "INFO Cloud login cancelled by the operator."));
    EXPECT_TRUE(Notices().empty());
    // A refused login must not reach the manager at all, which the empty name alone would not
    // prove.
    for (const std::string &call : CloudCalls())
        EXPECT_EQ(call.find("SetCloudAccount"), std::string::npos) << call;
}

// Here the login itself succeeds and only the account's device list fails afterwards, so the
// account has to be taken back and the operator told once.
TEST_F(NLAccountLoginTest, AFailedDeviceListLogsOutWithTheNotice)
{
    Make();
    m_button->click();
    // Set before OK, since the login asks for the device list within that call.
    SkyvaneTest::InjectFailure("SkyvaneShared::AccountDevices");
    EndpointGateTest::ScriptCloudLogin(kAccount, kAccountPassword);
    m_login->RegionWidget()->OnOKBtnClicked();
    m_manager->WaitForReports();
    QCoreApplication::processEvents();
    EXPECT_EQ(Name(), "");
    EXPECT_EQ(m_button->objectName(), QStringLiteral("m_pNLBtn_NotLogin"));
    EXPECT_EQ(Notices(), std::vector<std::string>{"Getting the device list failed."});
}

TEST_F(NLAccountLoginTest, AListThatNeverComesEndsTheWaitAtTheBound)
{
    // The limit has to be shortened before the login starts its wait; TearDown sets it back
    // through 0 for the tests that follow.
    Talvix::CDeviceListWait::SetLimitForTest(400);
    auto capture = Zezoz::CCaptureAppender::Attach();
    Make();
    m_button->click();
    // Stopped after the region choice is open but before OK, so the login finds its manager yet
    // waits for a report nobody sends.
    m_manager->Stop(); // the account's thread is gone: no event will come
    EndpointGateTest::ScriptCloudLogin(kAccount, kAccountPassword);
    m_login->RegionWidget()->OnOKBtnClicked();
    bool warned = false;
    // Part of the text is enough, and other warnings may stand beside it; what counts is that the
    // wait ended by its limit and said so.
    for (const Zezoz::CCapturedLogEvent &event : capture->Events())
        warned = warned || (event.level == "WARN" && event.message.find("did not arrive in time") != std::string::npos);
    capture->Detach();
    EXPECT_TRUE(warned);
    EXPECT_EQ(m_button->objectName(), QStringLiteral("m_pNLBtn_NotLogin"));
}

TEST_F(NLAccountLoginTest, LoggedOutStateTurnsTheButtonWithoutAMessage)
{
    // Logged in before Make, so the new object has to take its first look from the present state
    // rather than from an event.
    LogInDirectly();
    Make();
    EXPECT_EQ(m_button->objectName(), QStringLiteral("m_pNLBtn_Login"));
    // The logout goes past the login object, so the button can turn only through the manager's
    // event.
    Talvix::LogoutSkyvaneAccount();
    m_manager->WaitForReports();
    EXPECT_TRUE(LoggedOutLook()) << m_button->objectName().toStdString();
    EXPECT_TRUE(Notices().empty());
    // Without a manager (after the plug-ins went) the object dies quietly.
    ViewBroker::CPublicClientController::Instance()->UnitManager();
    delete m_login;
    // TearDown deletes m_login again, so the pointer must not keep the old address.
    m_login = nullptr;
}

// An area without a platform address ends the login in the log alone: no
// token handed on, no account, no notice, the button as it was.
TEST_F(NLAccountLoginTest, AnAreaWithoutAddressIsLoggedAndChangesNothing)
{
    auto capture = Zezoz::CCaptureAppender::Attach();
    Make();
    m_button->click();
    // Set after the region choice is open, so that only the login from OK onwards meets it.
    SkyvaneTest::InjectFailure("NetSkyvaneGetLoginRspParams");
    EndpointGateTest::ScriptCloudLogin(kAccount, kAccountPassword);
    CallRecorder::Clear();
    m_login->RegionWidget()->OnOKBtnClicked();
    std::vector<std::string> errors;
    for (const Zezoz::CCapturedLogEvent &event : capture->Events())
        if (event.level == "ERROR")
            errors.push_back(event.logger + " " + event.message);
    capture->Detach();
    EXPECT_EQ(errors, std::vector<std::string>{"[Skyvane] Failed to get area domain."});
    const std::vector<std::string> calls = CloudCalls();
    ASSERT_FALSE(calls.empty());
    // The query for the address is the last call: had the login gone on, the address, the token or
    // the account would follow it here.
    EXPECT_EQ(calls.back(), "SkyvaneBridge NetSkyvaneGetLoginRspParams(3)");
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(Name(), "");
    EXPECT_EQ(m_button->objectName(), QStringLiteral("m_pNLBtn_NotLogin"));
}

// User information that cannot be read: the notice names the cloud and the
// error, and the account logged in before is logged out.
TEST_F(NLAccountLoginTest, UnreadableUserInformationIsToldAndLogsOut)
{
    LogInDirectly();
    Make();
    ASSERT_EQ(m_button->objectName(), QStringLiteral("m_pNLBtn_Login"));
    EndpointGateTest::ScriptCloudLogin(kAccount, kAccountPassword);
    // The login itself is scripted to succeed, so the failure falls on the step after the token,
    // the reading of the user information.
    EndpointGateTest::InjectError("dal::CSkyvaneOpenSdkDataComm::GetUserInfo", kModuleSkyvane, SKYVANE_ERR_NETWORK);
    CallRecorder::Clear();
    // Called directly because a click on a logged-in button would open the account widget instead.
    m_login->OnNLLogin();
    m_manager->WaitForReports();
    QCoreApplication::processEvents();
    auto *controller = ViewBroker::CPublicClientController::Instance();
    // The expected text takes its error part from the controller, as the notice does, so it holds
    // whatever wording the code is given. It must not be empty, or the comparison would prove
    // nothing about it.
    const QString error = controller->GetErrorInfoByCode(kModuleSkyvane, SKYVANE_ERR_NETWORK);
    ASSERT_FALSE(error.isEmpty());
    EXPECT_EQ(Notices(), std::vector<std::string>{
                             ("Geting " + controller->GetSkyvaneTrans() + " user information failed." + error)
                                 .toStdString()});
    EXPECT_EQ(Name(), "");
    EXPECT_TRUE(LoggedOutLook()) << m_button->objectName().toStdString();
    for (const std::string &call : CloudCalls())
        EXPECT_EQ(call.find("SetCloudAccount"), std::string::npos) << call;
}

// An area list that cannot be read: the notice with the error, an empty
// choice that OK does not log in with, and a new reading at the next click.
TEST_F(NLAccountLoginTest, AnUnreadableAreaListIsToldAndReadAgainNextTime)
{
    Make();
    // Has to come before the click, since the click reads the area list.
    SkyvaneTest::InjectFailure("CSkyvaneDDNS::GetAreaList");
    m_button->click();
    Talvix::CRegionSelectWidget *regions = m_login->RegionWidget();
    ASSERT_NE(regions, nullptr);
    const QString error =
        ViewBroker::CPublicClientController::Instance()->GetErrorInfoByCode(kModuleSkyvane, SKYVANE_ERR_NETWORK);
    ASSERT_FALSE(error.isEmpty());
    EXPECT_EQ(Notices(), std::vector<std::string>{("Failed to get the area list." + error).toStdString()});
    EXPECT_EQ(regions->RegionCombo()->count(), 0);
    // Watches the signal that starts a login: with no area to choose, OK closes the widget but
    // must not send it.
    QSignalSpy ok(regions, &Talvix::CRegionSelectWidget::SignalOK);
    regions->OnOKBtnClicked();
    EXPECT_EQ(ok.count(), 0);
    EXPECT_FALSE(regions->isVisible());

    // The injected failure is used up by the first reading, so this click gets the three areas
    // without a reset, and the notice count stays at one.
    m_button->click();
    EXPECT_EQ(regions->RegionCombo()->count(), 3);
    EXPECT_EQ(regions->RegionCombo()->currentText(), QStringLiteral("USA"));
    EXPECT_EQ(Notices().size(), 1u);
}
