// The toolkit stand-ins: message box, splash screen, wait, file reading, the
// generic XML store, the dialogs, password fields, input rule, tool tips and
// notices.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <QTextCodec>
#include <QTimer>

#include "EventBound.h"
#include "ScreenSize.h"
#include "WindowsLeft.h"
#include "callrecorder/CallRecorder.h"
#include "widgetry/BaseDialogWithBottom.h"
#include "widgetry/File.h"
#include "widgetry/GenericDS.h"
#include "widgetry/GuiInit.h"
#include "widgetry/InformationDlg.h"
#include "widgetry/PasswordLineEdit.h"
#include "widgetry/PushButton.h"
#include "widgetry/RegExpValidator.h"
#include "widgetry/SplashScreen.h"
#include "widgetry/TextConvert.h"
#include "widgetry/ToolTip.h"
#include "widgetry/Wait.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/LogCapture.h"

using namespace Widgetry;

namespace {

// A failed ASSERT here returns from this helper and not from the test, which goes on, marked as
// failed. The file is closed by its destructor on return, so the caller can read it at once.
void WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Takes back the static and environment settings that outlive a test, also when an ASSERT left it
// early. The waiting hook is not among them: the test that sets it clears it after each box.
class WidgetryTest : public ::testing::Test
{
protected:
    void SetUp() override { CallRecorder::Clear(); }
    void TearDown() override
    {
        CWarningDlg::SetAnswerHookForTest(nullptr);
        qunsetenv(CWarningDlg::kAnswerVariable);
        SetShortWaitsForTest(false);
        CallRecorder::Clear();
    }
};

} // namespace

TEST_F(WidgetryTest, MessagesAreRecordedAndAnsweredByTheHookWithoutAWindow)
{
    std::vector<CWarningDlg::Message> seen;
    // Answers 0 to a question and 1 to a message, so the two results below show both that the
    // answer comes from the hook and that bQuestion tells the kinds apart. The hook refers to the
    // local list, so no box may be shown between the end of the test and TearDown.
    CWarningDlg::SetAnswerHookForTest([&](const CWarningDlg::Message &m) {
        seen.push_back(m);
        return m.bQuestion ? 0 : 1;
    });
    EXPECT_EQ(0, CWarningDlg::CheckMessageInfo("Product", "Sure?"));
    EXPECT_EQ(1, CWarningDlg::ShowMessageInfo("Product", "Note"));
    ASSERT_EQ(2u, seen.size());
    EXPECT_TRUE(seen[0].bQuestion);
    EXPECT_EQ(QString("Sure?"), seen[0].strText);
    EXPECT_FALSE(seen[1].bQuestion);
    EXPECT_EQ(CallRecorder::Texts("Widgetry"),
              (std::vector<std::string>{
                  "Widgetry CWarningDlg::CheckMessageInfo(\"Product\", \"Sure?\")",
                  "Widgetry CWarningDlg::ShowMessageInfo(\"Product\", \"Note\")"}));
}

TEST_F(WidgetryTest, TheEnvironmentsAnswerClosesTheRealModalBox)
{
    // Sees the box being shown.
    struct ShowSpy : QObject
    {
        int shown = 0;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            auto *w = qobject_cast<QWidget *>(o);
            // isWindow() leaves out the box's child widgets, which get Show events of their own.
            if (e->type() == QEvent::Show && w && w->isWindow() && w->windowTitle() == "Product")
                ++shown;
            // False lets the event go on to the box; true would swallow it.
            return false;
        }
    } spy;
    qApp->installEventFilter(&spy);
    for (const char *answer : {"0", "1"}) {
        qputenv(CWarningDlg::kAnswerVariable, answer);
        // The digit in the variable is the value returned: "1" less '0' is 1.
        EXPECT_EQ(answer[0] - '0', CWarningDlg::CheckMessageInfo("Product", "Sure?"));
    }
    qApp->removeEventFilter(&spy);
    // One showing per answer: the variable, unlike the hook, lets the window really open before it
    // is answered.
    EXPECT_EQ(2, spy.shown);
}

