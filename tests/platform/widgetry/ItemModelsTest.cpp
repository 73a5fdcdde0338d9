// The toolkit's item models and their helpers: text conversion, the name
// rule, the combination model, the filter proxies and the location bar.
#include <gtest/gtest.h>

#include <memory>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeView>

#include "widgetry/Combination_Model.h"
#include "widgetry/ComboBoxModel.h"
#include "widgetry/LocationViewWidget.h"
#include "widgetry/RegExpKinds.h"
#include "widgetry/SortFilterModel.h"
#include "widgetry/StandardItemModel.h"
#include "widgetry/TextConvert.h"

using namespace Widgetry;

namespace {

// Lies above Qt::UserRole (256), so it does not collide with Qt's own roles.
constexpr int kIdRole = 676;

// Without an id nothing is stored under the role, which gives the filter test its row without the
// role. The caller gets the item unowned; appending it hands it to a model or a parent item.
QStandardItem *Item(const QString &text, QVariant id = QVariant())
{
    auto *item = new QStandardItem(text);
    if (id.isValid())
        item->setData(id, kIdRole);
    return item;
}

// Two models of rows with children: "a0" (children a00, a01), "a1"; "b0"
// (child b00).
struct TwoModels
{
    // Both sources are declared before the combination, so it is destroyed first, while they still
    // exist.
    CStandardItemModel a;
    CStandardItemModel b;
    CCombination_Model combined;
    TwoModels()
    {
        QStandardItem *a0 = Item("a0");
        a0->appendRow(Item("a00"));
        a0->appendRow(Item("a01"));
        a.appendRow(a0);
        a.appendRow(Item("a1"));
        QStandardItem *b0 = Item("b0");
        b0->appendRow(Item("b00"));
        b.appendRow(b0);
        // The order of these two calls fixes the joined rows: a0 is 0, a1 is 1 and b0 is 2. EXPECT
        // is used because gtest's ASSERT cannot return from a constructor.
        EXPECT_TRUE(combined.AddModel(&a));
        EXPECT_TRUE(combined.AddModel(&b));
    }
    QString Text(int row, const QModelIndex &parent = QModelIndex()) const
    {
        return combined.index(row, 0, parent).data().toString();
    }
    // Top-level texts in joined order, so one comparison checks both the count and the order.
    QStringList TopTexts() const
    {
        QStringList texts;
        for (int r = 0; r < combined.rowCount(); ++r)
            texts << Text(r);
        return texts;
    }
};

} // namespace

TEST(TextConvertTest, ToUnicodeReadsUtf8AndMarksBrokenBytes)
{
    struct Case
    {
        const char *what;
        // A std::string carries its own length, so the case with a zero inside keeps its three
        // bytes.
        std::string bytes;
        QString text;
    } cases[] = {
        {"empty", "", ""},
        {"plain", "Lobby 01", "Lobby 01"},
        {"two to four bytes", "\xC3\xA9\xE7\x9B\x91\xF0\x9F\x93\xB7", QString::fromUcs4(U"\u00E9\u76D1\U0001F4F7")},
        {"lone continuation", "a\x80z", "a?z"},
        {"cut at the end", "ab\xE7\x9B", "ab??"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"surrogate", "\xED\xA0\x80x", "???x"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"zero inside", std::string("a\0b", 3), QString::fromLatin1("a\0b", 3)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ConvertToUnicode(c.bytes), c.text) << c.what;
        // A question mark here stands for lost bytes, which cannot be turned back. The other cases
        // must survive the round trip exactly.
        if (!c.text.contains('?')) {
            EXPECT_EQ(ConvertFromUnicode(ConvertToUnicode(c.bytes)), c.bytes) << c.what;
        }
    }
    // The cast picks the pointer overload; a null pointer gives an empty text.
    EXPECT_EQ(ConvertToUnicode(static_cast<const char *>(nullptr)), QString());
    // A plain pointer has no length, so the text ends at the first zero, unlike the std::string
    // case above.
    EXPECT_EQ(ConvertToUnicode("Gate\0hidden"), QString("Gate"));
}

