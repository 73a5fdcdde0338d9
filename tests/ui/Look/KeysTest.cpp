// Every task by keys alone, over the family of controls a click works: each
// one Tab reaches, that shows the focus (3:1) and that does on its keys
// what its click does, Tab going on past it; what only shows takes no
// focus; Tab leaves every kind of list and table, whose current cell shows
// and whose box Space ticks; Return presses a page's focused push button;
// Escape in a dialog does what its Cancel does. Under the program's style
// sheets, with the key rules the application installs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "AppStyle.h"
#include "CfgTopWidget.h"
#include "DeviceWizzardConnectResultIndexWidget.h"
#include "EventBound.h"
#include "FocusSeen.h"
#include "LabelWithClickedSignal.h"
#include "PhotoBrowser.h"
#include "PicWithTextWidget.h"
#include "PlayButton.h"
#include "Readability.h"
#include "SliderFrame.h"
#include "TransparentLabel.h"
#include "viewbroker/ExpandTreeView.h"
#include "viewbroker/ModelRoles.h"
#include "widgetry/BaseDialogWithBottom.h"
#include "widgetry/FocusEdge.h"
#include "widgetry/HeaderView.h"
#include "widgetry/KeyRules.h"
#include "widgetry/Label.h"
#include "widgetry/PicLabelList.h"
#include "widgetry/PushButton.h"
#include "widgetry/SelfDrawnButton.h"
#include "widgetry/TableView.h"
#include "widgetry/ToolIconView.h"

namespace Talvix {
namespace test {

namespace {

class KeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The look and the key rules as the start-up sets them.
        QCoreApplication::addLibraryPath(QStringLiteral(TALVIX_PROGRAM_DIR "plugins"));
        ApplyApplicationFont();
        ApplyApplicationStyle();
        ASSERT_FALSE(qApp->styleSheet().isEmpty());
        m_rules = Widgetry::KeepTheKeyRules();
        qRegisterMetaType<Qt::SortOrder>();
        qRegisterMetaType<QListWidgetItem *>("QListWidgetItem*");
    }

    void TearDown() override
    {
        m_rules.reset();
        qApp->setStyleSheet(QString());
    }

    // A window holding a button, what holds the control, and a button made
    // after the control (the next in Tab's order).
    struct Host
    {
        std::unique_ptr<QWidget> window{new QWidget};
        QPushButton *before = nullptr;
        QWidget *middle = nullptr;
        QPushButton *after = nullptr;
    };

    // In a light dialog, whose look colours every widget in it.
    static std::unique_ptr<Host> MakeHost(bool bLightDialog = false)
    {
        auto host = std::make_unique<Host>();
        if (bLightDialog) {
            host->window.reset(new QDialog);
            host->window->setProperty("look", QStringLiteral("light"));
        }
        auto *layout = new QVBoxLayout(host->window.get());
        host->before = new QPushButton(QStringLiteral("Before"));
        host->middle = new QWidget;
        new QHBoxLayout(host->middle);
        layout->addWidget(host->before);
        layout->addWidget(host->middle, 1);
        host->window->resize(900, 420);
        return host;
    }

    // The button after, then shown and active.
    static bool Show(Host &host)
    {
        host.after = new QPushButton(QStringLiteral("After"));
        host.window->layout()->addWidget(host.after);
        host.window->show();
        host.window->activateWindow();
        return QTest::qWaitForWindowActive(host.window.get(), talvix::test::kEventBoundMs);
    }