// Return answers the button the focus ring marks, and the box's first
// answer (Yes, OK) with the focus on its text, once scrolled by the
// keyboard, also when the focus came to the text from No; Escape answers
// no. A text shown whole is no stop of Tab, a text that scrolls is one. On
// the 800x600 screen, where the long one scrolls.
TEST_F(WidgetryTest, ReturnAnswersTheFocusedButtonAndTheFirstAnswerOnTheText)
{
    talvix::test::CScreenSizeBack back;
    talvix::test::SetScreen(QRect(0, 0, 800, 600));
    QStringList lines;
    // 80 lines on a screen 600 high would leave 7.5 pixels a line, so this text cannot be shown
    // whole and has to scroll.
    for (int i = 1; i <= 80; ++i)
        lines << QString("The picture map/plan%1.bmp of the import waits.").arg(i);
    const QString longText = lines.join('\n');
    const QString shortText = "Do you want to save the modified system settings?";

    // Opens the box, moves the focus by Tab `tabs` times from where it
    // opens, scrolls the text down when it has the focus, and presses key:
    // the answer, with the focus stops met and where the focus was.
    struct Run
    {
        // Neither of the answers 0 and 1 that the test expects.
        int answer = -1;
        QStringList stops;
        QString focused;
        bool scrolled = false;
        bool closedByKey = false;
    };
    // Each key as an operator types it: what the key set going (a queued
    // call, a zero timer) has run before the next one comes.
    const auto type = [](QWidget *widget, Qt::Key key) {
        QTest::keyClick(widget, key);
        QCoreApplication::processEvents();
    };
    const auto press = [&type](bool question, const QString &text, int tabs, Qt::Key key) {
        Run run;
        // The box is modal, and the call that opens it returns after it closes. So the hook just
        // queues the key work on a zero timer, which runs in the box's own event loop. The
        // references to run, tabs and key hold because press() is still waiting in that call.
        CWarningDlg::SetWaitingHook([&](QDialog *box, const CWarningDlg::Message &) {
            // box is captured by value: it is the hook's parameter and gone by the time the timer
            // fires. As the timer's context it also cancels the work if the box is destroyed
            // first.
            QTimer::singleShot(0, box, [&, box] {
                // Until the box is the active window there may be no focus widget to send the keys
                // to.
                if (!QTest::qWaitFor([box] { return QApplication::activeWindow() == box; },
                                     talvix::test::kEventBoundMs)) {
                    ADD_FAILURE() << "the box never became the active window";
                    // Ends the box so that the call that opened it returns and the test fails
                    // instead of hanging.
                    box->done(-1);
                    return;
                }
                // A button goes by its text with the ampersand, as in "&Yes", and another widget
                // by its object name, which is how the scrolling text comes to be
                // "WarningDlgText".
                const auto name = [](QWidget *w) {
                    auto *button = qobject_cast<QAbstractButton *>(w);
                    return w == nullptr ? QString("none")
                           : button     ? button->text()
                                        : w->objectName();
                };
                // The stops of Tab, once round.
                QWidget *start = QApplication::focusWidget();
                QWidget *at = start;
                // The walk ends back where it began, so the Tabs pressed after it count from the
                // opening focus. For the long question it notes &Yes, &No and WarningDlgText, then
                // meets &Yes again. The limit of 10 stops a ring that does not come back to its
                // start.
                do {
                    run.stops << name(at);
                    type(at, Qt::Key_Tab);
                    at = QApplication::focusWidget();
                } while (at != start && at != nullptr && run.stops.size() < 10);
                for (int i = 0; i < tabs; ++i)
                    type(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget *focus = QApplication::focusWidget();
                run.focused = name(focus);
                // Page Down is pressed before the answering key, so that Return is tried on a text
                // already scrolled. A slider above 0 has left the top.
                if (auto *area = qobject_cast<QAbstractScrollArea *>(focus)) {
                    type(focus, Qt::Key_PageDown);
                    run.scrolled = area->verticalScrollBar()->value() > 0;
                }
                type(focus, key);
                // Read before the fallback closes the box: a key that did not answer shows as
                // false here, and the run still ends.
                run.closedByKey = !box->isVisible();
                if (box->isVisible())
                    box->done(-1);
            });
        });
        run.answer = question ? CWarningDlg::CheckMessageInfo("TalvixRuda", text)
                              : CWarningDlg::ShowMessageInfo("TalvixRuda", text);
        // The hook refers to run and to the parameters, which end with this call, so it must not
        // stay set.
        CWarningDlg::SetWaitingHook(CWarningDlg::WaitingHook());
        return run;
    };

    const struct
    {
        const char *name;
        bool question;
        QString text;
        QStringList stops; // from where it opens
    } boxes[] = {
        {"short question", true, shortText, {"&Yes", "&No"}},
        {"short message", false, shortText, {"OK"}},
        {"long question", true, longText, {"&Yes", "&No", "WarningDlgText"}},
        {"long message", false, longText, {"OK", "WarningDlgText"}},
    };
    for (const auto &box : boxes) {
        // The expected stops also give the number of runs: the long question has three, so Return
        // is pressed after 0, 1 and 2 Tabs, the last time on the text.
        for (int tabs = 0; tabs < box.stops.size(); ++tabs) {
            SCOPED_TRACE(std::string(box.name) + ", Return on " + box.stops[tabs].toStdString());
            const Run run = press(box.question, box.text, tabs, Qt::Key_Return);
            EXPECT_EQ(box.stops, run.stops);
            EXPECT_EQ(box.stops[tabs], run.focused);
            EXPECT_EQ(run.focused == "WarningDlgText", run.scrolled)
                << "the text scrolled by the keyboard";
            EXPECT_TRUE(run.closedByKey);
            // Of the stops just "&No" gives 0. On "WarningDlgText" Return gives 1, as on "&Yes"
            // and "OK".
            EXPECT_EQ(box.stops[tabs] == "&No" ? 0 : 1, run.answer);
        }
        SCOPED_TRACE(std::string(box.name) + ", Escape");
        // Escape gives 0 for the messages too, although their single button gives 1.
        const Run run = press(box.question, box.text, 0, Qt::Key_Escape);
        EXPECT_TRUE(run.closedByKey);
        EXPECT_EQ(0, run.answer);
    }
}

TEST_F(WidgetryTest, SplashMessagesAndWaitsGoToTheRecorderInOrder)
{
    SetShortWaitsForTest(true);
    QPixmap picture(40, 20);
    picture.fill(Qt::white);
    CSplashScreen splash(picture);
    splash.SetMessageInfo("Loading (3%)");
    // The record must tell the 300 asked for, though short waits are switched on.
    qWait(300);
    splash.SetMessageInfo("Loading (100%)");
    EXPECT_EQ(QString("Loading (100%)"), splash.GetMessageInfo());
    EXPECT_EQ(CallRecorder::Texts("Widgetry"),
              (std::vector<std::string>{"Widgetry CSplashScreen::SetMessageInfo(\"Loading (3%)\")",
                                        "Widgetry qWait(300)",
                                        "Widgetry CSplashScreen::SetMessageInfo(\"Loading (100%)\")"}));
}

TEST_F(WidgetryTest, WaitKeepsTheEventLoopRunning)
{
    bool fired = false;
    // The timer can fire only while events are processed, so a wait that merely slept for 50 ms
    // would leave fired false.
    QTimer::singleShot(10, [&] { fired = true; });
    qWait(50);
    EXPECT_TRUE(fired);
}

TEST_F(WidgetryTest, ReadAllJoinsTheFilesThatCanBeRead)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.qss"), "A{}");
    WriteFile(dir.filePath("b.qss"), "B{}");
    // The order asked for is kept, and the missing file between the two adds nothing, not even a
    // separator.
    EXPECT_EQ(QString("A{}B{}"), CFile::ReadAll({"a.qss", "missing.qss", "b.qss"}, dir.path() + "/"));
}