TEST(RegExpKindsTest, KindThirtyTwoTakesThirtyTwoCharactersWithoutControls)
{
    QRegularExpression rule;
    // A kind without a rule is reported through the return value.
    EXPECT_FALSE(RegExpForKind(7, rule));
    ASSERT_TRUE(RegExpForKind(32, rule));
    QRegularExpressionValidator validator(rule);
    // This character takes two QChars. Thirty-two of them are 64 QChars and still accepted, so the
    // rule counts characters and not QChars.
    const QString wide = QString::fromUcs4(U"\U0001F4F7");
    struct Case
    {
        const char *what;
        QString text;
        QValidator::State state;
    } cases[] = {
        {"empty", "", QValidator::Acceptable},
        {"32 letters", QString(32, 'x'), QValidator::Acceptable},
        {"33 letters", QString(33, 'x'), QValidator::Invalid},
        {"32 ideographs", QString(32, QChar(0x76D1)), QValidator::Acceptable},
        {"32 outside the basic plane", wide.repeated(32), QValidator::Acceptable},
        {"33 outside the basic plane", wide.repeated(33), QValidator::Invalid},
        {"blanks and punctuation", " Gate #2 (east) ", QValidator::Acceptable},
        {"tab", "a\tb", QValidator::Invalid},
        {"line feed", "a\nb", QValidator::Invalid},
        {"delete", QString("a") + QChar(0x7F), QValidator::Invalid},
        {"C1 control", QString("a") + QChar(0x85), QValidator::Invalid},
    };
    // Not const, because validate() takes the text by non-const reference.
    for (Case &c : cases) {
        int pos = 0;
        EXPECT_EQ(validator.validate(c.text, pos), c.state) << c.what;
    }
}