    // Tab from the focus, at most n times, until control has it.
    static bool TabTo(QWidget *control, int n)
    {
        for (int i = 0; i < n && FocusedControl() != control; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return FocusedControl() == control;
    }

    std::unique_ptr<QObject> m_rules;
};

// A control of the family, made in a host's middle: what its keys do is
// counted by done(); settle runs after each key (a popup put away).
struct Clickable
{
    QWidget *control = nullptr;
    std::function<int()> done;
    std::function<void()> settle;
    std::shared_ptr<void> keep; // spies and models the control lives with
};

struct FamilyRow
{
    const char *name;
    std::function<Clickable(QWidget *middle)> make;
    std::vector<Qt::Key> keys; // each does the work of one click
};

QPixmap Picture(const QColor &colour)
{
    QPixmap picture(60, 60);
    picture.fill(colour);
    return picture;
}

std::shared_ptr<QSignalSpy> Spy(const QObject *sender, const char *signal)
{
    return std::make_shared<QSignalSpy>(sender, signal);
}

Clickable Counted(QWidget *control, const std::shared_ptr<QSignalSpy> &spy)
{
    return {control, [spy] { return spy->count(); }, nullptr, spy};
}

QStandardItemModel *CheckableModel(QObject *parent, int rows)
{
    auto *model = new QStandardItemModel(rows, 2, parent);
    for (int row = 0; row < rows; ++row) {
        auto *box = new QStandardItem;
        box->setCheckable(true);
        box->setCheckState(Qt::Unchecked);
        model->setItem(row, 0, box);
        model->setItem(row, 1, new QStandardItem(QStringLiteral("Device %1").arg(row)));
    }
    model->setHeaderData(1, Qt::Horizontal, QStringLiteral("Name"));
    return model;
}

// The pixels inside rect that stand out 3:1 from what covers most of it: a
// text's, a box's, a picture's.
int Ink(const QImage &picture, const QRect &rect)
{
    const QColor ground = Widgetry::CFocusEdge::MostOf(picture, rect);
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += ContrastRatio(QColor(picture.pixel(x, y)), ground) >= 3.0 ? 1 : 0;
    return n;
}

std::vector<FamilyRow> Family()
{
    return {
        {"the wizard's mode tile",
         [](QWidget *middle) {
             auto *tile = new DeviceWizzard::CPicWithTextWidget(Picture(Qt::darkBlue), "IPDomainName", nullptr, 0);
             tile->setStyleSheet(QStringLiteral("background-color: white"));
             middle->layout()->addWidget(tile);
             return Counted(tile, Spy(tile, SIGNAL(SignalClicked())));
         },
         {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}},
        {"the wizard's ExitAdding tile",
         [](QWidget *middle) {
             auto *tile = new DeviceWizzard::CPicWithTextWidget(Picture(Qt::darkRed), "ExitAdding", middle, 3);
             middle->layout()->addWidget(tile);
             return Counted(tile, Spy(tile, SIGNAL(SignalClicked())));
         },
         {Qt::Key_Space, Qt::Key_Return}},
        {"a clickable label (a tip's close cross)",
         [](QWidget *middle) {
             auto *label = new DeviceWizzard::CLabelWithClickedSignal(QStringLiteral("x"), middle);
             middle->layout()->addWidget(label);
             return Counted(label, Spy(label, SIGNAL(clicked())));
         },
         {Qt::Key_Space, Qt::Key_Return}},
        {"the toolkit's label with a listener (Switch Account)",
         [](QWidget *middle) {
             auto *label = new Widgetry::CLabel(QStringLiteral("Switch Account"), middle);
             middle->layout()->addWidget(label);
             return Counted(label, Spy(label, SIGNAL(SignalMouseClicked())));
         },
         {Qt::Key_Space, Qt::Key_Return}},
        {"the segmented button (Network Performance)",
         [](QWidget *middle) {
             auto *button = new Widgetry::CSelfDrawnButton(middle);
             button->SetSegmentCount(3);
             button->SetSegmentText(0, QStringLiteral("Normal"));
             button->SetSegmentText(1, QStringLiteral("Better"));
             button->SetSegmentText(2, QStringLiteral("Best"));
             button->SetCurrentIndex(0);
             middle->layout()->addWidget(button);
             return Counted(button, Spy(button, SIGNAL(SignalCurrentIndexChanged(int))));
         },
         {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_End, Qt::Key_Home}},
        {"the options' side list",
         [](QWidget *middle) {
             auto *list = new CCfgRightTopWidget(middle);
             for (const char *title : {"General", "Preview", "File", "Toolbar"})
                 list->AddItem(QLatin1String(title));
             middle->layout()->addWidget(list);
             return Counted(list, Spy(list, SIGNAL(SignalRowClicked(int))));
         },
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_End}},
        {"a column title whose box ticks every row",
         [](QWidget *middle) {
             auto *table = new Widgetry::CTableView(middle);
             QStandardItemModel *model = CheckableModel(table, 3);
             model->setHeaderData(0, Qt::Horizontal, 1, Widgetry::CHeaderView::kCheckBoxRole);
             table->setModel(model);
             static_cast<Widgetry::CHeaderView *>(table->horizontalHeader())->SetAutoChangeCheckbox(true);
             middle->layout()->addWidget(table);
             // Each click ticks or clears every row: the last row's box
             // flips.
             auto flips = std::make_shared<std::pair<int, int>>(0, Qt::Unchecked);
             return Clickable{table->horizontalHeader(),
                              [model, flips] {
                                  const int now = model->item(2, 0)->checkState();
                                  if (now != flips->second)
                                      ++flips->first;
                                  flips->second = now;
                                  return flips->first;
                              },
                              nullptr, flips};
         },
         {Qt::Key_Space, Qt::Key_Return}},
        {"a column title that sorts",
         [](QWidget *middle) {
             auto *table = new Widgetry::CTableView(middle);
             table->setModel(CheckableModel(table, 3));
             table->setSortingEnabled(true);
             middle->layout()->addWidget(table);
             return Counted(table->horizontalHeader(),
                            Spy(table->horizontalHeader(), SIGNAL(sortIndicatorChanged(int, Qt::SortOrder))));
         },
         {Qt::Key_Space, Qt::Key_Return}},
        {"a tree's column title with a box",
         [](QWidget *middle) {
             auto *tree = new ViewBroker::CExpandTreeView(middle);
             QStandardItemModel *model = CheckableModel(tree, 2);
             model->setHeaderData(0, Qt::Horizontal, true, ViewBroker::ROLE_HEADER_CHECKABLE);
             tree->setModel(model);
             middle->layout()->addWidget(tree);
             return Counted(tree->header(), Spy(tree->header(), SIGNAL(SignalCheckBoxClicked(int))));
         },
         {Qt::Key_Space, Qt::Key_Return}},
        {"a toolbar's icon strip",
         [](QWidget *middle) {
             auto *strip = new Widgetry::CToolIconView(middle);
             for (int id = 0; id < 3; ++id)
                 strip->AddToolIcon(Picture(Qt::darkGreen), QStringLiteral("Tool %1").arg(id), id, false);
             middle->layout()->addWidget(strip);
             return Counted(strip, Spy(strip, SIGNAL(itemClicked(QListWidgetItem *))));
         },
         {Qt::Key_Space, Qt::Key_Space}},
        {"a table whose cells act (I/O Control's outputs)",
         [](QWidget *middle) {
             auto *table = new Widgetry::CTableView(middle);
             table->setModel(CheckableModel(table, 3));
             middle->layout()->addWidget(table);
             return Counted(table, Spy(table, SIGNAL(SignalClicked(const QModelIndex &))));
         },
         {Qt::Key_Space}},
        {"a tree whose rows open (the explorer's groups)",
         [](QWidget *middle) {
             auto *tree = new ViewBroker::CExpandTreeView(middle);
             tree->setModel(CheckableModel(tree, 2));
             middle->layout()->addWidget(tree);
             return Counted(tree, Spy(tree, SIGNAL(SignalDoubleClicked(const QModelIndex &))));
         },
         {Qt::Key_Return, Qt::Key_Enter}},
        {"the player's speed button",
         [](QWidget *middle) {
             auto *button = new CPlayButton(middle);
             button->setText(QStringLiteral("1x"));
             button->setMinimumSize(60, 30);
             middle->layout()->addWidget(button);
             auto opened = std::make_shared<int>(0);
             CSliderFrame *popup = button->GetPopup();
             return Clickable{button,
                              [opened, popup] {
                                  if (popup->isVisible() && popup->GetSlider()->hasFocus())
                                      ++*opened;
                                  return *opened;
                              },
                              [popup] {
                                  // Its arrows move the speed; Return puts it away.
                                  QTest::keyClick(popup->GetSlider(), Qt::Key_Right);
                                  QTest::keyClick(popup->GetSlider(), Qt::Key_Return);
                                  EXPECT_FALSE(popup->isVisible());
                              },
                              opened};
         },
         {Qt::Key_Space, Qt::Key_Return}},
        {"the snapshot display's picture list",
         [](QWidget *middle) {
             auto *list = new Widgetry::CPicLabelList(120, 80, middle);
             list->setMinimumSize(600, 200);
             list->AddPics({QStringLiteral("one.jpg"), QStringLiteral("two.jpg"), QStringLiteral("three.jpg")});
             middle->layout()->addWidget(list);
             auto clicked = Spy(list, SIGNAL(SignalLabelClicked()));
             auto opened = Spy(list, SIGNAL(SignalLabelDbClicked(unsigned int)));
             return Clickable{list, [clicked, opened] { return clicked->count() + opened->count(); }, nullptr,
                              std::make_shared<std::pair<decltype(clicked), decltype(opened)>>(clicked, opened)};
         },
         {Qt::Key_Right, Qt::Key_Right, Qt::Key_Space, Qt::Key_Return, Qt::Key_Left}},
        {"a failed connection's cell (the cloud's domain step)",
         [](QWidget *middle) {
             using Cell = DeviceWizzard::CDeviceWizzardConnectResultIndexWidget;
             auto *cell = new Cell(Cell::kConnectFailed, QStringLiteral("The device did not answer."), 4, middle);
             middle->layout()->addWidget(cell);
             auto reconnects = Spy(cell, SIGNAL(SignalReconnect(int)));
             auto shown = std::make_shared<int>(0);
             auto *popup = cell->GetDetailPopup();
             return Clickable{
                 cell,
                 [popup, shown] {
                     // Shown with the focus on Reconnect, as the mouse shows it by entering.
                     if (QTest::qWaitFor([popup] { return popup->GetReconnectButton()->hasFocus(); },
                                         talvix::test::kEventBoundMs))
                         ++*shown;
                     return *shown;
                 },
                 [cell, popup, reconnects] {
                     // Return on Reconnect reconnects the row, and the popup goes.
                     const int before = reconnects->count();
                     QTest::keyClick(popup->GetReconnectButton(), Qt::Key_Return);
                     EXPECT_EQ(before + 1, reconnects->count());
                     EXPECT_EQ(4, reconnects->last().at(0).toInt());
                     EXPECT_FALSE(popup->isVisible());
                     EXPECT_TRUE(QTest::qWaitFor([cell] { return cell->hasFocus(); }, talvix::test::kEventBoundMs));
                 },
                 reconnects};
         },
         {Qt::Key_Space, Qt::Key_Return}},
        {"a thumbnail strip",
         [](QWidget *middle) {
             auto *strip = new CPhotoBrowser(middle);
             for (const QColor &colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
                 strip->AddPhoto(Picture(colour));
             // All three in view, each framed at a place of its own.
             strip->setFixedWidth(800);
             middle->layout()->addWidget(strip);
             // Each picture framed in turn moves the caption under it.
             auto moves = std::make_shared<std::pair<int, QPoint>>(0, strip->GetCaption()->pos());
             return Clickable{strip,
                              [strip, moves] {
                                  if (strip->GetCaption()->pos() != moves->second)
                                      ++moves->first;
                                  moves->second = strip->GetCaption()->pos();
                                  return moves->first;
                              },
                              nullptr, moves};
         },
         {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}},
    };
}

// Whatever a click works, Tab reaches, the focus shows there, its keys do
// the click's work, and Tab goes on past it.
TEST_F(KeysTest, EveryClickableControlTakesTabShowsTheFocusAndAnswersItsKeys)
{
    // A row that fails leaves the others to be tried.
    const auto check = [](const FamilyRow &row) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Host> host = MakeHost();
        const Clickable clickable = row.make(host->middle);
        QWidget *control = clickable.control;
        ASSERT_TRUE(Show(*host));
        host->before->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(TabTo(control, 2)) << "Tab never reaches it";

        // The focus shows: with it against without, where it changed.
        const QImage with = control->grab().toImage();
        ASSERT_TRUE(TabTo(host->after, 3)) << "Tab does not go on past it";
        const QImage without = control->grab().toImage();
        if (qobject_cast<QAbstractScrollArea *>(control) == nullptr) {
            EXPECT_EQ("", FocusUnseen(control, without, with, PanelAround(control)));
        } else {
            // A column title shows the focus on the title chosen, inside the
            // header: what changed stands out 3:1 from what it covered.
            int standOut = 0;
            for (int y = 0; y < with.height(); ++y)
                for (int x = 0; x < with.width(); ++x)
                    if (with.pixel(x, y) != without.pixel(x, y) &&
                        ContrastRatio(QColor(with.pixel(x, y)), QColor(without.pixel(x, y))) >= 3.0)
                        ++standOut;
            EXPECT_GE(standOut, 2 * control->fontMetrics().height());
        }

        // Each key does what a click does, once.
        int expected = 0;
        for (Qt::Key key : row.keys) {
            SCOPED_TRACE("key " + QKeySequence(key).toString().toStdString());
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, key);
            EXPECT_EQ(++expected, clickable.done());
            if (clickable.settle)
                clickable.settle();
        }
    };
    for (const FamilyRow &row : Family())
        check(row);
}

