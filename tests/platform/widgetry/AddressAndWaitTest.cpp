// The toolkit's address checks and their input rules, the header view's
// check box, and the wait watcher with its wait dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QPointer>
#include <QImage>
#include <QStandardItemModel>
#include <QTimer>
#include <QtTest/QTest>

#include "EventBound.h"
#include "callrecorder/CallRecorder.h"
#include "widgetry/ChaseDialog.h"
#include "widgetry/IpAddress.h"
#include "widgetry/MutilColumnFilterProxyModel.h"
#include "widgetry/PushButton.h"
#include "widgetry/RegExpValidator.h"
#include "widgetry/TableView.h"
#include "widgetry/WaitWatcher.h"

using namespace Widgetry;

namespace {

TEST(IpAddressTest, ChecksAndFullFormOfAddressTexts)
{
    const struct
    {
        const char *text;
        bool ip4, detach0, ipv6, mask;
        const char *full; // IPToFullString
    } cases[] = {
        {"192.0.2.11", true, true, false, false, "192.000.002.011"},
        {"192.168.001.010", true, false, false, false, "192.168.001.010"},
        {"10.0.0.1", true, true, false, false, "010.000.000.001"},
        {"0.0.0.0", true, false, false, false, "000.000.000.000"},
        {"127.0.0.1", true, false, false, false, "127.000.000.001"},
        {"223.255.255.254", true, true, false, false, "223.255.255.254"},
        {"224.0.0.1", true, false, false, false, "224.000.000.001"},
        {"255.255.255.0", true, false, false, true, "255.255.255.000"},
        {"255.255.255.255", true, false, false, true, "255.255.255.255"},
        {"255.255.0.255", true, false, false, false, "255.255.000.255"},
        {"128.0.0.0", true, true, false, true, "128.000.000.000"},
        {"256.1.1.1", false, false, false, false, "256.1.1.1"},
        {"1.2.3", false, false, false, false, "1.2.3"},
        {"1.2.3.4.5", false, false, false, false, "1.2.3.4.5"},
        {"1..3.4", false, false, false, false, "1..3.4"},
        {"1.2.3.0004", false, false, false, false, "1.2.3.0004"},
        {" 1.2.3.4", false, false, false, false, " 1.2.3.4"},
        {"1.2.3.+4", false, false, false, false, "1.2.3.+4"},
        {"", false, false, false, false, ""},
        {"2001:db8::11", false, false, true, false, "2001:db8::11"},
        {"::", false, false, true, false, "::"},
        {"0:0:0:0:0:0:0:0", false, false, true, false, "0:0:0:0:0:0:0:0"},
        {"::ffff:192.0.2.1", false, false, true, false, "::ffff:192.0.2.1"},
        {"fe80::1%eth0", false, false, false, false, "fe80::1%eth0"},
        {"2001:db8::1::2", false, false, false, false, "2001:db8::1::2"},
        {"2001:db8::/64", false, false, false, false, "2001:db8::/64"},
    };
    // The expectations are non-fatal and print the text, so one run reports every failing row by
    // its address.
    for (const auto &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(ParseIp4(text), c.ip4) << c.text;
        EXPECT_EQ(ParseIp4Detach0(text), c.detach0) << c.text;
        EXPECT_EQ(ParseIpv6(text), c.ipv6) << c.text;
        EXPECT_EQ(IsNetMask(text), c.mask) << c.text;
        EXPECT_EQ(IPToFullString(text), QString::fromLatin1(c.full)) << c.text;
    }
    // A zero inside the text ends nothing early.
    EXPECT_FALSE(ParseIpv6(QString("::1") + QChar(0) + "x"));
    // The two escaped bytes are one UTF-8 letter outside ASCII. A letter like that must be
    // refused, not dropped or folded into a valid "::".
    EXPECT_FALSE(ParseIpv6(QString::fromUtf8("::\xC3\xA9")));
}

// The validator looks at characters and length, not at whether the address is complete:
// "192.168.1." is already acceptable, since a user has to pass through it while typing.
TEST(IpAddressTest, ValidatorKindsAdmitTheCharactersOfAddresses)
{
    const struct
    {
        // Selects the rule. The rows mark the length limits from both sides: 15 and 16 characters
        // for kind 39, 45 and 46 for 128, 64 and 65 for 64, 12 and 13 for 12.
        int kind;
        QString text;
        bool acceptable;
    } cases[] = {
        {39, "192.168.1.", true},
        {39, "255.255.255.255", true},
        {39, "255.255.255.2550", false}, // 16 characters
        {39, "192.168.1.a", false},
        {39, "::1", false},
        {128, "2001:DB8::a:192.0.2.1", true},
        {128, "fe80::1%eth0", false},
        {128, QString(45, 'f'), true},
        {128, QString(46, 'f'), false},
        {128, "2001:db8::g", false},
        {64, "cam-01.example_site.local", true},
        {64, "2001:db8::13", true},
        {64, QString(64, 'a'), true},
        {64, QString(65, 'a'), false},
        {64, "192.0.2.13/24", false},
        {64, "host name", false},
        {12, "ABCdef123456", true},
        {12, "ABCdef1234567", false},
        {12, "ABC-12", false},
        {7, "anything at all", true}, // no rule of that kind
    };
    for (const auto &c : cases) {
        CRegExpValidator validator(c.kind);
        // validate() takes its text and position by non-const reference, so it gets a copy and the
        // const table stays as written.
        QString text = c.text;
        int pos = 0;
        // Only the two end states are expected. An Intermediate result would fail the row, even
        // for a text that is merely unfinished.
        EXPECT_EQ(validator.validate(text, pos), c.acceptable ? QValidator::Acceptable : QValidator::Invalid)
            << c.kind << " " << c.text.toStdString();
    }
    // The same rule seen through a real field: a line edit drops a key that would make its text
    // Invalid. The x and the blank vanish, and the remaining keys join up to 192.0.2.11.
    QLineEdit field;
    CRegExpValidator ipv4(39);
    // setValidator() takes no ownership, so the validator on the stack has to live as long as the
    // typing goes on.
    field.setValidator(&ipv4);
    QTest::keyClicks(&field, "19x2.0.2 .11");
    EXPECT_EQ(field.text(), QStringLiteral("192.0.2.11"));
}

// Three checkable rows under a header whose column 0 has a box.
class HeaderViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.setColumnCount(2);
        for (int r = 0; r < 3; ++r) {
            auto *item = new QStandardItem;
            item->setCheckable(true);
            item->setCheckState(Qt::Unchecked);
            model.appendRow({item, new QStandardItem(QString::number(r))});
        }
        // Both parts of the header's box live in the model's header data: its tick under
        // CheckStateRole, and whether the column has a box at all under kCheckBoxRole.
        model.setHeaderData(0, Qt::Horizontal, Qt::Unchecked, Qt::CheckStateRole);
        model.setHeaderData(0, Qt::Horizontal, 1, CHeaderView::kCheckBoxRole);
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        // Section positions are read from the shown header, so the window has to be exposed first.
        // A fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, talvix::test::kEventBoundMs));
        // The table view brings its own header; the cast proves it is a CHeaderView before a test
        // uses the pointer.
        header = qobject_cast<CHeaderView *>(view.horizontalHeader());
        ASSERT_NE(header, nullptr);
    }
    // Clicks the middle of a section. A section at 100 that is 60 wide in a header 24 high is
    // clicked at (130, 12). The event goes to the viewport, because that is the widget which
    // receives a header's mouse input.
    void ClickSection(int section)
    {
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Writes the ticks as text: one character for each row's first column, then a bar and the
    // header's box. "x-x|-" means rows 0 and 2 are ticked, row 1 and the header are not. A partly
    // checked state also shows as a dash. Column 0 must hold an item in every row.
    QString States()
    {
        QString s;
        for (int r = 0; r < model.rowCount(); ++r)
            s += model.item(r, 0)->checkState() == Qt::Checked ? 'x' : '-';
        return s + "|" + (model.headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt() == Qt::Checked ? 'x' : '-');
    }

    // Declared before the view, so it is destroyed after it and the view does not outlive its
    // model.
    QStandardItemModel model;
    CTableView view;
    // Belongs to the view; SetUp fills it in.
    CHeaderView *header = nullptr;
};

