// Every top-level window of the program kept on its screen by the
// application object, on fake screens: on 800x600, on 1024x768 with a panel
// and on the second of two screens, each window opened where a larger
// screen would hold it lies, with its close button, within the available
// area of the screen it opens on, also at a size it asks for later; a
// full-screen window keeps its whole screen, and a tool tip or popup may lie
// over a panel. Every dialog's text of any length can be read on the real
// screen, with the dialog's buttons on it; open windows are fitted again
// when their screen changes or goes away.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QAbstractItemView>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <qpa/qplatformscreen.h>

#include "AboutDialog.h"
#include "AlarmIOControlDialog.h"
#include "AppFixture.h"
#include "AuxiliaryWin.h"
#include "BasePlayWnd.h"
#include "BroadcastDlg.h"
#include "CfgTopWidget.h"
#include "DefaultLayouts.h"
#include "DeviceCheckTimeDialog.h"
#include "DragFrame.h"
#include "EventBound.h"
#include "LayoutManager.h"
#include "LockWidget.h"
#include "LogWidget.h"
#include "MutiPrintDialog.h"
#include "OnScreen.h"
#include "QuitDialog.h"
#include "ResolutionMenu.h"
#include "ScreenGeometry.h"
#include "ScreenSize.h"
#include "SectionsInReach.h"
#include "SnapShotExplorer.h"
#include "UpgradeServerPortConfigureDialog.h"
#include "VedioExplorer.h"
#include "WindowTitle.h"
#include "widgetry/ScrolledText.h"
#include "widgetry/WarningDlg.h"

using Talvix::test::AppTest;

namespace {

// The window within the area, and its close button shown whole there.
::testing::AssertionResult WithinArea(QWidget *window, const QRect &area)
{
    QCoreApplication::processEvents();
    const std::string off = Talvix::test::OffTheArea(window, area);
    if (off.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << off;
}

struct ScreenCase
{
    const char *name;
    QList<QRect> screens;
    QList<QRect> available;
    // Where a window is put before it shows: where a larger screen holds
    // it, on the screen it opens on.
    QPoint place;
    int screen;
};

const ScreenCase kScreens[] = {
    {"800x600", {QRect(0, 0, 800, 600)}, {QRect(0, 0, 800, 600)}, QPoint(0, 0), 0},
    {"1024x768 with a panel", {QRect(0, 0, 1024, 768)}, {QRect(0, 0, 1024, 740)}, QPoint(331, 179), 0},
    {"the second of two",
     {QRect(0, 0, 1280, 1024), QRect(1280, 0, 1024, 768)},
     {QRect(0, 0, 1280, 1024), QRect(1280, 28, 1024, 740)},
     QPoint(1500, 300),
     1},
};

struct WindowCase
{
    const char *name;
    std::function<QWidget *()> make;
    // A size the window asks for after it showed; none: null.
    std::function<void(QWidget *)> later;
};

class ScreenFitTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        MakeApp();
    }
    void TearDown() override
    {
        Talvix::SetScreenGeometriesForTest({QRect(0, 0, 1280, 1024)});
        // The title strip's widgets the auxiliary windows asked for.
        Talvix::CLayoutManager::DestroyInstanceForTest();
        Talvix::CDefaultClientTitleAPI::DestroyInstanceForTest();
        AppTest::TearDown();
    }
};

} // namespace