TEST(CombinationModelTest, JoinsRowsInTurnWithChildrenBelow)
{
    TwoModels m;
    // Checks the model's consistency now and at each of its signals, and aborts on the first
    // breach. It is declared after the models, so it is gone before they are.
    QAbstractItemModelTester tester(&m.combined, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(m.TopTexts(), (QStringList{"a0", "a1", "b0"}));
    const QModelIndex a0 = m.combined.index(0, 0);
    const QModelIndex b0 = m.combined.index(2, 0);
    EXPECT_EQ(m.combined.rowCount(a0), 2);
    EXPECT_EQ(m.Text(1, a0), "a01");
    EXPECT_EQ(m.Text(0, b0), "b00");
    EXPECT_EQ(m.combined.index(0, 0, b0).parent(), b0);
    EXPECT_EQ(m.combined.rowCount(m.combined.index(1, 0)), 0);
    // The models have two and one top-level rows, so 2 is the last joined row.
    EXPECT_FALSE(m.combined.index(3, 0).isValid());
    EXPECT_EQ(m.combined.MapToSource(b0), m.b.index(0, 0));
    // The way back from a source index, here for a child: its row stays 0, and its parent becomes
    // b0's joined index.
    EXPECT_EQ(m.combined.MapFromSource(m.b.item(0)->child(0)->index()), m.combined.index(0, 0, b0));

    // Data, edits and flags go to the model holding the row.
    EXPECT_TRUE(m.combined.setData(m.combined.index(0, 0, b0), "renamed"));
    EXPECT_EQ(m.b.item(0)->child(0)->text(), "renamed");
    EXPECT_TRUE(m.combined.setData(b0, 42, kIdRole));
    EXPECT_EQ(m.b.item(0)->data(kIdRole).toInt(), 42);
    m.a.item(1)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    EXPECT_EQ(m.combined.flags(m.combined.index(1, 0)), Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);

    // Headers are the combination's own.
    EXPECT_TRUE(m.combined.setHeaderData(0, Qt::Horizontal, "All"));
    EXPECT_TRUE(m.combined.setHeaderData(0, Qt::Horizontal, true, 386));
    EXPECT_EQ(m.combined.headerData(0, Qt::Horizontal).toString(), "All");
    EXPECT_TRUE(m.combined.headerData(0, Qt::Horizontal, 386).toBool());
    // The header value was kept in the combination and not passed down to the first model.
    EXPECT_FALSE(m.a.headerData(0, Qt::Horizontal, 386).isValid());

    // Refused are a model already joined, a null pointer and the combination itself, which would
    // contain its own rows.
    EXPECT_FALSE(m.combined.AddModel(&m.a));
    EXPECT_FALSE(m.combined.AddModel(nullptr));
    EXPECT_FALSE(m.combined.AddModel(&m.combined));
}

TEST(CombinationModelTest, ForwardsRowAndDataSignalsAtTheJoinedPlaces)
{
    TwoModels m;
    QAbstractItemModelTester tester(&m.combined, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&m.combined, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m.combined, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy changed(&m.combined, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&m.combined, &QAbstractItemModel::modelReset);

    // Top-level rows of the second model come after the first model's.
    m.b.insertRow(1, Item("b1"));
    // Row 1 of the second model lies behind the two rows of the first, so it is announced as 1 + 2
    // = 3, under an invalid parent because it is at the top.
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_FALSE(inserted[0][0].value<QModelIndex>().isValid());
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    // A row of the first model moves the second model's rows down.
    QPersistentModelIndex b1(m.combined.index(3, 0));
    m.a.insertRow(0, Item("a-new"));
    EXPECT_EQ(inserted[1][1].toInt(), 0);
    // The persistent index moved from 3 to 4 along with its item, so the insertion was announced
    // properly and not just visible in the data.
    EXPECT_EQ(b1.row(), 4);
    EXPECT_EQ(b1.data().toString(), "b1");
    // Children: the parent is ours, rows are the model's own.
    m.b.item(0)->appendRow(Item("b01"));
    ASSERT_EQ(inserted.size(), 3);
    // By now a-new, a0 and a1 stand before b0, so the parent is joined row 3. The child's row 1 is
    // not shifted, as offsets apply to top-level rows only.
    EXPECT_EQ(inserted[2][0].value<QModelIndex>(), m.combined.index(3, 0));
    EXPECT_EQ(inserted[2][1].toInt(), 1);

    // A row's first child brings the row's first column: no reset.
    m.a.item(2)->appendRow(Item("a10"));
    EXPECT_EQ(m.Text(0, m.combined.index(2, 0)), "a10");
    EXPECT_EQ(inserted.size(), 4);
    EXPECT_EQ(reset.size(), 0);

    m.a.removeRows(1, 2); // a0 and a1
    // Two rows removed together make one signal with the range 1 to 2. They belong to the first
    // model, so its own row numbers are the joined ones.
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(removed[0][2].toInt(), 2);
    EXPECT_EQ(m.TopTexts(), (QStringList{"a-new", "b0", "b1"}));
    m.b.item(0)->removeRow(0);
    // Only a-new is left before b0, which puts the parent at joined row 1.
    EXPECT_EQ(removed[1][0].value<QModelIndex>(), m.combined.index(1, 0));

    m.b.item(1)->setText("b1 renamed");
    ASSERT_EQ(changed.size(), 1);
    // Row 1 of the second model, shifted by the one remaining row of the first.
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), m.combined.index(2, 0));

    m.b.clear();
    // Clearing a source resets the whole combination once, and the first model's rows stay.
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(m.TopTexts(), (QStringList{"a-new"}));
}