TEST_F(HeaderViewTest, WithAutoChangeTheBoxChecksAndUnchecksEveryRowAndFollowsThem)
{
    header->SetAutoChangeCheckbox(true);
    ClickSection(0);
    EXPECT_EQ(States(), "xxx|x");
    // One unticked row is enough to untick the header's box, and the other rows must keep their
    // ticks: the box follows the rows here without driving them.
    model.item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(States(), "x-x|-");
    model.item(1, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(States(), "xxx|x");
    ClickSection(0);
    EXPECT_EQ(States(), "---|-");
    ClickSection(1); // no box there
    EXPECT_EQ(States(), "---|-");
    // This item was not made checkable and holds no check state. The next click ticks the rows
    // above it, and must not give this one a box by writing a state into it.
    model.appendRow(new QStandardItem);
    ClickSection(0);
    EXPECT_EQ(model.item(3, 0)->data(Qt::CheckStateRole).isValid(), false) << "a row without a box is left";
}

// SetAutoChangeCheckbox is not called, so this also pins the default: the header's own state flips
// and the rows stay as they were.
TEST_F(HeaderViewTest, WithoutAutoChangeOnlyTheBoxFlips)
{
    ClickSection(0);
    EXPECT_EQ(States(), "---|x");
    ClickSection(0);
    EXPECT_EQ(States(), "---|-");
}

// A titled column's box sits before its title: the title is painted
// whole, moved right, not covered by the box.
TEST_F(HeaderViewTest, ATitledColumnShowsItsBoxBeforeTheTitle)
{
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("Nick Name"));
    // With left alignment the box moves the title by a plain horizontal shift, which is what the
    // pixel comparison below looks for.
    model.setHeaderData(0, Qt::Horizontal, int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
    header->resizeSection(0, 150);
    // Paints the section as it is at the moment of the call, so calling it before and after a
    // model change gives the two pictures to compare.
    auto section = [this] {
        return header->grab(QRect(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height()))
            .toImage();
    };
    const QImage boxed = section();
    // Takes the box away and leaves title, width and alignment alone, so the box is the one
    // difference between the pictures.
    model.setHeaderData(0, Qt::Horizontal, 0, CHeaderView::kCheckBoxRole);
    const QImage plain = section();
    ASSERT_EQ(boxed.size(), plain.size());

    // The title's columns in the plain section: those unlike its right end.
    const int top = 3, bottom = plain.height() - 4, right = plain.width() - 3;
    // Each pixel is compared with the one at the right end of the same line, so a background
    // shaded from top to bottom does not count as title.
    int first = -1, last = -1;
    for (int x = 0; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            if (plain.pixel(x, y) != plain.pixel(right, y)) {
                if (first < 0)
                    first = x;
                last = x;
            }
    // Without a found title the range would start at -1 and the comparison below would read
    // outside the image.
    ASSERT_GE(first, 0) << "no title painted";
    // True if the whole title block reappears in the boxed picture, moved right by shift. With
    // first 6, last 70 and shift 20, columns 26 to 90 must equal columns 6 to 70. A title running
    // past the image edge is no match, so a cut title fails.
    auto shiftedBy = [&](int shift) {
        for (int x = first; x <= last; ++x)
            for (int y = top; y < bottom; ++y)
                if (x + shift >= boxed.width() || boxed.pixel(x + shift, y) != plain.pixel(x, y))
                    return false;
        return true;
    };
    // The search starts at 1 because an unmoved title would lie under the box. Ending at 60 means
    // that no shift matched.
    int shift = 1;
    while (shift < 60 && !shiftedBy(shift))
        ++shift;
    EXPECT_LT(shift, 60) << "the title is not shown whole beside the box";
}

// A titled column opens at least as wide as its title with its box; a
// width the user gives it afterwards stays until the title, the font or the
// style changes; untitled columns and the stretched last one are Qt's.
TEST(HeaderViewFitTest, TitledColumnsOpenAsWideAsTheirTitles)
{
    const QString title = QStringLiteral("Nick Name and Channel Number");
    QStandardItemModel boxed(1, 4), plain(1, 4);
    // Both models get the same titles, so the difference between the two tables' widths for column
    // 0 can be set against the width of the box.
    for (QStandardItemModel *model : {&boxed, &plain}) {
        model->setHeaderData(0, Qt::Horizontal, title);
        model->setHeaderData(1, Qt::Horizontal, QStringLiteral("Device Serial Number of the Camera"));
        model->setHeaderData(3, Qt::Horizontal, QStringLiteral("A last column titled far wider than the view"));
    }
    boxed.setHeaderData(0, Qt::Horizontal, 1, CHeaderView::kCheckBoxRole);
    // A column of boxes alone, narrower than a box and its margins.
    boxed.setHeaderData(2, Qt::Horizontal, QString());
    // The empty title set just before replaces the section number Qt would otherwise show, so this
    // column really has no title.
    boxed.setHeaderData(2, Qt::Horizontal, 1, CHeaderView::kCheckBoxRole);
    CTableView withBox, withoutBox;
    withBox.setModel(&boxed);
    withoutBox.setModel(&plain);
    withBox.setSortingEnabled(true); // the sort mark widens every section's size hint
    // The minimum is lowered first, so that a width of 18 is allowed for column 2.
    withBox.horizontalHeader()->setMinimumSectionSize(18);
    withBox.setColumnWidth(2, 18);
    for (CTableView *view : {&withBox, &withoutBox}) {
        view->horizontalHeader()->setStretchLastSection(true);
        view->resize(400, 200);
        view->show(); // titles set before the header first shows
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view, talvix::test::kEventBoundMs));
    }
    QHeaderView *header = withBox.horizontalHeader();
    // Measures the header's font as it is now. It stays right for the longer title below, because
    // the font is changed only after that check.
    const QFontMetrics metrics = header->fontMetrics();
    const int box = header->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, header);
    EXPECT_GE(header->sectionSize(0), metrics.horizontalAdvance(title) + box);
    EXPECT_GE(header->sectionSize(0) - withoutBox.horizontalHeader()->sectionSize(0), box) << "the box is counted";
    EXPECT_GE(header->sectionSize(1), metrics.horizontalAdvance(boxed.headerData(1, Qt::Horizontal).toString()));
    EXPECT_EQ(header->sectionSize(2), 18) << "an untitled column keeps its width";
    EXPECT_LT(header->sectionSize(3), metrics.horizontalAdvance(boxed.headerData(3, Qt::Horizontal).toString()))
        << "the stretched last column is Qt's";

    // The user narrows a column: ticking the box, hiding and showing keep it.
    header->resizeSection(0, 40);
    boxed.setHeaderData(0, Qt::Horizontal, Qt::Checked, Qt::CheckStateRole);
    withBox.hide();
    withBox.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&withBox, talvix::test::kEventBoundMs));
    // None of the three steps changed the title, the font or the style, so the user's 40 pixels
    // must survive, although the title needs more.
    EXPECT_EQ(header->sectionSize(0), 40);
    // A new title grows it again, and so does a larger font.
    boxed.setHeaderData(0, Qt::Horizontal, title + QStringLiteral(" (main)"));
    EXPECT_GE(header->sectionSize(0), metrics.horizontalAdvance(title + QStringLiteral(" (main)")) + box);
    // Narrowed again, so that the width checked below can come only from the font change.
    header->resizeSection(1, 40);
    QFont larger = header->font();
    larger.setPointSize(larger.pointSize() + 4);
    header->setFont(larger);
    EXPECT_GE(header->sectionSize(1),
              QFontMetrics(larger).horizontalAdvance(boxed.headerData(1, Qt::Horizontal).toString()));
}