// What only shows, or whose clicks its holder takes, is no stop of Tab's.
TEST_F(KeysTest, WhatOnlyShowsTakesNoFocus)
{
    QWidget window;
    Widgetry::CLabel text(QStringLiteral("Total"), &window);
    DeviceWizzard::CLabelWithClickedSignal picture(&window);
    DeviceWizzard::CLabelWithClickedSignal heard(&window);
    const QMetaObject::Connection connection =
        QObject::connect(&heard, &DeviceWizzard::CLabelWithClickedSignal::clicked, [] {});
    EXPECT_TRUE(heard.focusPolicy() & Qt::TabFocus) << "heard, it is a control";
    QObject::disconnect(connection);
    QCoreApplication::sendPostedEvents(&heard);
    DeviceWizzard::CPicWithTextWidget tile(Picture(Qt::gray), QStringLiteral("Refresh"), &window, 3);
    Widgetry::CTableView table(&window);
    table.setModel(CheckableModel(&table, 2));
    const struct
    {
        const char *name;
        const QWidget *widget;
    } rows[] = {
        {"a label nothing listens to", &text},
        {"a clickable label nothing listens to", &picture},
        {"a clickable label no longer listened to", &heard},
        {"a column title without box or sort", table.horizontalHeader()},
    };
    for (const auto &row : rows)
        EXPECT_FALSE(row.widget->focusPolicy() & Qt::TabFocus) << row.name;
    for (const QLabel *part : tile.findChildren<QLabel *>())
        EXPECT_FALSE(part->focusPolicy() & Qt::TabFocus) << "a tile's part: " << part->text().toStdString();
}