// The windows larger than a small screen (the auxiliary window's fixed
// 1024x768, the explorers' 930x615, the player's 4CIF) and every other
// window of the program the application object can build here.
TEST_F(ScreenFitTest, EveryWindowLiesWithItsCloseButtonOnTheScreenItOpensOn)
{
    // The views' widgets are the plug-in's, as in the program: the window
    // gives them back when it goes.
    std::vector<std::unique_ptr<QLabel>> views;
    const WindowCase windows[] = {
        {"auxiliary window",
         [&views] {
             auto *window = new Talvix::CAuxiliaryWin(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
             views.push_back(std::make_unique<QLabel>("view"));
             window->SetContent(views.back().get(), "SecondLiveView");
             return window;
         },
         [](QWidget *window) { static_cast<Talvix::CAuxiliaryWin *>(window)->GetResolutionMenu()->OnChangSizeTo1280(); }},
        {"view in a frame of its own",
         [] { return new Talvix::CAuxiliaryDragFrame(nullptr, Qt::Dialog | Qt::FramelessWindowHint); }, nullptr},
        {"picture explorer", [] { return new CSnapShotExplorer(nullptr); },
         [](QWidget *window) { window->resize(930, 615); }},
        {"clip explorer", [] { return new CVedioExplorer(nullptr); }, nullptr},
        {"player",
         [] { return new CBasePlayWnd(nullptr, true); },
         [](QWidget *window) { window->findChild<QToolButton *>("m_pBtn4CIF")->click(); }},
        {"About", [] { return new Talvix::CAboutDialog; }, nullptr},
        {"quit dialog", [] { return new talvix::CQuitDialog; }, nullptr},
        {"password dialog", [] { return new Talvix::CLogWidget; }, nullptr},
        {"lock", [] { return new Talvix::CLockWidget; }, nullptr},
        {"print dialog", [] { return new CMutiPrintDialog; }, nullptr},
        {"I/O control", [] { return new CAlarmIOControlDialog; }, nullptr},
        {"broadcast", [] { return new CBroadcastDlg; }, nullptr},
        {"clock sync", [] { return new CDeviceCheckTimeDialog; }, nullptr},
        {"upgrade port dialog", [] { return new CUpgradeServerPortConfigureDialog("8080", "another program"); },
         nullptr},
    };
    for (const ScreenCase &screens : kScreens) {
        SCOPED_TRACE(screens.name);
        Talvix::SetScreenGeometriesForTest(screens.screens, screens.available);
        const QRect area = screens.available[screens.screen];
        for (const WindowCase &kind : windows) {
            SCOPED_TRACE(kind.name);
            std::unique_ptr<QWidget> window(kind.make());
            window->move(screens.place);
            window->show();
            EXPECT_TRUE(WithinArea(window.get(), area));
            if (kind.later) {
                kind.later(window.get());
                EXPECT_TRUE(WithinArea(window.get(), area)) << "at the size it asked for later";
            }
        }
    }
}

// Any window, whatever it is: larger than the screen, of fixed size, with a
// layout that asks for more than the screen, partly off it, resized later.
TEST_F(ScreenFitTest, AnyWindowIsMadeNoLargerThanItsScreenAndMovedOntoIt)
{
    Talvix::SetScreenGeometriesForTest({QRect(0, 0, 800, 600)}, {QRect(0, 30, 800, 570)});
    const QRect area(0, 30, 800, 570);

    QDialog large;
    large.setGeometry(-50, 0, 1500, 1200);
    large.show();
    EXPECT_TRUE(WithinArea(&large, area));
    EXPECT_EQ(QSize(800, 570), large.frameGeometry().size()) << "the area's size, frame and all";

    QWidget fixed(nullptr, Qt::Window | Qt::FramelessWindowHint);
    fixed.setFixedSize(1024, 768);
    fixed.show();
    EXPECT_TRUE(WithinArea(&fixed, area));
    EXPECT_EQ(fixed.minimumSize(), fixed.maximumSize()) << "a fixed size stays fixed";

    QWidget laidOut;
    auto *column = new QVBoxLayout(&laidOut);
    auto *content = new QLabel("content");
    content->setMinimumSize(1000, 900);
    column->addWidget(content);
    laidOut.move(600, 500);
    laidOut.show();
    EXPECT_TRUE(WithinArea(&laidOut, area)) << "its layout asks for 1000x900 and more";

    QWidget later;
    later.setGeometry(100, 100, 300, 200);
    later.show();
    later.setGeometry(700, 500, 300, 250);
    EXPECT_TRUE(WithinArea(&later, area)) << "moved off the screen with a new size";
    later.resize(900, 900);
    EXPECT_TRUE(WithinArea(&later, area)) << "grown larger than the screen";

    QWidget placed;
    placed.setGeometry(100, 100, 300, 200);
    placed.show();
    EXPECT_EQ(QRect(100, 100, 300, 200), placed.geometry()) << "a window on the screen stays as it is";
}

// A window shown full screen keeps the whole screen, panel and all; a tool
// tip or popup may lie over the panel; a window may not.
TEST_F(ScreenFitTest, FullScreenWindowsTipsAndPopupsMayCoverThePanel)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect area = screen.adjusted(0, 30, 0, 0);
    Talvix::SetScreenGeometriesForTest({screen}, {area});

    QWidget full;
    full.showFullScreen();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen, full.geometry());

    Talvix::CAuxiliaryWin auxiliary(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    auxiliary.show();
    auxiliary.ShowFullScreen();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen, auxiliary.geometry()) << "the toolkit's own full screen";
    auxiliary.RestoreNormal();
    EXPECT_TRUE(WithinArea(&auxiliary, area)) << "and back to normal";

    for (const Qt::WindowType type : {Qt::ToolTip, Qt::Popup}) {
        QWidget transient(nullptr, type | Qt::FramelessWindowHint);
        transient.setGeometry(10, 0, 100, 20);
        transient.show();
        EXPECT_EQ(QRect(10, 0, 100, 20), transient.geometry()) << type;
        transient.hide();
    }
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(10, 0, 100, 20);
    window.show();
    EXPECT_EQ(QRect(10, 30, 100, 20), window.geometry());
}