// "two" stands in column 1 alone. Qt's own proxy filters on column 0 by default and would keep
// nothing here.
TEST(MutilColumnFilterProxyModelTest, KeepsARowWhenAnyColumnMatches)
{
    QStandardItemModel model;
    model.appendRow({new QStandardItem("alpha"), new QStandardItem("one")});
    model.appendRow({new QStandardItem("beta"), new QStandardItem("two")});
    CMutilColumnFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterFixedString("two");
    ASSERT_EQ(proxy.rowCount(), 1);
    EXPECT_EQ(proxy.index(0, 0).data().toString(), QStringLiteral("beta"));
}

// Work for the wait watcher.
class Work : public QObject
{
    Q_OBJECT

public:
    // These members are atomic because the pool thread and the test's thread both use them while
    // the work runs.
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    // A default id stands for no running thread; Run() and Nothing() replace it with the thread
    // they are called on.
    std::atomic<std::thread::id> thread{std::thread::id()};

    // Reports progress, then spins until the test's slot sets release. It can end only if the
    // waiting thread goes on handling events, so a wait that blocked its event loop would hang
    // here.
    void Run()
    {
        thread = std::this_thread::get_id();
        started = true;
        emit SignalProgress();
        while (!release)
            std::this_thread::yield();
        done = true;
    }
    void Nothing() { thread = std::this_thread::get_id(); }

signals:
    void SignalProgress();
};