TEST(GenericDSTest, ReadsTheTreeAndRefusesWhatIsOutOfBounds)
{
    CGenericDS ds;
    const QByteArray good = "<?xml version=\"1.0\"?>\n<Config A=\"1\">\n  <Item><Value> x &amp; y </Value></Item>"
                            "<!-- note --><Empty/></Config>";
    ASSERT_TRUE(ds.LoadXMLFromMemory(good.constData(), good.size()));
    const CGenericNode *root = ds.GetRoot();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(QString("Config"), root->strName);
    QString a;
    EXPECT_TRUE(root->GetAttribute("A", a));
    EXPECT_EQ(QString("1"), a);
    // Item and Empty: neither the comment nor the white space between the tags counts as a child.
    // White space inside Value, by contrast, is kept below.
    ASSERT_EQ(2u, root->children.size());
    // GetChildByName() answers null for a name that is not there, so this chain relies on Item and
    // Value being in the document.
    EXPECT_EQ(QString(" x & y "), root->GetChildByName("Item")->GetChildByName("Value")->strText);
    EXPECT_EQ(nullptr, root->GetChildByName("None"));

    QByteArray deep;
    // The loop includes its bound, so kMaxDepth + 1 elements are nested, one more than the
    // constant.
    for (int i = 0; i <= CGenericDS::kMaxDepth; ++i)
        deep += "<a>";
    for (int i = 0; i <= CGenericDS::kMaxDepth; ++i)
        deep += "</a>";
    QByteArray wide = "<a>";
    // With the <a> around them, these make kMaxElements + 1 elements.
    for (int i = 0; i < CGenericDS::kMaxElements; ++i)
        wide += "<b/>";
    wide += "</a>";
    // Apart from the unclosed and the empty document these are well formed. They must be refused
    // by rule: for an entity declaration, an external DTD, the depth and the number of elements.
    const QByteArray bad[] = {
        "<Config><Unclosed></Config>",
        "<!DOCTYPE Config [<!ENTITY e \"x\">]><Config>&e;</Config>",
        "<!DOCTYPE Config SYSTEM \"http://127.0.0.1:1/x.dtd\"><Config/>",
        deep,
        wide,
        "",
    };
    // The same store held the good document before, so a refused load must also drop the old tree.
    // The root pointer taken above must not be used from here on.
    for (const QByteArray &doc : bad) {
        EXPECT_FALSE(ds.LoadXMLFromMemory(doc.constData(), doc.size())) << doc.left(60).constData();
        EXPECT_EQ(nullptr, ds.GetRoot());
        EXPECT_FALSE(ds.GetErrorText().isEmpty());
    }
    const QByteArray large(static_cast<int>(CGenericDS::kMaxBytes) + 1, ' ');
    EXPECT_FALSE(ds.LoadXMLFromMemory(large.constData(), large.size()));
    QTemporaryDir dir;
    EXPECT_FALSE(ds.LoadXML(dir.filePath("missing.xml")));
    // Well formed, so its size is what refuses it: the tags add 7 bytes to the kMaxBytes + 1
    // spaces.
    WriteFile(dir.filePath("big.xml"), "<a>" + large + "</a>");
    EXPECT_FALSE(ds.LoadXML(dir.filePath("big.xml")));
    WriteFile(dir.filePath("ok.xml"), "<Config/>");
    // Shows that reading from a file can succeed, so the refusals above are not those of a
    // LoadXML() that fails whatever it is given.
    EXPECT_TRUE(ds.LoadXML(dir.filePath("ok.xml")));
}