TEST(CombinationModelTest, LayoutChangesKeepPersistentIndexesOnTheirItems)
{
    TwoModels m;
    m.b.appendRow(Item("b-c"));
    m.b.appendRow(Item("b-a"));
    QAbstractItemModelTester tester(&m.combined, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Before the sort the joined rows are a0, a1, b0, b-c, b-a, so this one starts at row 4. The
    // others watch a row of the untouched model and a child whose parent will move.
    QPersistentModelIndex ba(m.combined.index(4, 0));
    QPersistentModelIndex a1(m.combined.index(1, 0));
    QPersistentModelIndex b00(m.combined.index(0, 0, m.combined.index(2, 0)));
    QSignalSpy layout(&m.combined, &QAbstractItemModel::layoutChanged);
    m.b.sort(0, Qt::AscendingOrder); // b0, b-c, b-a become b-a, b-c, b0
    // Sorting one source is passed on as a single layout change.
    EXPECT_EQ(layout.size(), 1);
    EXPECT_EQ(m.TopTexts(), (QStringList{"a0", "a1", "b-a", "b-c", "b0"}));
    // Moved from 4 to 2: first in its own model after sorting, behind the two rows of the other.
    EXPECT_EQ(ba.row(), 2);
    EXPECT_EQ(ba.data().toString(), "b-a");
    EXPECT_EQ(a1.row(), 1);
    EXPECT_EQ(b00.data().toString(), "b00");
    // The child went along with its parent, though its own row did not change.
    EXPECT_EQ(b00.parent().data().toString(), "b0");
}

TEST(CombinationModelTest, DeletedModelLeavesTheCombination)
{
    // Held by pointer, so it can be deleted in mid-test while the combination is still in use.
    auto b = std::make_unique<QStandardItemModel>();
    b->appendRow(Item("b0"));
    CStandardItemModel a;
    a.appendRow(Item("a0"));
    CCombination_Model combined;
    combined.AddModel(&a);
    combined.AddModel(b.get());
    QAbstractItemModelTester tester(&combined, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&combined, &QAbstractItemModel::modelReset);
    b.reset();
    // The combination notices the deletion by itself, announces one reset and drops the model from
    // its list.
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(combined.rowCount(), 1);
    EXPECT_EQ(combined.GetModels(), QList<QAbstractItemModel *>{&a});
}

TEST(CombinationModelTest, KeyMappingGivesColumnsOverJoinedRolesAndKeepsChecksInTheStoreRole)
{
    QStandardItemModel devices;
    for (const char *name : {"Gate", "Lobby"}) {
        auto *item = new QStandardItem(name);
        item->setData(QString(name) + "-ip", 710);
        item->setFlags(Qt::ItemIsEnabled);
        devices.appendRow(item);
    }
    CCombination_Model model;
    model.SetColumnCount(2);
    // What column 1 displays is read from column 0 of the source under role 710, so one source
    // column feeds two joined ones.
    model.GetKeyMapping().AddMapping(1, Qt::DisplayRole, 0, 710);
    // From here on, ticks are written to role 360 of the source item and not to its own check
    // role.
    model.GetKeyMapping().SetCheckStateStore(360);
    ASSERT_TRUE(model.AddModel(&devices));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.index(1, 0).data().toString(), "Lobby");
    EXPECT_EQ(model.index(1, 1).data().toString(), "Lobby-ip");
    // Only the joined column carries the check box.
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEnabled);

    // A check goes to the store role; the joined item's own check role
    // answers only while the store is empty.
    devices.item(0)->setData(Qt::PartiallyChecked, Qt::CheckStateRole);
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(devices.item(0)->data(360).toInt(), Qt::Checked);
    // The item's own state stays partly checked, and the read below returns Checked because the
    // store now has a value and comes first.
    EXPECT_EQ(devices.item(0)->data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // Writing one tick is announced once, although it is stored under another role than the one
    // asked for.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model.index(1, 0).data(Qt::CheckStateRole).isValid());
    // -1 asks for every hit, so the size proves that just the ticked row matches.
    EXPECT_EQ(model.match(model.index(0, 0), Qt::CheckStateRole, Qt::Checked, -1, Qt::MatchExactly).size(), 1);
}

// "All" is a row of the combo model itself and takes row 0, so row 0 of an added model appears as
// row 1.
TEST(ComboBoxModelTest, AllComesFirstThenTheAddedRows)
{
    QStandardItemModel devices;
    devices.appendRow(new QStandardItem("Gate"));
    CComboBoxModel model;
    ASSERT_TRUE(model.AddComboBoxModel(&devices));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), "All");
    EXPECT_EQ(model.index(1, 0).data().toString(), "Gate");
}