namespace {

// The real screen of the test process (QScreen, Qt's own first size of a
// window and the program's screen helper all see it), and the offscreen
// platform's own 800x600 again at the end of scope.
class CRealScreen
{
public:
    explicit CRealScreen(const QRect &geometry, const QRect &available = QRect())
    {
        Talvix::SetScreenGeometriesForTest({});
        talvix::test::SetScreen(geometry, available);
    }
    ~CRealScreen() { talvix::test::SetScreen(QRect(0, 0, 800, 600)); }
};

// A second screen the window system adds, until it goes.
class CAddedScreen : public QPlatformScreen
{
public:
    explicit CAddedScreen(const QRect &geometry) : m_geometry(geometry) {}
    QRect geometry() const override { return m_geometry; }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_RGB32; }

private:
    QRect m_geometry;
};

// A message box (a question too) of the program with the text, as it waits
// for the operator: check runs on it as it shows, then the box is closed.
void WithMessageBox(bool question, const QString &text, const std::function<void(QDialog *)> &check)
{
    Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
    Widgetry::CWarningDlg::SetWaitingHook([&check](QDialog *box, const Widgetry::CWarningDlg::Message &) {
        QTimer::singleShot(0, box, [box, &check] {
            // The layout's requests of its first show.
            QCoreApplication::sendPostedEvents();
            check(box);
            box->done(0);
        });
    });
    if (question)
        Widgetry::CWarningDlg::CheckMessageInfo("TalvixRuda", text);
    else
        Widgetry::CWarningDlg::ShowMessageInfo("TalvixRuda", text);
    Widgetry::CWarningDlg::SetWaitingHook(Widgetry::CWarningDlg::WaitingHook());
}

// One paragraph as a start's restore text writes it: 24 pictures of an
// import that wait, each with its reason, and where the set is kept at its
// end.
QString RestoreParagraph()
{
    QStringList pictures;
    for (int i = 1; i <= 24; ++i)
        pictures << QString("Snapshot_20260115_%1.jpg (taken over, but not removed: Permission denied; the next "
                            "start takes it over again)")
                        .arg(120000 + i);
    return "These pictures of an import were not taken over and stay in \"maintain/map/\": " + pictures.join(", ") +
           ". The set is kept in maintain/ until a start can take it over.";
}

// Many lines, each a picture that waits with its reason.
QString ManyLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QString("Snapshot_20260115_%1.jpg: Permission denied").arg(120000 + i);
    return lines.join('\n');
}

::testing::AssertionResult Reachable(const QWidget *window, const QString &text, const QRect &area)
{
    const std::string off = Talvix::test::TextOutOfReach(window, text, area);
    if (off.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << off;
}

} // namespace