TEST(GuiInitTest, TheLocaleCodecDoesNotChangeTheNarrowConversion)
{
    // Latin-1 writes the letter tested below as the one byte E9 and UTF-8 as the two bytes C3 A9,
    // so a conversion that followed this codec would show.
    QTextCodec *latin1 = QTextCodec::codecForName("ISO-8859-1");
    ASSERT_NE(nullptr, latin1);
    InitGuiTextCodec(latin1);
    InitGuiLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(latin1, GetGuiTextCodec());
    EXPECT_EQ(QLocale::German, GetGuiLocale().language());
    // Digests of converted texts must not follow the locale: still UTF-8.
    EXPECT_EQ(std::string("\xc3\xa9"), ConvertFromUnicode(QString::fromUtf8("\xc3\xa9")));
}

TEST_F(WidgetryTest, TheDialogsButtonsEndItUntilReboundAndTheCloseButtonRejects)
{
    const struct
    {
        const char *name;
        // A function rather than a button, because each case makes a dialog of its own.
        std::function<QPushButton *(CBaseDialogWithBottom &)> button;
        bool rebind;
        int result;
    } cases[] = {
        {"confirm", [](CBaseDialogWithBottom &d) { return d.GetConfirmBtn(); }, false, QDialog::Accepted},
        {"cancel", [](CBaseDialogWithBottom &d) { return d.GetCancelBtn(); }, false, QDialog::Rejected},
        {"close", [](CBaseDialogWithBottom &d) { return d.GetCloseBtn(); }, false, QDialog::Rejected},
        // Re-bound, confirm calls the new slot only and the dialog stays open.
        {"re-bound confirm", [](CBaseDialogWithBottom &d) { return d.GetConfirmBtn(); }, true, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CBaseDialogWithBottom dialog;
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
        // Serves as a ready-made slot: one toggle() checks it and a second would uncheck it again,
        // so being called twice would not pass for once.
        QCheckBox receiver;
        if (c.rebind) {
            // Signal and slot are given as strings, which Qt matches at run time; a wrong name
            // shows in the result and not at compile time.
            ASSERT_TRUE(CBaseDialogWithBottom::ReConnect(dialog.GetConfirmBtn(), SIGNAL(clicked()), &receiver,
                                                         SLOT(toggle())));
        }
        // Queued before exec(), which blocks, so the click happens in the dialog's own loop. If
        // the dialog is still open after it, done(-1) ends it and gives the -1 that the re-bound
        // case expects.
        QTimer::singleShot(0, &dialog, [&] {
            c.button(dialog)->click();
            if (dialog.isVisible())
                dialog.done(-1);
        });
        EXPECT_EQ(c.result, dialog.exec());
        EXPECT_EQ(c.rebind, receiver.isChecked());
    }
}

TEST_F(WidgetryTest, FormsGoInTheSetUpWidgetAndTitleWidgetsInTheTitleBar)
{
    CBaseDialogWithBottom dialog;
    dialog.SetTitle("Title");
    dialog.SetConfirmBtnText("modify");
    dialog.SetCancelBtnText("Back");
    // Made without a parent. Once the dialog is its ancestor, which is checked below, the dialog
    // deletes it.
    auto *titleWidget = new QLabel("Mode");
    dialog.AddTitleWidget(titleWidget);
    // A child made before show() is shown along with its parent, so the field needs no show() of
    // its own.
    auto *field = new QLineEdit(dialog.GetSetUpUiWidget());
    dialog.SetCloseBtnVisible(false);
    // isVisible() is false for the children of a window not yet shown, so the checks of visibility
    // below mean something only after this.
    dialog.show();
    EXPECT_EQ(QString("Title"), dialog.GetTitle());
    EXPECT_EQ(QString("modify"), dialog.GetConfirmBtn()->text());
    EXPECT_EQ(QString("Back"), dialog.GetCancelBtn()->text());
    EXPECT_FALSE(dialog.GetCloseBtn()->isVisible());
    EXPECT_TRUE(dialog.isAncestorOf(titleWidget));
    EXPECT_TRUE(titleWidget->isVisible());
    // The title bar above the form, the buttons below it.
    const int titleY = titleWidget->mapTo(&dialog, QPoint()).y();
    // The widgets may have different parents, so their positions are compared in the dialog's
    // coordinates. mapTo() needs the dialog to be an ancestor.
    const int fieldY = field->mapTo(&dialog, QPoint()).y();
    EXPECT_LT(titleY, fieldY);
    EXPECT_LT(fieldY, dialog.GetConfirmBtn()->mapTo(&dialog, QPoint()).y());
}

TEST(RegExpValidatorTest, APasswordHasAtMost16UnitsAndNoControlCharacters)
{
    // The limit counts UTF-16 units and not characters: 15 letters and one character outside the
    // basic plane are 16 characters but 17 units, and refused.
    CRegExpValidator validator(CRegExpValidator::kPassword);
    const struct
    {
        QString text;
        bool acceptable;
    } cases[] = {
        {"", true},
        {"Abcdefghijklmno1", true},      // 16
        {"Abcdefghijklmnop1", false},    // 17
        {QString::fromUtf8("Ab cd!#\xC3\xA9\"'"), true}, // spaces, quotes and others are fine
        {QString::fromUtf8("Abcdefghijklmn1\xF0\x9F\x93\xB7"), false}, // 17 UTF-16 units
        {"Abc\tdef", false},
        {QString("Abc") + QChar(0) + "d", false},
        {QString("Abc") + QChar(0x7f), false},
        {QString("Abc") + QChar(0x85), false},
    };
    for (const auto &c : cases) {
        // validate() takes the text by reference and may change it, so it gets a copy and the
        // table keeps the original.
        QString text = c.text;
        int pos = 0;
        // Too long a text must be Invalid and not Intermediate: QLineEdit refuses a key that leads
        // to Invalid but lets Intermediate text stand.
        EXPECT_EQ(c.acceptable ? QValidator::Acceptable : QValidator::Invalid, validator.validate(text, pos))
            << c.text.toStdString();
        // The static check must agree with the validator, for text that does not come through a
        // field.
        EXPECT_EQ(c.acceptable, CRegExpValidator::IsAcceptable(CRegExpValidator::kPassword, c.text));
    }
    // A field with it takes nothing past the 16th character.
    QLineEdit field;
    // The field does not own its validator, which is declared earlier and so outlives it.
    field.setValidator(&validator);
    // Of the 19 letters the 16th is p, so q, r and s are refused.
    QTest::keyClicks(&field, "Abcdefghijklmnopqrs");
    EXPECT_EQ(QString("Abcdefghijklmnop"), field.text());
}

TEST(RegExpValidatorTest, ANameHasAtMost32CharactersAndNoControlCharacters)
{
    CRegExpValidator validator(CRegExpValidator::kName);
    // One character of two UTF-16 units: 32 of them are 64 units and still a valid name, where the
    // password rule would refuse them.
    const QString wide = QString::fromUcs4(U"\U0001F4F7");
    const struct
    {
        QString text;
        bool acceptable;
    } cases[] = {
        {"", true},
        {QString(32, 'x'), true},
        {QString(33, 'x'), false},
        {wide.repeated(32), true}, // counted in characters, not UTF-16 units
        {" Gate #2 (east) ", true},
        {"a\tb", false},
        {QString("a") + QChar(0x7f), false},
    };
    for (const auto &c : cases) {
        QString text = c.text;
        int pos = 0;
        EXPECT_EQ(c.acceptable ? QValidator::Acceptable : QValidator::Invalid, validator.validate(text, pos))
            << c.text.toStdString();
    }
    // A kind without a rule refuses nothing.
    EXPECT_TRUE(CRegExpValidator::IsAcceptable(7, QString(100, '\t')));
    QLineEdit field;
    field.setValidator(&validator);
    // The first 32 of the 40 keys are taken, the other 8 refused.
    QTest::keyClicks(&field, QString(40, 'n'));
    EXPECT_EQ(QString(32, 'n'), field.text());
}

TEST_F(WidgetryTest, PasswordFieldsHideTheTextAndTellFocusChanges)
{
    QWidget window;
    auto *fancy = new CFancyPasswordLineEdit(&window);
    auto *other = new QLineEdit(&window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(fancy);
    window.layout()->addWidget(other);
    window.show();
    window.activateWindow();
    // Focus events come only in the active window, so setFocus() has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, talvix::test::kEventBoundMs));
    EXPECT_EQ(QLineEdit::Password, fancy->echoMode());
    // Activating the window may have given the focus to the password field. It is moved away
    // before the signals are connected, or the setFocus() below might change nothing and tell
    // nothing.
    other->setFocus();
    std::vector<std::string> seen;
    QObject::connect(fancy, &CFancyPasswordLineEdit::SignalFocusIn, [&] { seen.push_back("in"); });
    QObject::connect(fancy, &CFancyPasswordLineEdit::SignalFocusOut, [&] { seen.push_back("out"); });
    fancy->setFocus();
    other->setFocus();
    EXPECT_EQ((std::vector<std::string>{"in", "out"}), seen);
}

TEST_F(WidgetryTest, ToolTipsAndNoticesAreRecordedWithTheirTextAndPlace)
{
    QWidget parent;
    // The record names a parent by its object name, and no parent as null.
    parent.setObjectName("Parent");
    CToolTip::ShowText(QPoint(12, 34), "Password cannot be empty.", &parent);
    CInformationDlg::ShowInformationAtScreenRightBottom("Saved.", &parent, false, true, false);
    CInformationDlg::ShowInformationAtScreenRightBottom("Alone.", nullptr, false, false, false);
    EXPECT_EQ(CallRecorder::Texts("Widgetry"),
              (std::vector<std::string>{
                  "Widgetry CToolTip::ShowText(\"Password cannot be empty.\", 12, 34)",
                  "Widgetry CInformationDlg::ShowInformationAtScreenRightBottom(\"Saved.\", \"Parent\", false, true, "
                  "false)",
                  "Widgetry CInformationDlg::ShowInformationAtScreenRightBottom(\"Alone.\", null, false, false, "
                  "false)"}));
    // The first notice is shown at the lower right of the screen, the next
    // one above it.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QMap<QString, QRect> shown;
    // The calls return no widget, so the notices are found among the top-level windows as visible
    // labels and told apart by their text.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *label = qobject_cast<QLabel *>(w);
        if (label && label->isVisible())
            shown.insert(label->text(), label->geometry());
    }
    ASSERT_TRUE(shown.contains("Saved.") && shown.contains("Alone."));
    // QRect's bottom right is the last pixel inside it, so equality means that the notice sits
    // flush in the corner.
    EXPECT_EQ(area.bottomRight(), shown["Saved."].bottomRight());
    EXPECT_EQ(area.right(), shown["Alone."].right());
    EXPECT_LT(shown["Alone."].bottom(), shown["Saved."].top());

    // Notices still open when the event loop quits go with it.
    QPointer<QWidget> open = CInformationDlg::PopUpAtScreenRightBottom("Open at quit.", nullptr);
    // A QPointer turns null when its widget is destroyed, so the check after the loop shows that
    // the notice was deleted and not just hidden.
    ASSERT_FALSE(open.isNull());
    // quit() has no effect before exec() runs, so it is queued for the loop to call.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_TRUE(open.isNull());
}

// A burst of notices, more than the screen holds: each can be read, none
// lies over another or off the screen; those without room wait, and take
// the place a closed notice left.
TEST_F(WidgetryTest, NoticesOpenAtOnceStandApartOnTheScreen)
{
    // None closes by its time while the test looks at them.
    const talvix::test::CNoticesKeptOpen keptOpen;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    std::vector<QPointer<QWidget>> notices;
    // Notices 0, 3, 6 and so on have one line and the others two, so that different heights are
    // stacked.
    for (int i = 0; i < 30; ++i)
        notices.emplace_back(CInformationDlg::PopUpAtScreenRightBottom(
            i % 3 == 0 ? QString("Device %1 set time success.").arg(i)
                       : QString("Device %1 synchronization failed.\nIt is not logged in.").arg(i),
            nullptr));
    auto shown = [&] {
        std::vector<size_t> visible;
        for (size_t i = 0; i < notices.size(); ++i)
            if (!notices[i].isNull() && notices[i]->isVisible())
                visible.push_back(i);
        return visible;
    };
    // Compares a pair once, with j beyond i, and tells in the message at which stage a notice was
    // misplaced.
    auto expectApart = [&](const char *when) {
        const std::vector<size_t> visible = shown();
        for (size_t i : visible) {
            EXPECT_TRUE(area.contains(notices[i]->geometry())) << when << ": notice " << i << " off the screen";
            for (size_t j : visible) {
                if (j > i) {
                    EXPECT_FALSE(notices[i]->geometry().intersects(notices[j]->geometry()))
                        << when << ": notices " << i << " and " << j << " overlap";
                }
            }
        }
    };
    expectApart("the burst");
    const std::vector<size_t> first = shown();
    ASSERT_GT(first.size(), 12u) << "fewer than two columns";
    ASSERT_LT(first.size(), notices.size()) << "the screen holds them all: none waits";
    // The last notice shown lies wholly to the left of the first: a new column goes to the left of
    // the one before.
    EXPECT_LT(notices[first.back()]->geometry().right(), notices[0]->geometry().left()) << "no second column";
    // Notices show in the order they came, so the number shown is also the index of the first that
    // waits: with 0 to 19 shown it would be 20.
    const size_t next = first.size(); // the first that waits
    EXPECT_FALSE(notices[next]->isVisible());

    // Copied before the deletion, since the geometry goes with the widget. The test below is
    // contains() and not equality, because the notice that moves in may be smaller.
    const QRect freed = notices[1]->geometry();
    delete notices[1].data();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices[next]->isVisible(); }, talvix::test::kEventBoundMs)) << "the waiting notice";
    expectApart("after one closed");
    EXPECT_TRUE(freed.contains(notices[next]->geometry())) << "the freed place is not taken";
    // Notice 1 is deleted already; its QPointer is null, and deleting null does nothing.
    for (const QPointer<QWidget> &notice : notices)
        delete notice.data();
}

