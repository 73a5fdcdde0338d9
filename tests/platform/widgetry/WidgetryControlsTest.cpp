// The toolkit's label properties and mouse signals, keyed values, printing,
// table view clicks and the tree delegate's right-hand picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include "EventBound.h"
#include "callrecorder/CallRecorder.h"
#include "widgetry/ComboBox.h"
#include "widgetry/Label.h"
#include "widgetry/MultiPairData.h"
#include "widgetry/PrintManager.h"
#include "widgetry/TableView.h"
#include "widgetry/TextEdit.h"
#include "widgetry/TreeViewWithRightPixmapDelegate.h"

using namespace Widgetry;

namespace {

// Begins and ends a test with an empty call record, so that the whole-list comparisons below see
// what their own test recorded.
class WidgetryControlsTest : public ::testing::Test
{
protected:
    void SetUp() override { CallRecorder::Clear(); }
    void TearDown() override
    {
        // Done here and not at the end of the printing test, because TearDown also runs when an
        // ASSERT has left that test early.
        CPrintManager::SetPdfFileForTest(QString());
        CallRecorder::Clear();
    }
};

TEST_F(WidgetryControlsTest, LabelShowsTextThenPunctuationWhicheverIsSetFirst)
{
    CLabel label;
    // setProperty() on a name the class does not declare would just add a dynamic property, so the
    // shown text is checked and not the property alone.
    label.setProperty("strPunctuation", QStringLiteral(":"));
    EXPECT_EQ(label.text(), QStringLiteral(":"));
    label.setProperty("strText", QStringLiteral("Total"));
    EXPECT_EQ(label.text(), QStringLiteral("Total:"));
    // strText reads back without the punctuation. Setting it again therefore replaces the text
    // before the colon: "Page" gives "Page:", not "Total:Page".
    EXPECT_EQ(label.property("strText").toString(), QStringLiteral("Total"));
    label.setProperty("strText", QStringLiteral("Page"));
    EXPECT_EQ(label.text(), QStringLiteral("Page:"));
}

TEST_F(WidgetryControlsTest, LabelTellsMouseEnterAndLeave)
{
    CLabel label;
    QSignalSpy enter(&label, &CLabel::SignalMouseEnter);
    QSignalSpy leave(&label, &CLabel::SignalMouseLeave);
    // sendEvent() delivers within the call, so the label need not be shown and the counts can be
    // read straight after.
    QEvent in(QEvent::Enter);
    QApplication::sendEvent(&label, &in);
    EXPECT_EQ(enter.count(), 1);
    EXPECT_EQ(leave.count(), 0);
    QEvent out(QEvent::Leave);
    QApplication::sendEvent(&label, &out);
    EXPECT_EQ(enter.count(), 1);
    EXPECT_EQ(leave.count(), 1);
}

TEST_F(WidgetryControlsTest, LabelTellsALeftClickReleasedOverIt)
{
    CLabel label;
    label.resize(80, 20);
    QSignalSpy clicked(&label, &CLabel::SignalMouseClicked);
    QTest::mouseClick(&label, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    // x 200 lies beyond the label's width of 80. This release and the right click before it must
    // leave the count at 0, so that the 1 below comes from the left click alone.
    QTest::mouseRelease(&label, Qt::LeftButton, Qt::NoModifier, QPoint(200, 5)); // released outside
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(WidgetryControlsTest, ComboBoxAddItemKeepsTextToolTipAndData)
{
    CComboBox combo;
    // The data goes under itemData()'s default role. The second item passes none, and its data is
    // then an invalid QVariant, not a zero.
    combo.AddItem(QStringLiteral("USA"), QStringLiteral("USA"), QVariant(7u));
    combo.AddItem(QStringLiteral("Europe"), QStringLiteral("EU"));
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemData(0).toUInt(), 7u);
    EXPECT_EQ(combo.itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("EU"));
    EXPECT_FALSE(combo.itemData(1).isValid());
}

TEST_F(WidgetryControlsTest, PairDataReplacesAKeysValueAndCopiesApart)
{
    CMultiPairData data;
    EXPECT_FALSE(data.GetPairData(1).isValid());
    data.InsertPairData(1, QStringLiteral("one"));
    // Integer and string keys live side by side in one store; a key that is absent answers an
    // invalid QVariant.
    data.InsertPairData(QStringLiteral("two"), 2);
    data.InsertPairData(1, QStringLiteral("uno"));
    EXPECT_EQ(data.GetPairData(1).toString(), QStringLiteral("uno"));
    EXPECT_EQ(data.GetPairData(QStringLiteral("two")).toInt(), 2);
    EXPECT_FALSE(data.GetPairData(3).isValid());

    CMultiPairData copy(data);
    // Written after the copying, so that storage shared by the two would show "eins" in data as
    // well.
    copy.InsertPairData(1, QStringLiteral("eins"));
    EXPECT_EQ(data.GetPairData(1).toString(), QStringLiteral("uno"));
    EXPECT_EQ(copy.GetPairData(1).toString(), QStringLiteral("eins"));
    EXPECT_EQ(copy.GetPairData(QStringLiteral("two")).toInt(), 2);
}

TEST_F(WidgetryControlsTest, PrintWritesTheDocumentToThePdfOfTheHook)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    CPrintManager::SetPdfFileForTest(pdf);
    CTextEdit edit;
    edit.setPlainText(QStringLiteral("printed text"));
    CPrintManager manager;
    // A null editor is refused and leaves no record: the list compared at the end holds just the
    // entry of the print that succeeded.
    EXPECT_FALSE(manager.Print(nullptr));
    ASSERT_TRUE(manager.Print(&edit));
    // Declared after dir, so the file is closed before the temporary folder is removed.
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    EXPECT_EQ(CallRecorder::Texts("Widgetry"),
              std::vector<std::string>{"Widgetry CPrintManager::Print(\"" + pdf.toStdString() + "\")"});
}

TEST_F(WidgetryControlsTest, PrintDialogClosedWithoutPrintingPrintsNothing)
{
    QWidget window;
    // The window owns the editor. The manager, declared later than the window, is destroyed before
    // both.
    auto *edit = new CTextEdit(&window);
    edit->setPlainText(QStringLiteral("never printed"));
    window.show();
    bool sawDialog = false;
    // The print dialog is modal: close it from the event loop it runs.
    QTimer::singleShot(0, [&sawDialog] {
        // The timer is set before Print(), which does not return until its dialog closes. Finding
        // no modal widget would leave sawDialog false and fail the test.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            sawDialog = modal->inherits("QPrintDialog");
            // Invoked by name whatever class the modal dialog has: an unexpected one is rejected
            // too, and the test then fails on sawDialog instead of hanging.
            QMetaObject::invokeMethod(modal, "reject");
        }
    });
    CPrintManager manager(&window);
    EXPECT_FALSE(manager.Print(edit));
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(CallRecorder::Texts("Widgetry"),
              std::vector<std::string>{"Widgetry CPrintManager::Print(cancelled)"});
}

