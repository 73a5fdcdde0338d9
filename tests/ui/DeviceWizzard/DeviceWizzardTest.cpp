// The wizard's form, its window (tiles, pages, going home, the two leave
// prompts) and the address page's checks, headless with the public
// controller and no device manager.
#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include "DeviceAddedByAutofind.h"
#include "DeviceAddedByIp.h"
#include "DeviceAddedByZoduLink.h"
#include "DeviceWizzardFixture.h"
#include "callrecorder/CallRecorder.h"
#include "EventBound.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/UiSingleton.h"

namespace DeviceWizzard {
namespace test {

namespace {

// The configuration is one object shared by the tests, so a test that changes it has to put it
// back.
ViewBroker::CClientConfigManager *Config()
{
    return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
}

} // namespace

// Builds the bare form without the wizard, so the values are those setupUi gives. Some differ from
// what a user sees: the main stack stands on page 1 here, while a new wizard starts on 0, and the
// "admin" of the address page is cleared when that page opens.
TEST_F(WizzardTest, TheFormHasItsClassesParentsAndStackPages)
{
    QWidget top;
    Ui_DeviceWizzardClass form;
    form.setupUi(&top);
    EXPECT_EQ(top.objectName(), "DeviceWizzardClass");
    EXPECT_EQ(top.size(), QSize(1545, 861));
    EXPECT_EQ(top.windowTitle(), "DeviceWizzard");
    const struct
    {
        const char *name;
        const char *className;
        const char *parent;
    } widgets[] = {
        {"WizzardWidget", "QWidget", "DeviceWizzardClass"},
        {"StackedWidgetMain", "QStackedWidget", "WizzardWidget"},
        {"ExitWizzardBtn", "Widgetry::CPushButton", "widget"},
        {"labelCommon_TitleAddedDeviceNum", "QLabel", "widgetTitleCommon"},
        {"m_pLineEditDevName", "Widgetry::CValidateLineEdit", "gridLayoutWidget_3"},
        {"m_pIpLEdit", "Widgetry::CLineEdit", "gridLayoutWidget_3"},
        {"m_pPasswordLEdit", "Widgetry::CPasswordLineEdit", "gridLayoutWidget_3"},
        {"BtnContentIp_ExitOrFinished", "Widgetry::CPushButton", "widget_7"},
        {"labelContentAutofindStep4_TotalNum", "Widgetry::CLabel", "pageAddFailed"},
        {"lineEditContentAutofindStep4_password", "Widgetry::CPasswordLineEdit", "gridLayoutWidget_12"},
        {"m_pComboBoxRegion", "Widgetry::CComboBox", "pageNorvlinkStep1_Login"},
        {"m_pLabelSwitchAccount", "Widgetry::CLabel", "pageNorvlinkStep1_DeviceList"},
        {"tableViewContentNorvlinkStep1", "QTableView", "pageNorvlinkStep1_DeviceList"},
        {"tableViewContentNorvlink_Step3", "Widgetry::CTableView", "horizontalLayoutWidget_5"},
        {"m_pRadioBtnNLAuto", "QRadioButton", "pageDeviceExist"},
        {"lineNorvlink", "QFrame", "pageContent_Norvlink"},
        {"listViewContentAutofindStep3_DeviceSelected", "QListView", "pageContentAutofind_Step3"},
    };
    for (const auto &w : widgets) {
        // The search is for any QWidget of that name. The exact class is then compared through the
        // meta-object, so a plain Qt widget in place of a Widgetry one is noticed.
        auto *widget = top.findChild<QWidget *>(w.name);
        ASSERT_NE(widget, nullptr) << w.name;
        EXPECT_STREQ(widget->metaObject()->className(), w.className) << w.name;
        EXPECT_EQ(widget->parent()->objectName(), w.parent) << w.name;
    }
    const struct
    {
        const char *stack;
        int current;
        QStringList pages;
    } stacks[] = {
        {"StackedWidgetMain", 1, {"pageHome", "pageContent"}},
        {"stackedWidgetTitle", 2, {"pageTitle_AutoFind", "pageTitle_Ip", "pageTitle_Norvlink"}},
        {"stackedWidgetContent", 0, {"pageContent_Autofind", "pageContent_Ip", "pageContent_Norvlink"}},
        {"stackedWidgetContentAutofind",
         3,
         {"pageContentAutofind_Step1", "pageContentAutofind_Step2", "pageContentAutofind_Step3",
          "pageContentAutofind_Step4"}},
        {"stackedWidgetContentAutofindStep2", 0, {"pageNeedActivation", "pageAllActived"}},
        {"stackedWidgetContentAutofindStep4", 1, {"pageAddFailed", "pageAddSucceed"}},
        {"stackedWidgetContentNorvlink", 2, {"pageStep1", "pageStep2", "pageStep3"}},
        {"stackedWidgetContentNorrvlink_Step1", 1, {"pageNorvlinkStep1_Login", "pageNorvlinkStep1_DeviceList"}},
        {"stackedWidgetContentNorvlkStep3", 0, {"pageDeviceExist", "pageNoDevice"}},
    };
    // The order of the pages matters as much as their names, because the wizard and these tests
    // switch by index: in stackedWidgetContent 0 is the LAN page, 1 the address page and 2 the
    // cloud page.
    for (const auto &s : stacks) {
        auto *stack = top.findChild<QStackedWidget *>(s.stack);
        ASSERT_NE(stack, nullptr) << s.stack;
        QStringList pages;
        for (int i = 0; i < stack->count(); ++i)
            pages << stack->widget(i)->objectName();
        EXPECT_EQ(pages, s.pages) << s.stack;
        EXPECT_EQ(stack->currentIndex(), s.current) << s.stack;
    }
    EXPECT_EQ(form.m_pPortLEdit->text(), "8000");
    EXPECT_EQ(form.m_pUserNameLEdit->text(), "admin");
    EXPECT_EQ(form.m_pEditNLUserName->text(), "admin");
    EXPECT_EQ(form.m_pPasswordLEdit->text(), "");
    EXPECT_EQ(form.m_pPasswordLEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.labelTitle->font().pointSize(), 24);
    EXPECT_TRUE(form.labelTitle->font().bold());
    EXPECT_EQ(form.m_pLabelNLPort->wordWrap(), true);
    EXPECT_EQ(form.widgetTopContent->minimumSize(), QSize(884, 593));
    EXPECT_EQ(form.BtnContentIp_ExitOrFinished->geometry(), QRect(86, 14, 150, 23));
}

TEST_F(WizzardTest, TheWelcomeTextNamesTheEdition)
{
    const struct
    {
        int versionType;
        const char *title;
    } cases[] = {{0, "TalvixRuda"}, {7, "TalvixRuda"}, {1, "Wardline Ruda"}};
    // The version is set before each wizard is built, and the title is read from that new wizard.
    // Types 0 and 7 share one title.
    for (const auto &c : cases) {
        Config()->SetVersionType(c.versionType);
        CDeviceWizzard wizzard;
        EXPECT_EQ(wizzard.GetUiForTest()->labelIntro->text(),
                  QStringLiteral("Welcome to use the %1 client software and select an add mode to start setting.")
                      .arg(c.title));
        EXPECT_EQ(wizzard.GetUiForTest()->StackedWidgetMain->currentIndex(), 0);
    }
    // Puts back the value the other tests start from, since the configuration outlives this test.
    Config()->SetVersionType(0);
}

TEST_F(WizzardTest, TilesSwitchTheFormAndReuseTheirPage)
{
    Make();
    const struct
    {
        int column;
        int title;
        int content;
        int pages;
    } clicks[] = {{3, 1, 1, 1}, {5, 2, 2, 2}, {1, 0, 0, 3}, {3, 1, 1, 3}, {5, 2, 2, 3}};
    // The last number is how many pages exist after the click: 1, 2 and 3 as each tile is used for
    // the first time, and still 3 when the address and cloud tiles are clicked again.
    for (const auto &c : clicks) {
        // Goes home by switching the stack directly, which neither asks a question nor resets a
        // page. That is why no prompt is expected at the end.
        Ui().StackedWidgetMain->setCurrentIndex(0);
        ClickTile(c.column);
        EXPECT_EQ(Ui().StackedWidgetMain->currentIndex(), 1) << c.column;
        EXPECT_EQ(Ui().stackedWidgetTitle->currentIndex(), c.title) << c.column;
        EXPECT_EQ(Ui().stackedWidgetContent->currentIndex(), c.content) << c.column;
        EXPECT_EQ(m_pWizzard->GetPagesForTest().size(), c.pages) << "each page is made once";
    }
    EXPECT_TRUE(Ui().labelCommon_TitleAddedDeviceNum->isHidden()) << "hidden since the LAN mode opened";
    EXPECT_TRUE(m_prompts.empty());
}

// The content's least size is the form's 884 x 593, a floor: a step whose
// contents ask for more (fonts taller than the form's) has a least size
// that holds them, so a window too small for it (a small screen, where the
// pages get their least size and scroll) never cuts the step at the
// bottom; one that asks less keeps the floor.
TEST_F(WizzardTest, EachStepsLeastSizeHoldsWhatItsContentAsksAboveTheFormsFloor)
{
    // 0 keeps the font as it is; 15 makes it large enough for the contents to ask for more than
    // the form's height.
    for (const int points : {0, 15}) {
        SCOPED_TRACE(points);
        Make();
        if (points > 0) {
            QFont font = m_pWizzard->font();
            font.setPointSize(points);
            m_pWizzard->setFont(font);
        }
        for (const int column : {1, 3, 5}) {
            SCOPED_TRACE(column);
            Ui().StackedWidgetMain->setCurrentIndex(0);
            ClickTile(column);
            QWidget *content = Ui().widgetTopContent;
            const QSize asked = content->layout()->sizeHint();
            // Makes sure the large font really tests the case: if the contents asked for 593 or
            // less, the floor alone would satisfy the check below.
            if (points > 0)
                EXPECT_GT(asked.height(), 593) << "the fonts ask for no more than the form";
            // What a layout short of room gives it, once the request for a
            // new layout has gone round.
            const QSize expected(std::max(884, asked.width()), std::max(593, asked.height()));
            // The outcome of the wait is not used, because the comparison that follows fails with
            // both sizes printed if the new size never came.
            QTest::qWaitFor([&] { return QWidgetItem(content).minimumSize() == expected; }, talvix::test::kEventBoundMs);
            EXPECT_EQ(expected, QWidgetItem(content).minimumSize());
        }
        // Make overwrites m_pWizzard, and TearDown deletes only what it points to, so each pass
        // deletes its own wizard. The null keeps TearDown from deleting the last one twice.
        delete m_pWizzard;
        m_pWizzard = nullptr;
    }
}

// Pages are listed in the order they were first opened.
TEST_F(WizzardTest, PagesTakeTheirIndexesInTheOrderTheyOpen)
{
    Make();
    // Opens the tiles from right to left, so that an index taken from the grid's order would not
    // pass.
    for (int column : {5, 3, 1}) {
        Ui().StackedWidgetMain->setCurrentIndex(0);
        ClickTile(column);
    }
    const QList<CBaseDeviceWizzard *> pages = m_pWizzard->GetPagesForTest();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_NE(nullptr, dynamic_cast<CDeviceAddedByZoduLink *>(pages[0]));
    EXPECT_NE(nullptr, dynamic_cast<CDeviceAddedByIp *>(pages[1]));
    EXPECT_NE(nullptr, dynamic_cast<CDeviceAddedByAutofind *>(pages[2]));
}

// By keys alone: Tab reaches each mode's tile; Space or Return opens the
// mode with the focus on what it shows; Escape there asks as ExitAdding
// does (declined: the mode stays; confirmed: home, the focus back on the
// tile); Escape on the home page asks as Exit Wizzard does.
TEST_F(WizzardTest, ByKeysAloneEachModeOpensAndEscapeLeavesItWithItsQuestion)
{
    Make();
    // Keyboard focus exists only in an active window; without this, QApplication::focusWidget()
    // could be null.
    m_pWizzard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pWizzard, talvix::test::kEventBoundMs));
    // Gives the Tab key a fixed place to start from.
    Ui().ExitWizzardBtn->setFocus(Qt::TabFocusReason);
    const struct
    {
        int column;
        Qt::Key key;
        int content;
    } modes[] = {{1, Qt::Key_Space, 0}, {3, Qt::Key_Return, 1}, {5, Qt::Key_Enter, 2}};
    for (const auto &mode : modes) {
        SCOPED_TRACE("the tile in column " + std::to_string(mode.column));
        QWidget *tile = Ui().gridLayoutHome->itemAtPosition(5, mode.column)->widget();
        // Presses Tab until the tile has the focus, at most 12 times, so that an unreachable tile
        // ends in the assertion below and not in an endless loop.
        for (int i = 0; i < 12 && QApplication::focusWidget() != tile; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(tile, QApplication::focusWidget()) << "Tab never reaches it";

        QTest::keyClick(tile, mode.key);
        EXPECT_EQ(1, Ui().StackedWidgetMain->currentIndex());
        EXPECT_EQ(mode.content, Ui().stackedWidgetContent->currentIndex());
        // The cloud mode's wait for the regions took the activation: the
        // offscreen platform does not hand it back, the test does.
        if (!m_pWizzard->isActiveWindow()) {
            QApplication::setActiveWindow(m_pWizzard);
            ASSERT_TRUE(QTest::qWaitForWindowActive(m_pWizzard, talvix::test::kEventBoundMs));
        }
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(nullptr, focus);
        EXPECT_TRUE(focus->isVisible() && Ui().stackedWidgetContent->isAncestorOf(focus))
            << "the focus on " << focus->metaObject()->className() << " " << focus->objectName().toStdString();

        // The count before the key press shows that Escape asks exactly one question. An answer of
        // 0 declines it and 1 confirms it.
        const size_t asked = m_prompts.size();
        m_answer = 0;
        QTest::keyClick(focus, Qt::Key_Escape);
        ASSERT_EQ(asked + 1, m_prompts.size());
        EXPECT_EQ("Do you want to exit adding?", m_prompts.back().strText);
        EXPECT_EQ(1, Ui().StackedWidgetMain->currentIndex()) << "declined";

        m_answer = 1;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(0, Ui().StackedWidgetMain->currentIndex());
        // This is also the starting point for the next pass, which goes on with Tab from this
        // tile.
        EXPECT_EQ(tile, QApplication::focusWidget());
    }

    m_answer = 0;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ("Do you want to exit wizzard?", m_prompts.back().strText);
    EXPECT_TRUE(m_pWizzard->isVisible());
}

// Leaving the mode and leaving the wizard are each tried declined and then confirmed. The values
// typed beforehand tell the two apart: they stay after a refusal and are gone after a
// confirmation.
TEST_F(WizzardTest, GoingHomeResetsThePagesAndTheLeavePromptsDecide)
{
    Make();
    ClickTile(3);
    Ui().m_pLineEditDevName->setText("Dock");
    Ui().m_pPortLEdit->setText("9000");

    // The exit tile, declined: the page stays as it is.
    auto *exitTile = Ui().gridLayoutTitleCommon->itemAtPosition(0, 1);
    ASSERT_NE(exitTile, nullptr);
    QWidget *exitWidget = nullptr;
    // The form gives this tile no name, so it is found by its class among the widgets of the
    // title's grid. inherits() compares the class name with its namespace.
    for (int i = 0; i < Ui().gridLayoutTitleCommon->count(); ++i)
        if (auto *w = Ui().gridLayoutTitleCommon->itemAt(i)->widget())
            if (w->inherits("DeviceWizzard::CPicWithTextWidget"))
                exitWidget = w;
    ASSERT_NE(exitWidget, nullptr);
    // The prompt is answered by the hook during the click itself, so its effect can be checked on
    // the next line without waiting.
    QTest::mouseClick(exitWidget->findChild<QLabel *>(), Qt::LeftButton);
    ASSERT_EQ(m_prompts.size(), 1u);
    EXPECT_EQ(m_prompts[0].strTitle, "Information");
    EXPECT_EQ(m_prompts[0].strText, "Do you want to exit adding?");
    EXPECT_EQ(Ui().StackedWidgetMain->currentIndex(), 1);
    EXPECT_EQ(Ui().m_pLineEditDevName->text(), "Dock");

    // Confirmed: home, and the page back to its first state.
    m_answer = 1;
    QTest::mouseClick(exitWidget->findChild<QLabel *>(), Qt::LeftButton);
    EXPECT_EQ(Ui().StackedWidgetMain->currentIndex(), 0);
    EXPECT_EQ(Ui().m_pLineEditDevName->text(), "");
    EXPECT_EQ(Ui().m_pPortLEdit->text(), "8000");

    // Leaving the wizard, declined: it stays, SignalKeepActive once, after
    // the prompt closed.
    ClickTile(3);
    Ui().m_pIpLEdit->setText("192.0.2.13");
    QSignalSpy keep(m_pWizzard, &CDeviceWizzard::SignalKeepActive);
    QSignalSpy exit(m_pWizzard, &CDeviceWizzard::SignalExitWizzard);
    m_answer = 0;
    Ui().ExitWizzardBtn->click();
    EXPECT_EQ(m_prompts.back().strText, "Do you want to exit wizzard?");
    // The signal comes later, from the event loop, so it cannot have been counted when click()
    // returns. keep.wait() runs the loop until it arrives, and the further 20 ms would show a
    // second one.
    EXPECT_EQ(keep.count(), 0) << "not from inside the prompt";
    EXPECT_TRUE(keep.wait(talvix::test::kEventBoundMs));
    QTest::qWait(20);
    EXPECT_EQ(keep.count(), 1);
    EXPECT_EQ(Ui().m_pIpLEdit->text(), "192.0.2.13");
    EXPECT_TRUE(m_pWizzard->isVisible());

    // Confirmed from home: every page reset, SignalExitWizzard, hidden.
    Ui().StackedWidgetMain->setCurrentIndex(0);
    m_answer = 1;
    Ui().ExitWizzardBtn->click();
    EXPECT_EQ(exit.count(), 1);
    EXPECT_FALSE(m_pWizzard->isVisible());
    EXPECT_EQ(Ui().m_pIpLEdit->text(), "");
    // Gives a late signal time to arrive: a confirmed exit must not ask to be kept active, so the
    // count stays at 1.
    QTest::qWait(20);
    EXPECT_EQ(keep.count(), 1);
}

// Fields as typed; the first refused field's message, or none.
struct AddressCase
{
    const char *nickname;
    const char *address;
    const char *port;
    const char *user;
    const char *password;
    const char *refusal; // null: the record goes to the controller
};

// The order is nickname, address, port, user name, and the first field refused is the one told:
// with all of them wrong, the nickname's message appears. Fields of blanks count as empty. The
// password is not checked here: an empty one and one with blanks inside both go through.
TEST_F(WizzardTest, TheAddressPageChecksItsFieldsInOrder)
{
    Make();
    ClickTile(3);
    EXPECT_EQ(Ui().m_pUserNameLEdit->text(), "") << "the form's \"admin\" is cleared";
    EXPECT_EQ(Ui().m_pPortLEdit->text(), "8000");
    EXPECT_TRUE(Ui().BtnContentIp_ExitOrFinished->isHidden());
    // Used for the empty port as well as for 0, 1 and 1999. The accepted rows take both ends of
    // the range, 2000 and 65535.
    const char *port = "Port No. ranges from 2000 to 65535.";
    const AddressCase cases[] = {
        {"  ", "192.0.2.13", "8000", "admin", "pw", "Nick name cannot be empty."},
        {"Dock", " ", "8000", "admin", "pw", "Address cannot be empty."},
        {"Dock", "192.0.2.13", "", "admin", "pw", port},
        {"Dock", "192.0.2.13", "0", "admin", "pw", port},
        {"Dock", "192.0.2.13", "1999", "admin", "pw", port},
        {"Dock", "192.0.2.13", "8000", " ", "pw", "User name cannot be empty."},
        {"", "", "1", "", "", "Nick name cannot be empty."},
        {"Dock", "", "1", "", "", "Address cannot be empty."},
        {"Dock", "cam.example", "1", "", "", port},
        {" Dock ", " 192.0.2.13 ", "2000", " admin ", "", nullptr},
        {"Dock", "192.0.2.13", "65535", "admin", " a b ", nullptr},
    };
    for (const AddressCase &c : cases) {
        // Tool tips and records are read from the recorder as a whole, so those of the case before
        // have to go first.
        CallRecorder::Clear();
        Ui().m_pLineEditDevName->setText(c.nickname);
        Ui().m_pIpLEdit->setText(c.address);
        Ui().m_pPortLEdit->setText(c.port);
        Ui().m_pUserNameLEdit->setText(c.user);
        Ui().m_pPasswordLEdit->setText(c.password);
        Ui().BtnIp_AddAndContinue->click();
        if (c.refusal != nullptr) {
            // The recorder stores texts in quotes and ToolTips() keeps them, so the expected text
            // is quoted too.
            EXPECT_EQ(ToolTips(), std::vector<std::string>{CallRecorder::Quote(c.refusal)}) << c.refusal;
            EXPECT_TRUE(HandOvers().empty()) << c.refusal;
        } else {
            EXPECT_TRUE(ToolTips().empty());
            const std::vector<std::string> records = HandOvers();
            ASSERT_EQ(records.size(), 1u);
            // The blanks around the nickname, address and user name are gone in the record, as the
            // row with " Dock " shows. The password is recorded as ***, so this comparison says
            // nothing about its value.
            EXPECT_EQ(records[0], "{0, \"192.0.2.13\", " + std::string(c.port) + ", \"admin\", ***, \"Dock\"}");
            EXPECT_EQ(Ui().BtnContentIp_ExitOrFinished->text(), "Finished");
        }
        // An accepted row starts an add that fails without a device manager, and its result
        // empties the name and address. It has to be delivered now, or it could clear the fields
        // of the next case.
        ViewBroker::CPublicClientController::Instance()->WaitForWizzardAddsForTest();
        QTest::qWait(1);
        QCoreApplication::sendPostedEvents();
    }
}

TEST_F(WizzardTest, TheToolTipPointsAtTheFieldAndItTakesTheFocus)
{
    Make();
    ClickTile(3);
    // hasFocus() is true only in the active window, so the wizard is made active before the click.
    QApplication::setActiveWindow(m_pWizzard);
    // With the name filled in, the empty address is the first field refused, and so the one the
    // tip has to point at.
    Ui().m_pLineEditDevName->setText("Dock");
    Ui().BtnIp_AddAndContinue->click();
    // The tip is expected at the field's upper left corner in screen coordinates, recorded as x
    // and y behind the text.
    const QPoint corner = Ui().m_pIpLEdit->mapToGlobal(QPoint(0, 0));
    bool found = false;
    // The value is set anew for each tip, so the last one recorded decides.
    for (const CallRecorder::Call &call : CallRecorder::Calls("Widgetry"))
        if (call.operation == "CToolTip::ShowText")
            found = call.arguments == CallRecorder::Quote("Address cannot be empty.") + ", " +
                                          CallRecorder::Args(corner.x(), corner.y());
    EXPECT_TRUE(found);
    EXPECT_TRUE(Ui().m_pIpLEdit->hasFocus());
}

TEST_F(WizzardTest, WithoutADeviceManagerTheResultIsAFailureAndAnotherPageIgnoresIt)
{
    Make();
    ClickTile(3);
    Ui().m_pLineEditDevName->setText("Dock");
    Ui().m_pIpLEdit->setText("192.0.2.13");
    Ui().m_pUserNameLEdit->setText("admin");
    Ui().BtnIp_AddAndContinue->click();
    // The label shows while the add is under way; the failure hides it again further down.
    EXPECT_TRUE(Ui().labelCommon_TitleAddedDeviceNum->isVisible());
    ViewBroker::CPublicClientController::Instance()->WaitForWizzardAddsForTest();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_popups.texts.size() == 1; }, talvix::test::kEventBoundMs));
    const QString refused = "Operate Failed\n192.0.2.13: The device service is not started.";
    EXPECT_EQ(m_popups.texts, QStringList{refused});
    EXPECT_TRUE(Ui().labelCommon_TitleAddedDeviceNum->isHidden());
    EXPECT_EQ(Ui().m_pLineEditDevName->text(), "");
    EXPECT_EQ(Ui().m_pIpLEdit->text(), "");
    EXPECT_EQ(Ui().m_pUserNameLEdit->text(), "admin") << "kept for the next device";

    // A result while the cloud content shows changes nothing here: the
    // cloud page takes it.
    ClickTile(5);
    Ui().m_pLineEditDevName->setText("Kept");
    // Sends the signal by hand, with no add behind it, so that only the page on display decides
    // who reacts. The address page keeps its field, and the cloud page opens the popup recorded
    // next.
    emit ViewBroker::CPublicClientController::Instance()->SignalAddDeviceFromWizzardResult(true, "x", "y");
    EXPECT_EQ(Ui().m_pLineEditDevName->text(), "Kept");
    EXPECT_EQ(m_popups.texts, (QStringList{refused, "Add Succeed."}));
}