TEST(WaitWatcherTest, RunsTheWorkOnThePoolUnderTheWaitDialogAndReturnsWhenItIsDone)
{
    // The recorder is compared with an exact one-entry list below, so earlier entries have to go
    // first.
    CallRecorder::Clear();
    Work work;
    QWidget parent;
    bool handledDuringWait = false;
    // Queued to this thread: handled while the dialog waits, then the work
    // may end.
    QObject::connect(&work, &Work::SignalProgress, &parent, [&] {
        // A plain bool is enough: the queued connection runs this slot on the thread of parent,
        // which is the test's own.
        handledDuringWait = true;
        auto *dialog = parent.findChild<CChaseDialog *>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->GetText(), QStringLiteral("Processing..."));
        EXPECT_FALSE(dialog->IsCancellable());
        // Neither Escape nor a close ends the wait.
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        EXPECT_TRUE(dialog->isVisible());
        // Released last. The work is still spinning during the checks above, so the dialog cannot
        // have gone away because the work had ended.
        work.release = true;
    }, Qt::QueuedConnection);
    // Returns only after the work has ended. The image path names nothing, so the wait has to
    // manage without its picture.
    CUiSingleton<CWaitWatcher>::Instance()->WaitWithChaseDialog(
        &work, &Work::Run, &parent, QStringLiteral(":/no/such/Loading.gif"), QStringLiteral("Processing..."));
    EXPECT_TRUE(work.done);
    EXPECT_TRUE(handledDuringWait);
    EXPECT_NE(work.thread.load(), std::this_thread::get_id());
    EXPECT_EQ(parent.findChild<CChaseDialog *>(), nullptr) << "the dialog is gone";
    EXPECT_EQ(CallRecorder::Texts("Widgetry"),
              std::vector<std::string>{"Widgetry CChaseDialog(\"Processing...\")"});

    // Work that ends at once still ends the wait.
    CUiSingleton<CWaitWatcher>::Instance()->WaitWithChaseDialog(&work, &Work::Nothing, nullptr, QString(),
                                                                 QStringLiteral("Processing..."));
    // Getting here is part of the test: the work may end before the dialog's wait has properly
    // begun, and that end must not be missed. A null parent and an empty image path are taken too.
    EXPECT_NE(work.thread.load(), std::this_thread::get_id());
}

TEST(ChaseDialogTest, ACancellableOneTellsCancelAndTheStopsEndIt)
{
    CChaseDialog dialog(nullptr, QString(), QStringLiteral("Writing..."), true);
    int cancels = 0;
    QObject::connect(&dialog, &CChaseDialog::SignalCancel, [&] { ++cancels; });
    // exec() blocks, so the steps are queued beforehand and run inside the dialog's own event
    // loop.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.findChild<CPushButton *>(QStringLiteral("ChaseDialogCancelBtn"))->click();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible()) << "cancelling asks, the work decides";
        dialog.OnImmediatelyStopChase();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // One from the button and one from Escape; neither closed the dialog.
    EXPECT_EQ(cancels, 2);
    // The same dialog is run a second time, now ended through the accepting stop.
    QTimer::singleShot(0, &dialog, &CChaseDialog::OnStopChaseByAccept);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

} // namespace

#include "AddressAndWaitTest.moc"