// Every dialog that shows a text of any length (the message boxes and
// questions, the start's box among them; the tools' note of the devices
// they leave out), on a real screen of 800x600 and of 1024x768 with a
// panel, with one long paragraph and with many lines: every line can be
// read, whole or by scrolling, and every button lies whole on the screen.
// A box whose text is taller than Qt's own first size (two thirds of the
// screen) but fits the screen shows it whole, without scrolling.
TEST_F(ScreenFitTest, EveryDialogsTextOfAnyLengthCanBeReadWithItsButtonsOnTheScreen)
{
    struct SDialog
    {
        const char *name;
        std::function<void(const QString &, const std::function<void(QWidget *)> &)> open;
        // How the log line of a box begins, before its text; null: no line.
        const char *logged;
    };
    // A tool's note holds the text under the tool's list, the dialog open;
    // the list keeps the room it has beside a note of one name.
    const auto tool = [](std::function<QWidget *()> make) {
        return [make](const QString &text, const std::function<void(QWidget *)> &check) {
            std::unique_ptr<QWidget> dialog(make());
            dialog->show();
            auto *note = dialog->findChild<Widgetry::CScrolledText *>("DevicesLeftOut");
            ASSERT_NE(note, nullptr);
            QAbstractItemView *list = nullptr;
            for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>())
                if (list == nullptr && view->isVisible() && !view->objectName().isEmpty())
                    list = view;
            ASSERT_NE(list, nullptr);
            const auto listHeight = [&](const QString &shown) {
                note->SetText(shown);
                note->show();
                QCoreApplication::sendPostedEvents();
                return list->height();
            };
            const int beside = listHeight("Not listed: Main Recorder. This tool reaches a device through its device "
                                          "login, which a device added through the cloud account does not have.");
            EXPECT_GE(listHeight(text), beside - note->fontMetrics().lineSpacing())
                << "the list gives its room to the note";
            check(dialog.get());
        };
    };
    const SDialog dialogs[] = {
        {"message box",
         [](const QString &text, const std::function<void(QWidget *)> &check) { WithMessageBox(false, text, check); },
         "Message [TalvixRuda] "},
        {"question",
         [](const QString &text, const std::function<void(QWidget *)> &check) { WithMessageBox(true, text, check); },
         "Question [TalvixRuda] "},
        {"clock sync", tool([] { return new CDeviceCheckTimeDialog; }), nullptr},
        {"broadcast", tool([] { return new CBroadcastDlg; }), nullptr},
        {"I/O control", tool([] { return new CAlarmIOControlDialog; }), nullptr},
    };
    const struct
    {
        const char *name;
        QRect screen, area;
    } screens[] = {
        {"800x600", QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)},
        {"1024x768 with a panel", QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 740)},
    };
    const QString paragraph = RestoreParagraph();
    const QString lines = ManyLines(60);
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.name);
        CRealScreen real(screen.screen, screen.area);
        for (const SDialog &dialog : dialogs) {
            SCOPED_TRACE(dialog.name);
            for (const QString &text : {paragraph, lines}) {
                SCOPED_TRACE(text == paragraph ? "one paragraph" : "many lines");
                const std::string line = std::string(dialog.logged != nullptr ? dialog.logged : "") + text.toStdString();
                const int before = CountLines(line);
                bool checked = false;
                dialog.open(text, [&](QWidget *window) {
                    checked = true;
                    EXPECT_TRUE(Reachable(window, text, screen.area));
                });
                EXPECT_TRUE(checked);
                if (dialog.logged != nullptr) {
                    EXPECT_EQ(before + 1, CountLines(line)) << "the whole text logged once";
                }
            }
        }
        // Lines for three quarters of the screen's area: more than Qt's first
        // size of a window holds, less than the screen does.
        const QString fits = ManyLines(screen.area.height() * 3 / 4 / QFontMetrics(QApplication::font()).lineSpacing());
        for (const bool question : {false, true}) {
            SCOPED_TRACE(question ? "question that fits" : "message box that fits");
            WithMessageBox(question, fits, [&](QDialog *box) {
                EXPECT_TRUE(Reachable(box, fits, screen.area));
                auto *text = box->findChild<Widgetry::CScrolledText *>();
                ASSERT_NE(text, nullptr);
                EXPECT_FALSE(text->verticalScrollBar()->isVisible()) << "it scrolls, though the screen holds it";
                EXPECT_GT(box->height(), screen.screen.height() * 2 / 3);
            });
        }
    }
}