// Every kind of list and table: Tab leaves it for the next control, the
// arrows move its current cell, its current cell shows (its box column
// too), and Space ticks the box of the current row.
TEST_F(KeysTest, TabLeavesEveryListWhoseCurrentCellShowsAndWhoseBoxSpaceTicks)
{
    struct ListRow
    {
        const char *name;
        std::function<QAbstractItemView *(QWidget *middle)> make;
    };
    const auto withModel = [](QAbstractItemView *view) {
        view->setModel(CheckableModel(view, 4));
        return view;
    };
    const ListRow rows[] = {
        {"the toolkit's table (Broadcast, Batch SyncTime, I/O Control, the LAN step)",
         [&](QWidget *middle) { return withModel(new Widgetry::CTableView(middle)); }},
        {"Qt's table (the cloud step's devices)", [&](QWidget *middle) { return withModel(new QTableView(middle)); }},
        {"a list (the activation step's devices)", [&](QWidget *middle) { return withModel(new QListView(middle)); }},
        {"a tree (the copy dialog's groups)",
         [&](QWidget *middle) { return withModel(new ViewBroker::CExpandTreeView(middle)); }},
        {"a tree widget (the device page's list)",
         [](QWidget *middle) {
             auto *tree = new QTreeWidget(middle);
             tree->setColumnCount(2);
             for (int row = 0; row < 4; ++row) {
                 auto *item = new QTreeWidgetItem(tree, {QString(), QStringLiteral("Device %1").arg(row)});
                 item->setCheckState(0, Qt::Unchecked);
             }
             return static_cast<QAbstractItemView *>(tree);
         }},
    };
    const auto check = [](const ListRow &row, bool lightDialog) {
        SCOPED_TRACE(row.name);
        SCOPED_TRACE(lightDialog ? "in a light dialog" : "on a page");
        std::unique_ptr<Host> host = MakeHost(lightDialog);
        QAbstractItemView *view = row.make(host->middle);
        host->middle->layout()->addWidget(view);
        ASSERT_TRUE(Show(*host));
        host->before->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(TabTo(view, 1));
        view->setCurrentIndex(view->model()->index(0, 0));
        QApplication::processEvents();
        const QRect cell = view->visualRect(view->currentIndex()).translated(view->viewport()->pos());
        const QImage with = view->grab().toImage();

        // The arrows move the current cell and Space ticks its box.
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(1, view->currentIndex().row());
        QTest::keyClick(view, Qt::Key_Space);
        EXPECT_EQ(Qt::Checked, view->model()->index(1, 0).data(Qt::CheckStateRole).toInt());
        EXPECT_EQ(Qt::Unchecked, view->model()->index(0, 0).data(Qt::CheckStateRole).toInt());

        // Tab goes on to the next control, not to the next cell.
        QTest::keyClick(view, Qt::Key_Tab);
        EXPECT_EQ(host->after, QApplication::focusWidget()) << "Tab stays in it";
        QTest::keyClick(host->after, Qt::Key_Backtab);
        EXPECT_EQ(view, QApplication::focusWidget()) << "Backtab stays in it";

        // The current cell shows while the list has the focus: what changes
        // on the cell stands out 3:1 from what it covers.
        view->setCurrentIndex(view->model()->index(0, 0));
        host->after->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        const QImage without = view->grab().toImage();
        int standOut = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y) &&
                    ContrastRatio(QColor(with.pixel(x, y)), QColor(without.pixel(x, y))) >= 3.0)
                    ++standOut;
        EXPECT_GE(standOut, 2 * view->fontMetrics().height()) << "the current cell hardly shows";
        // It is a frame: what the cell shows inside it (its text, its box)
        // shows as without it.
        const QRect inside = cell.adjusted(4, 4, -4, -4);
        const int inkWithout = Ink(without, inside);
        EXPECT_GT(inkWithout, 0);
        EXPECT_GE(2 * Ink(with, inside), inkWithout) << "the mark covers the cell";
    };
    for (const ListRow &row : rows)
        for (bool lightDialog : {false, true})
            check(row, lightDialog);
}