// A notice that waited for room is placed on its screen as the screen is
// when it shows, not as it was when the notice came.
TEST_F(WidgetryTest, AWaitingNoticeIsPlacedOnTheScreenAsItIsWhenItShows)
{
    const talvix::test::CNoticesKeptOpen keptOpen;
    talvix::test::CScreenSizeBack back;
    const QRect area(0, 0, 300, 200);
    talvix::test::SetScreen(area);
    std::vector<QPointer<QWidget>> notices;
    // Deletes the notices on every way out, early ASSERT returns included. Declared after the
    // list, it runs while the list still exists.
    struct SCloseAll
    {
        std::vector<QPointer<QWidget>> &notices;
        ~SCloseAll()
        {
            for (const QPointer<QWidget> &notice : notices)
                delete notice.data();
        }
    } closeAll{notices};
    // Notices until one waits for room.
    const auto fill = [&] {
        // Ends at the first notice that is not visible, which leaves the waiting one at the back.
        // The bound of 100 ends the loop if none ever waits, and the ASSERT below then reports it.
        do
            notices.emplace_back(CInformationDlg::PopUpAtScreenRightBottom("Device set time success.", nullptr));
        while (!notices.back().isNull() && notices.back()->isVisible() && notices.size() < 100);
        ASSERT_FALSE(notices.back().isNull());
        ASSERT_FALSE(notices.back()->isVisible()) << "none waits";
    };
    // An ASSERT inside the lambda leaves just the lambda; this wrapper stops the test as well.
    ASSERT_NO_FATAL_FAILURE(fill());
    // With a single notice, front and back would be the same, and deleting the front would delete
    // the one waited for.
    ASSERT_GT(notices.size(), 1u) << "the first notice waited";
    // Begins where the first area ends: that one covers x 0 to 299 and y 0 to 199. The two share
    // no pixel, so a notice placed by the old area cannot lie in this one.
    const QRect moved(300, 200, 400, 300); // the screen changed meanwhile
    talvix::test::SetScreen(moved);
    delete notices.front().data();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.back()->isVisible(); }, talvix::test::kEventBoundMs)) << "the waiting notice";
    EXPECT_TRUE(moved.contains(notices.back()->geometry()))
        << notices.back()->x() << "," << notices.back()->y() << " " << notices.back()->width() << "x"
        << notices.back()->height();

    // Closed while they waited, notices hold no later one back.
    talvix::test::SetScreen(area);
    ASSERT_NO_FATAL_FAILURE(fill());
    // Deletes the waiting notice at the back along with those shown. The null pointers stay in the
    // list, and the notice added next is again its back.
    for (const QPointer<QWidget> &notice : notices)
        delete notice.data();
    notices.emplace_back(CInformationDlg::PopUpAtScreenRightBottom("Device set time success.", nullptr));
    ASSERT_FALSE(notices.back().isNull());
    // Checked without waiting: with the screen empty, the notice must show within the call.
    EXPECT_TRUE(notices.back()->isVisible());
}