// A window open when its screen changes is fitted again, without showing or
// being resized anew: a long message box and a dialog, open on a 1280x1024
// screen that is lowered to 800x600, that gets a panel at its foot, or on a
// second screen that goes away. The box's text can still be read whole,
// with its button on the screen.
TEST_F(ScreenFitTest, OpenWindowsAreFittedAgainWhenTheirScreenChangesOrGoes)
{
    CRealScreen real(QRect(0, 0, 1280, 1024));
    const QRect second(1280, 0, 1024, 768);
    CAddedScreen *added = nullptr;
    const struct
    {
        const char *name;
        QPoint place;
        std::function<void()> before, change;
        QRect area;
    } changes[] = {
        {"lowered to 800x600", QPoint(300, 200), nullptr,
         [] { talvix::test::SetScreen(QRect(0, 0, 800, 600)); }, QRect(0, 0, 800, 600)},
        {"a panel at its foot", QPoint(300, 600), nullptr,
         [] { talvix::test::SetScreen(QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 984)); }, QRect(0, 0, 1280, 984)},
        {"the second screen gone", second.topLeft() + QPoint(200, 100),
         [&] {
             added = new CAddedScreen(second);
             QWindowSystemInterface::handleScreenAdded(added);
         },
         [&] {
             QWindowSystemInterface::handleScreenRemoved(added);
             added = nullptr;
         },
         QRect(0, 0, 1280, 1024)},
    };
    const QString text = ManyLines(60);
    for (const auto &change : changes) {
        SCOPED_TRACE(change.name);
        talvix::test::SetScreen(QRect(0, 0, 1280, 1024));
        if (change.before)
            change.before();
        WithMessageBox(false, text, [&](QDialog *box) {
            QDialog dialog;
            dialog.resize(600, 400);
            dialog.show();
            for (QWidget *window : {static_cast<QWidget *>(box), static_cast<QWidget *>(&dialog)})
                window->move(change.place);
            QCoreApplication::processEvents();
            const QRect area = change.area;
            ASSERT_FALSE(area.contains(box->frameGeometry()) && area.contains(dialog.frameGeometry()))
                << "the windows lie within the screen's new area before it changes";
            change.change();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return area.contains(box->frameGeometry()) && area.contains(dialog.frameGeometry()); }, talvix::test::kEventBoundMs))
                << "box at " << Talvix::test::Place(box->frameGeometry()) << ", dialog at "
                << Talvix::test::Place(dialog.frameGeometry()) << ", screen " << Talvix::test::Place(area);
            QCoreApplication::sendPostedEvents();
            EXPECT_TRUE(Reachable(box, text, area));
        });
        if (added != nullptr)
            QWindowSystemInterface::handleScreenRemoved(added);
        added = nullptr;
    }
}

namespace {
// A window that keeps what it decided from its screen, each time.
class CDecidingWindow : public QWidget, public Talvix::IScreenFitted
{
public:
    void FitToScreen(const QRect &area) override { areas.append(area); }
    QList<QRect> areas;
};
} // namespace

// Only the windows whose screen changed are fitted and decide again, both
// ways, smaller and larger; a window the operator moved to another screen
// decides for that one and stays where it was put, and a window put partly
// off its screen stays so while another screen changes.
TEST_F(ScreenFitTest, OnlyTheWindowsOfAChangedScreenAreFittedAndDecideAgain)
{
    const QRect first(0, 0, 1280, 1024), second(1280, 0, 1024, 768), panelled(1280, 0, 1024, 740);
    Talvix::SetScreenGeometriesForTest({first, second});
    CDecidingWindow window;
    window.setGeometry(300, 200, 400, 300);
    window.show();
    QDialog dialog;
    dialog.resize(500, 300);
    dialog.show();
    // Past the fit the screens' setting above asked for.
    QCoreApplication::processEvents();
    dialog.move(-248, 100);
    QCoreApplication::processEvents();
    ASSERT_EQ(QList<QRect>{first}, window.areas) << "decided once, at its show";
    const QPoint placed = dialog.frameGeometry().topLeft();
    ASSERT_LT(placed.x(), 0) << "put partly off the first screen";

    // A panel on the second screen, where it covers the foot of a window.
    QDialog onSecond;
    onSecond.setGeometry(1400, 600, 300, 150);
    onSecond.show();
    QCoreApplication::processEvents();
    Talvix::SetScreenGeometriesForTest({first, second}, {first, panelled});
    EXPECT_TRUE(QTest::qWaitFor([&] { return panelled.contains(onSecond.frameGeometry()); }, talvix::test::kEventBoundMs))
        << "the window over the panel at " << Talvix::test::Place(onSecond.frameGeometry());
    EXPECT_EQ(placed, dialog.frameGeometry().topLeft()) << "a window of the other screen moved";
    EXPECT_EQ(QList<QRect>{first}, window.areas);

    // Moved onto the second screen by the operator.
    window.move(1500, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ((QList<QRect>{first, panelled}), window.areas) << "decided for the screen it went to";
    EXPECT_EQ(QPoint(1500, 100), window.pos()) << "where the operator put it";

    // The first screen lowered, then raised again: its dialog is fitted to
    // it each time; the window on the second stays as it is.
    const QRect lowered(0, 0, 800, 600);
    for (const QRect &screen : {lowered, first}) {
        Talvix::SetScreenGeometriesForTest({screen, second}, {screen, panelled});
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.contains(dialog.frameGeometry()); }, talvix::test::kEventBoundMs))
            << "the dialog at " << Talvix::test::Place(dialog.frameGeometry()) << " on "
            << Talvix::test::Place(screen);
        EXPECT_EQ((QList<QRect>{first, panelled}), window.areas);
    }
    // The second screen gone: the window decides for the first.
    Talvix::SetScreenGeometriesForTest({first});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.areas.size() == 3; }, talvix::test::kEventBoundMs));
    EXPECT_EQ(first, window.areas.value(2));
    EXPECT_TRUE(first.contains(window.frameGeometry()))
        << Talvix::test::Place(window.frameGeometry());
}