TEST(SortFilterModelTest, ModeOneHidesMatchesAndNeverRowsWithoutTheRole)
{
    // A group (-1) with cameras 5 and 6, a camera 5 at the top, a row
    // without the role.
    CStandardItemModel source;
    QStandardItem *group = Item("group", -1);
    group->appendRow(Item("cam5", 5));
    group->appendRow(Item("cam6", 6));
    source.appendRow(group);
    source.appendRow(Item("top5", 5));
    source.appendRow(Item("plain"));
    source.appendRow(Item("cam55", 55));

    CSecondarySortFilterModel proxy;
    proxy.setSourceModel(&source);
    // Lets the proxy filter a row again when its data changes, which the row without the role
    // relies on further down.
    proxy.setDynamicSortFilter(true);
    proxy.setFilterKeyColumn(0);
    proxy.setFilterRole(kIdRole);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto texts = [&proxy](const QModelIndex &parent) {
        QStringList t;
        for (int r = 0; r < proxy.rowCount(parent); ++r)
            t << proxy.index(r, 0, parent).data().toString();
        return t;
    };

    // An unknown mode is refused and the current one stays in force.
    EXPECT_FALSE(proxy.SetFilterMode(2));
    EXPECT_EQ(proxy.GetFilterMode(), 0);
    ASSERT_TRUE(proxy.SetFilterMode(1));
    EXPECT_EQ(texts(QModelIndex()), (QStringList{"group", "top5", "plain", "cam55"})); // empty pattern
    // The anchors matter: without them 55 would match as well and cam55 would be hidden.
    proxy.setFilterRegularExpression(QRegularExpression("^5$"));
    // top5 matches and goes. The group's own value -1 does not match, so it stays and its children
    // are filtered one by one.
    EXPECT_EQ(texts(QModelIndex()), (QStringList{"group", "plain", "cam55"}));
    EXPECT_EQ(texts(proxy.index(0, 0)), (QStringList{"cam6"}));
    // The QRegExp form works the same; a row that changes follows.
    proxy.setFilterRegExp(QRegExp("^6$"));
    // The new pattern replaced the old one, so cam5 is back and cam6 is hidden.
    EXPECT_EQ(texts(proxy.index(0, 0)), (QStringList{"cam5"}));
    source.item(2)->setData(6, kIdRole);
    // The plain row now carries 6 and is hidden at once, while top5 is back because 5 no longer
    // matches.
    EXPECT_EQ(texts(QModelIndex()), (QStringList{"group", "top5", "cam55"}));

    // Mode 0: Qt's own filter, matching rows stay.
    ASSERT_TRUE(proxy.SetFilterMode(0));
    // Reads as "starts with -1" or "ends with 5", so -1, 5 and 55 stay. Both rows that carry 6 go:
    // cam6 and the formerly plain one.
    proxy.setFilterRegularExpression(QRegularExpression("^-1|5$"));
    EXPECT_EQ(texts(QModelIndex()), (QStringList{"group", "top5", "cam55"}));
    EXPECT_EQ(texts(proxy.index(0, 0)), (QStringList{"cam5"}));
}

TEST(LocationViewWidgetTest, ShowsThePathToTheCurrentItem)
{
    QTreeView view;
    CLocationViewWidget location;
    location.SetView(&view); // before the view has a model
    CStandardItemModel model;
    QStandardItem *group = Item("Front Gate");
    group->appendRow(Item("Camera 01"));
    model.appendRow(group);
    view.setModel(&model);
    // The bar takes up a model given to the view later only once events have run, so they are
    // processed before it is read.
    QApplication::processEvents();
    EXPECT_EQ(location.GetLocationText(), "");

    view.setCurrentIndex(model.index(0, 0, model.index(0, 0)));
    EXPECT_EQ(location.GetLocationText(), "Front Gate > Camera 01");
    group->setText("Gate");
    // Renaming a parent changes the path too, although the current item stayed the same.
    EXPECT_EQ(location.GetLocationText(), "Gate > Camera 01");
    view.setCurrentIndex(model.index(0, 0));
    EXPECT_EQ(location.GetLocationText(), "Gate");

    // Another model: the bar follows it.
    CStandardItemModel other;
    other.appendRow(Item("Lobby"));
    view.setModel(&other);
    // The same pass through the events as above, now to leave the old model for the new one.
    QApplication::processEvents();
    view.setCurrentIndex(other.index(0, 0));
    EXPECT_EQ(location.GetLocationText(), "Lobby");
    // Detaching the view also empties the text, so no path of the old view is left on show.
    location.SetView(nullptr);
    EXPECT_EQ(location.GetLocationText(), "");
}