// Return presses the push button that has the focus on a page, once; in a
// box the box's own rule answers it (the focused button, not the default).
TEST_F(KeysTest, ReturnPressesTheFocusedPushButtonOnAPageAndInABox)
{
    struct ButtonRow
    {
        const char *name;
        bool inBox;
        std::function<QPushButton *(QWidget *parent)> make;
    };
    const ButtonRow rows[] = {
        {"a page's Qt push button", false, [](QWidget *parent) { return new QPushButton("Refresh", parent); }},
        {"a page's toolkit button (Save, Activate)", false,
         [](QWidget *parent) { return new Widgetry::CPushButton("Save", parent); }},
        {"a box's button", true, [](QWidget *parent) { return new Widgetry::CPushButton("Cancel", parent); }},
    };
    for (const ButtonRow &row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QWidget> window(row.inBox ? new QDialog : new QWidget);
        auto *layout = new QVBoxLayout(window.get());
        auto *other = new QPushButton(QStringLiteral("OK"), window.get());
        other->setDefault(row.inBox);
        QPushButton *button = row.make(window.get());
        layout->addWidget(other);
        layout->addWidget(button);
        QSignalSpy pressed(button, &QPushButton::clicked);
        QSignalSpy defaultPressed(other, &QPushButton::clicked);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), talvix::test::kEventBoundMs));
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(1, pressed.count());
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(2, pressed.count());
        EXPECT_EQ(0, defaultPressed.count());
    }
}