// Every window that has a maximise button of its own, maximised by it on
// 800x600, takes the new area whole when its screen grows to 1280x1024 (a
// panel at its foot), and again when it goes back to 800x600.
TEST_F(ScreenFitTest, AWindowMaximisedByItsOwnButtonTakesItsScreensNewAreaWhole)
{
    CRealScreen real(QRect(0, 0, 800, 600));
    std::vector<std::unique_ptr<QLabel>> views;
    const struct
    {
        const char *name;
        std::function<QWidget *()> make;
        std::function<void(QWidget *)> maximise;
    } windows[] = {
        {"player", [] { return new CBasePlayWnd(nullptr, true); },
         [](QWidget *window) { window->findChild<QToolButton *>("m_pMaxBtn")->click(); }},
        {"auxiliary window",
         [&views] {
             auto *window =
                 new Talvix::CAuxiliaryWin(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
             views.push_back(std::make_unique<QLabel>("view"));
             window->SetContent(views.back().get(), "SecondLiveView");
             return window;
         },
         [](QWidget *window) {
             static_cast<Talvix::CAuxiliaryWin *>(window)
                 ->GetResolutionMenu()
                 ->GetResolutionActions()
                 .last()
                 ->trigger();
         }},
        {"view in a frame of its own",
         [] {
             return new Talvix::CAuxiliaryDragFrame(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
         },
         [](QWidget *window) {
             static_cast<Talvix::CAuxiliaryDragFrame *>(window)
                 ->GetWindowTitle()
                 ->GetResolutionMenu()
                 ->GetResolutionActions()
                 .last()
                 ->trigger();
         }},
    };
    const struct
    {
        QRect screen, available;
    } screens[] = {
        {QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 984)},
        {QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)},
    };
    for (const auto &kind : windows) {
        SCOPED_TRACE(kind.name);
        talvix::test::SetScreen(QRect(0, 0, 800, 600));
        std::unique_ptr<QWidget> window(kind.make());
        window->show();
        QCoreApplication::processEvents();
        kind.maximise(window.get());
        EXPECT_EQ(QRect(0, 0, 800, 600), window->geometry()) << "maximised by its button";
        for (const auto &change : screens) {
            talvix::test::SetScreen(change.screen, change.available);
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return window->geometry() == change.available; }, talvix::test::kEventBoundMs))
                << "at " << Talvix::test::Place(window->geometry()) << " on a screen of "
                << Talvix::test::Place(change.screen) << ", its area "
                << Talvix::test::Place(change.available);
        }
    }
}

// The widgets of a graphics scene (the system options' sections) are no
// windows of the screen: shown on an 800x600 screen, and hidden while the
// screen goes to 1280x1024, 800x600 and back, the sections keep their sizes
// and places: each is reached whole by its side list entry and the wheel.
TEST_F(ScreenFitTest, TheSectionsOfTheOptionsAreNoWindowsOfTheScreen)
{
    Talvix::SetScreenGeometriesForTest({QRect(0, 0, 800, 600)});
    Talvix::CCfgTopWidget top;
    for (const auto &s : {std::make_pair(350, "General"), std::make_pair(570, "Preview"),
                          std::make_pair(211, "File"), std::make_pair(600, "Toolbar")}) {
        auto *section = new QWidget;
        section->setFixedSize(500, s.first);
        top.AddSection(section, QLatin1String(s.second));
    }
    top.setGeometry(0, 0, 780, 560);
    top.show();
    QCoreApplication::processEvents();
    EXPECT_EQ("", Talvix::test::SectionsOutOfReach(top.GetSectionView(), top.GetNavigator()))
        << "as they show";
    top.hide();
    for (const QRect &screen :
         {QRect(0, 0, 1280, 1024), QRect(0, 0, 800, 600), QRect(0, 0, 1280, 1024)}) {
        Talvix::SetScreenGeometriesForTest({screen});
        QCoreApplication::processEvents();
    }
    top.show();
    QCoreApplication::processEvents();
    EXPECT_EQ("", Talvix::test::SectionsOutOfReach(top.GetSectionView(), top.GetNavigator()))
        << "shown again after the screen changed";
}