namespace {

// The lines of the whole text that the log holds, at any level.
int TimesLogged(const Zezoz::CCaptureAppender &capture, const QString &whole)
{
    int times = 0;
    // Looks for the text inside one event, so a text logged in parts would not be counted. The
    // search resumes one character after a hit, so a repetition within one message counts again.
    for (const Zezoz::CCapturedLogEvent &event : capture.Events())
        for (size_t at = event.message.find(whole.toStdString()); at != std::string::npos;
             at = event.message.find(whole.toStdString(), at + 1))
            ++times;
    return times;
}

} // namespace

// What the operator is told reaches the log whole however long it is (a
// log line holds 4095 bytes): a box, a notice shortened for the screen and a
// failure told in a notice, each with a text of some 9 KB in many lines.
TEST_F(WidgetryTest, WhatTheOperatorIsToldIsLoggedWholeHoweverLong)
{
    const talvix::test::CNoticesKeptOpen keptOpen;
    talvix::test::CScreenSizeBack back;
    talvix::test::SetScreen(QRect(0, 0, 800, 600));
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines << QString("The picture map/plan%1.bmp of the import waits: it could not be read.").arg(i);
    const QString whole = lines.join('\n');
    // The 120 lines come to 8411 bytes, more than two log lines hold, so at least three parts are
    // needed.
    ASSERT_GT(whole.toUtf8().size(), 2 * 4096);
    // Answers the box without opening it; nothing here would close a real one.
    CWarningDlg::SetAnswerHookForTest([](const CWarningDlg::Message &) { return 1; });
    const struct
    {
        const char *lead;
        std::function<void()> tell;
    } cases[] = {
        {"Message [TalvixRuda] ", [&] { CWarningDlg::ShowMessageInfo("TalvixRuda", whole, nullptr); }},
        {"A notice too long for the screen, shown shortened: ",
         [&] { delete CInformationDlg::PopUpAtScreenRightBottom(whole, nullptr); }},
        {"The operator is told of a failure: ", [&] { CInformationDlg::LogToldFailure(whole); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lead);
        auto capture = Zezoz::CCaptureAppender::Attach();
        c.tell();
        capture->Detach();
        QStringList pieces;
        for (const Zezoz::CCapturedLogEvent &event : capture->Events()) {
            // rfind() from position 0 asks whether the message starts with the lead; other log
            // lines are passed over.
            if (event.message.rfind(c.lead, 0) != 0)
                continue;
            EXPECT_LT(event.message.size(), 4096u);
            const QString rest = QString::fromStdString(event.message.substr(std::string(c.lead).size()));
            // Parts are numbered from 1 and must come in order: with no piece collected yet,
            // "(part 1 of " is expected.
            EXPECT_TRUE(rest.startsWith(QString("(part %1 of ").arg(pieces.size() + 1))) << rest.left(40).toStdString();
            // Cuts after the first ") ", which ends the part's mark: "(part 2 of 3) The picture"
            // leaves "The picture".
            pieces << rest.mid(rest.indexOf(") ") + 2);
        }
        // Joined with a line feed, because the text is split between lines and the line feed at
        // the split is left out of the parts.
        EXPECT_EQ(pieces.join('\n'), whole);
    }
}

// A notice taller than the screen's area stays on it, on a real screen of
// 800x600 and of 1024x768 (Qt's own fitting of a window stops at two thirds
// of the screen, which would cut the text unseen): its first lines, whole,
// and how many more there are; the whole text in the log once, also while
// it waits for room. A single line too long is cut at the area's height
// with its start in sight.
TEST_F(WidgetryTest, ANoticeTallerThanTheScreenKeepsItsStartOnIt)
{
    const talvix::test::CNoticesKeptOpen keptOpen;
    talvix::test::CScreenSizeBack back;
    auto capture = Zezoz::CCaptureAppender::Attach();
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QString("Device %1: It is not logged in.").arg(i);
    // 1910 bytes, less than a log line holds, so the text fits in one event, as TimesLogged()
    // needs.
    const QString whole = lines.join('\n');
    for (const QSize size : {QSize(800, 600), QSize(1024, 768)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        talvix::test::SetScreen(QRect(QPoint(0, 0), size));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_EQ(area.size(), size);
        // The capture runs on through both screen sizes, so what is logged is counted as a
        // difference.
        const int before = TimesLogged(*capture, whole);
        QPointer<QWidget> tall = CInformationDlg::PopUpAtScreenRightBottom(whole, nullptr);
        ASSERT_FALSE(tall.isNull());
        ASSERT_TRUE(tall->isVisible());
        auto *label = qobject_cast<QLabel *>(tall.data());
        EXPECT_TRUE(area.contains(tall->frameGeometry()))
            << tall->x() << "," << tall->y() << " " << tall->width() << "x" << tall->height();
        // heightForWidth() is the height the wrapped text needs at this width; if the label is at
        // least that high, no line is cut.
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "the text shown is cut";
        const QStringList shown = label->text().split('\n');
        ASSERT_GE(shown.size(), 2);
        // The last line shown stands for those left out. With 20 of the 60 lines shown,
        // shown.size() is 21 and the line reads "... and 40 more".
        EXPECT_EQ(QString("... and %1 more").arg(60 - (shown.size() - 1)), shown.back());
        EXPECT_EQ(lines.mid(0, shown.size() - 1), shown.mid(0, shown.size() - 1));
        EXPECT_EQ(TimesLogged(*capture, whole), before + 1) << "the whole text in the log once";

        // More of them until one waits for room: tried again at every
        // notice that comes or closes, each logs its text once all the same.
        std::vector<QPointer<QWidget>> more;
        do
            more.emplace_back(CInformationDlg::PopUpAtScreenRightBottom(whole, nullptr));
        while (!more.back().isNull() && more.back()->isVisible() && more.size() < 20);
        ASSERT_FALSE(more.back().isNull());
        ASSERT_FALSE(more.back()->isVisible()) << "none waits";
        // Made and deleted at once, so that the waiting notice is tried again both at an arrival
        // and at a closing.
        for (int i = 0; i < 3; ++i)
            delete CInformationDlg::PopUpAtScreenRightBottom("Device set time success.", nullptr);
        delete tall.data();
        ASSERT_TRUE(QTest::qWaitFor([&] { return more.back()->isVisible(); }, talvix::test::kEventBoundMs)) << "the waiting notice";
        // One for the first notice and one for each in the list, the waiting one included: if the
        // very first of them waits, that makes before + 2.
        EXPECT_EQ(TimesLogged(*capture, whole), before + 1 + static_cast<int>(more.size()));
        // Clears the screen, so that the next size starts with room for its first notice.
        for (const QPointer<QWidget> &notice : more)
            delete notice.data();
    }

    talvix::test::SetScreen(QRect(0, 0, 400, 300));
    // 10000 characters without a line feed: there are no lines to leave out, so the shortening
    // used above cannot help.
    QPointer<QWidget> line = CInformationDlg::PopUpAtScreenRightBottom(QString("word ").repeated(2000), nullptr);
    ASSERT_FALSE(line.isNull());
    EXPECT_TRUE(QRect(0, 0, 400, 300).contains(line->geometry()))
        << line->x() << "," << line->y() << " " << line->width() << "x" << line->height();
    // A QLabel centres its text vertically by default, which would push the start of a text too
    // tall for it out of sight.
    EXPECT_TRUE(qobject_cast<QLabel *>(line.data())->alignment() & Qt::AlignTop);
    delete line.data();
    capture->Detach();
}