TEST_F(WizzardTest, FinishedAsksToLeaveAndExitGoesHome)
{
    Make();
    ClickTile(3);
    auto *page = qobject_cast<CDeviceAddedByIp *>(m_pWizzard->GetPagesForTest().at(0));
    ASSERT_NE(page, nullptr);
    QSignalSpy finished(page, &CBaseDeviceWizzard::SignalWizzardFinshed);
    // The button is hidden until a device has been handed over. Showing it by hand spares the test
    // an add.
    Ui().BtnContentIp_ExitOrFinished->show();
    Ui().BtnContentIp_ExitOrFinished->click();
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(m_prompts.size(), 1u);
    EXPECT_EQ(m_prompts[0].strText, "Do you want to exit wizzard?");
    EXPECT_EQ(Ui().StackedWidgetMain->currentIndex(), 1) << "declined";

    // The same button now acts by its new caption: it goes straight home and resets the page, and
    // the finished signal stays at one. m_answer is still 0, so a question on the way would have
    // kept the wizard on the page.
    Ui().BtnContentIp_ExitOrFinished->setText("Exit");
    Ui().m_pLineEditDevName->setText("Dock");
    Ui().BtnContentIp_ExitOrFinished->click();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(Ui().StackedWidgetMain->currentIndex(), 0);
    EXPECT_EQ(Ui().m_pLineEditDevName->text(), "");
    EXPECT_TRUE(Ui().BtnContentIp_ExitOrFinished->isHidden());
}

} // namespace test
} // namespace DeviceWizzard