// Escape in a toolkit dialog does what its Cancel does, whatever Cancel was
// bound to; without Cancel what its close cross does.
TEST_F(KeysTest, EscapeInADialogDoesWhatItsCancelDoes)
{
    const struct
    {
        const char *name;
        bool cancelShown;
        bool closeShown;
        const char *done; // what Escape did
    } rows[] = {
        {"Cancel shown", true, true, "cancel"},
        {"Cancel hidden: the close cross", false, true, "close"},
        {"neither: the dialog rejected", false, false, "rejected"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Widgetry::CBaseDialogWithBottom dialog;
        std::string done;
        QObject sink;
        QObject::connect(dialog.GetCancelBtn(), &QPushButton::clicked, &sink, [&done] { done = "cancel"; });
        QObject::disconnect(dialog.GetCancelBtn(), &QPushButton::clicked, &dialog, nullptr);
        QObject::disconnect(dialog.GetCloseBtn(), &QPushButton::clicked, &dialog, nullptr);
        QObject::connect(dialog.GetCloseBtn(), &QPushButton::clicked, &sink, [&done] { done = "close"; });
        QObject::connect(&dialog, &QDialog::rejected, &sink, [&done] { done = "rejected"; });
        dialog.GetCancelBtn()->setVisible(row.cancelShown);
        dialog.SetCloseBtnVisible(row.closeShown);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, talvix::test::kEventBoundMs));
        dialog.GetConfirmBtn()->setFocus();
        QTest::keyClick(dialog.GetConfirmBtn(), Qt::Key_Escape);
        EXPECT_EQ(row.done, done);
    }
}