TEST_F(WidgetryControlsTest, TableViewTellsTheClickedItem)
{
    QStandardItemModel model(3, 2);
    CTableView view;
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, talvix::test::kEventBoundMs));
    QSignalSpy clicked(&view, &CTableView::SignalClicked);
    const QModelIndex target = model.index(1, 1);
    // visualRect() is in the viewport's coordinates, so the click is sent to the viewport; sent to
    // the view, it would be off by the frame and headers.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.visualRect(target).center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<QModelIndex>(), target);
}

TEST_F(WidgetryControlsTest, DelegateDrawsTheRightPictureOfItemsThatHaveOne)
{
    QStandardItemModel model;
    QPixmap red(12, 12);
    red.fill(Qt::red);
    auto *withPicture = new QStandardItem(QStringLiteral("camera"));
    withPicture->setData(red, CTreeViewWithRightPixmapDelegate::kRightPixmapRole);
    auto *withIcon = new QStandardItem(QStringLiteral("icon"));
    // The role takes an icon as well as a pixmap. The plain row between the two also shows a
    // picture drawn one row off.
    withIcon->setData(QIcon(red), CTreeViewWithRightPixmapDelegate::kRightPixmapRole);
    model.appendRow(withPicture);
    model.appendRow(new QStandardItem(QStringLiteral("plain")));
    model.appendRow(withIcon);
    QTreeView view;
    view.setHeaderHidden(true);
    // setItemDelegate() does not take ownership; the view deletes the delegate as its parent.
    view.setItemDelegate(new CTreeViewWithRightPixmapDelegate(&view));
    view.setModel(&model);
    view.resize(200, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, talvix::test::kEventBoundMs));
    const QImage image = view.viewport()->grab().toImage();
    // Samples one pixel at the row's mid height, 3 left of the item's right edge, which falls
    // inside a picture 12 wide drawn near that edge. The grabbed image and visualRect() both count
    // from the viewport's corner, so no offset is added.
    auto redNearRightEdge = [&](int row) {
        const QRect rect = view.visualRect(model.index(row, 0));
        return QColor(image.pixel(rect.right() - 3, rect.center().y())) == QColor(Qt::red);
    };
    EXPECT_TRUE(redNearRightEdge(0));
    EXPECT_FALSE(redNearRightEdge(1));
    EXPECT_TRUE(redNearRightEdge(2));
    // The item's text still starts at the left.
    const QRect first = view.visualRect(model.index(0, 0));
    EXPECT_NE(QColor(image.pixel(first.left() + 1, first.center().y())), QColor(Qt::red));
}

} // namespace