// A dialog's close cross is its last stop of Tab's: the dialog opens with
// the focus on its first control as read, Tab goes through the form as it
// is read (whatever order its fields were made in) and its buttons, then
// reaches the cross after Cancel; the cross shows the focus, and Return on
// it closes the dialog as a click.
TEST_F(KeysTest, ADialogsCloseCrossIsItsLastStopOfTab)
{
    Widgetry::CBaseDialogWithBottom dialog;
    dialog.SetCloseBtnVisible(true);
    // The lower field made first: the chain Qt makes reads it first.
    auto *lower = new QLineEdit(QStringLiteral("lower"));
    auto *upper = new QLineEdit(QStringLiteral("upper"));
    auto *form = new QVBoxLayout(dialog.GetSetUpUiWidget());
    form->addWidget(upper);
    form->addWidget(lower);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, talvix::test::kEventBoundMs));
    EXPECT_EQ(upper, QApplication::focusWidget()) << "it opens on its first control";
    const std::vector<QWidget *> after = {lower, dialog.GetConfirmBtn(), dialog.GetCancelBtn(), dialog.GetCloseBtn(),
                                          upper};
    for (QWidget *next : after) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(next, QApplication::focusWidget());
    }
    QWidget *cross = dialog.GetCloseBtn();
    cross->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(cross, QApplication::focusWidget());
    const QImage with = cross->grab().toImage();
    cross->clearFocus();
    const QImage without = cross->grab().toImage();
    EXPECT_EQ("", FocusUnseen(cross, without, with, PanelAround(cross)));
    cross->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cross, Qt::Key_Return);
    EXPECT_EQ(1, rejected.count());
}

} // namespace

} // namespace test
} // namespace Talvix
