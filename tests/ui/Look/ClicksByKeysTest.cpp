// The census of what a click works (ClicksByKeys.h) and Tab's trap
// (WalkTheTabs), on a window holding one of each kind of clickable widget:
// each kind the keyboard cannot work is named, with the window's other
// controls passing; the same kinds made for the keyboard pass.
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "ClicksByKeys.h"
#include "EventBound.h"
#include "FocusSeen.h"

namespace {

using Talvix::test::ClicksOffTheKeys;
using Talvix::test::TabWalk;
using Talvix::test::WalkTheTabs;

// A frame that tells its click (as a picture tile does); with keys, it
// takes the focus by Tab and tells Space as its click.
class CClickFrame : public QFrame
{
    Q_OBJECT

public:
    explicit CClickFrame(bool keys)
    {
        setFixedSize(60, 30);
        setFocusPolicy(keys ? Qt::StrongFocus : Qt::NoFocus);
        m_keys = keys;
    }

signals:
    void SignalOpen();

protected:
    void mouseReleaseEvent(QMouseEvent *) override { emit SignalOpen(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_keys && event->key() == Qt::Key_Space)
            emit SignalOpen();
        else
            QFrame::keyPressEvent(event);
    }

private:
    bool m_keys = false;
};

// A label that tells a click (a link-like "Switch Account").
class CClickLabel : public QLabel
{
    Q_OBJECT

public:
    CClickLabel(const QString &text, bool keys) : QLabel(text) { setFocusPolicy(keys ? Qt::StrongFocus : Qt::NoFocus); }

signals:
    void SignalMouseClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *) override { emit SignalMouseClicked(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (focusPolicy() != Qt::NoFocus && event->key() == Qt::Key_Space)
            emit SignalMouseClicked();
        else
            QLabel::keyPressEvent(event);
    }
};

// A picture that acts itself on a press, telling nobody.
class CToggleFrame : public QFrame
{
public:
    explicit CToggleFrame(bool keys)
    {
        setFixedSize(40, 30);
        setFocusPolicy(keys ? Qt::StrongFocus : Qt::NoFocus);
    }
    bool on = false;

protected:
    void mousePressEvent(QMouseEvent *) override { on = !on; }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (focusPolicy() != Qt::NoFocus && event->key() == Qt::Key_Space)
            on = !on;
        else
            QFrame::keyPressEvent(event);
    }
};

// A segmented choice whose value is read later (nobody listens to it),
// painting its current segment. A stop or not; the arrows choose or not
// (Space, as on the program's, has nothing to do there).
class CSegments : public QWidget
{
    Q_OBJECT

public:
    CSegments(bool stop, bool arrows) : m_arrows(arrows)
    {
        setFixedSize(90, 24);
        setFocusPolicy(stop ? Qt::StrongFocus : Qt::NoFocus);
    }
    int current = 0;

signals:
    void SignalCurrentIndexChanged(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override { Choose(event->pos().x() * 3 / width()); }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_arrows && event->key() == Qt::Key_Right)
            Choose(qMin(current + 1, 2));
        else if (m_arrows && event->key() == Qt::Key_Left)
            Choose(qMax(current - 1, 0));
        else
            QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(current * width() / 3, 0, width() / 3, height(), Qt::red);
    }

private:
    void Choose(int index)
    {
        current = index;
        update();
        emit SignalCurrentIndexChanged(current);
    }
    bool m_arrows = false;
};

// A label of ours that tells clicks nobody listens to: plain text.
class CQuietLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CQuietLabel(const QString &text) : QLabel(text) {}

signals:
    void SignalMouseClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *) override { emit SignalMouseClicked(); }
};

// A button whose class lets Space go by.
class CDeafButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space)
            event->ignore();
        else
            QPushButton::keyPressEvent(event);
    }
};

// Takes Space from the column titles it watches, as the program's keys for
// them do, and ticks or unticks the first title's box (its state in the
// model) and, if it ticks rows, every row's first box with it; where it
// does not, those who hear the title tick them (not heard in the census).
class CTakesSpace : public QObject
{
public:
    CTakesSpace(QObject *parent, bool ticksRows) : QObject(parent), m_ticksRows(ticksRows) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Space)
            return false;
        QAbstractItemModel *rows = static_cast<QHeaderView *>(watched)->model();
        const bool all = rows->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt() != Qt::Checked;
        rows->setHeaderData(0, Qt::Horizontal, all ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        for (int r = 0; m_ticksRows && r < rows->rowCount(); ++r)
            rows->setData(rows->index(r, 0), all ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        return true;
    }

private:
    bool m_ticksRows;
};

struct Census
{
    std::string off;
    TabWalk walk;
};

// The window's Tab round and the census over it.
Census Take(QWidget &window)
{
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, talvix::test::kEventBoundMs));
    Census census;
    census.walk = WalkTheTabs(&window, QGuiApplication::primaryScreen()->geometry());
    census.off = ClicksOffTheKeys(&window, census.walk, window.findChild<QWidget *>(QStringLiteral("strip")));
    return census;
}

// One of each kind of clickable widget, made for the keyboard or not; a
// field and a push button that pass either way. Each reaction the census
// must see is connected.
void Fill(QWidget &window, bool keys, int *reactions)
{
    auto *layout = new QVBoxLayout(&window);
    const auto count = [reactions] { ++*reactions; };
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("field"));
    layout->addWidget(field);

    auto *frame = new CClickFrame(keys);
    frame->setObjectName(QStringLiteral("tile"));
    QObject::connect(frame, &CClickFrame::SignalOpen, count);
    layout->addWidget(frame);
    // A tile's caption: a part of it, that tells its click to the tile.
    auto *caption = new CClickLabel(QStringLiteral("Caption"), false);
    caption->setObjectName(QStringLiteral("caption"));
    QObject::connect(caption, &CClickLabel::SignalMouseClicked, frame, &CClickFrame::SignalOpen);
    (new QVBoxLayout(frame))->addWidget(caption);

    auto *label = new CClickLabel(QStringLiteral("Switch"), keys);
    label->setObjectName(QStringLiteral("clickLabel"));
    QObject::connect(label, &CClickLabel::SignalMouseClicked, count);
    layout->addWidget(label);

    if (!keys) {
        auto *link = new QLabel(QStringLiteral("<a href=\"#more\">More</a>"));
        link->setObjectName(QStringLiteral("link"));
        QObject::connect(link, &QLabel::linkActivated, count);
        layout->addWidget(link);
    }

    auto *toggle = new CToggleFrame(keys);
    toggle->setObjectName(QStringLiteral("picture"));
    layout->addWidget(toggle);

    auto *segments = new CSegments(keys, keys);
    segments->setObjectName(QStringLiteral("segments"));
    layout->addWidget(segments);
    if (!keys) {
        // A stop that neither Space nor an arrow works.
        auto *stuck = new CSegments(true, false);
        stuck->setObjectName(QStringLiteral("stuckSegments"));
        layout->addWidget(stuck);
    }

    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("list"));
    for (const char *text : {"Snapshot", "Record"}) {
        auto *item = new QListWidgetItem(QLatin1String(text), list);
        if (keys) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    QObject::connect(list, &QListWidget::itemClicked, count);
    list->setFixedHeight(60);
    layout->addWidget(list);

    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("combo"));
    combo->addItems({QStringLiteral("Normal"), QStringLiteral("Best")});
    combo->setFocusPolicy(keys ? Qt::StrongFocus : Qt::NoFocus);
    layout->addWidget(combo);

    auto *button = new QPushButton(QStringLiteral("Refresh"));
    button->setObjectName(QStringLiteral("button"));
    button->setFocusPolicy(keys ? Qt::StrongFocus : Qt::NoFocus);
    QObject::connect(button, &QPushButton::clicked, count);
    layout->addWidget(button);

    QPushButton *deaf = keys ? new QPushButton(QStringLiteral("Next")) : new CDeafButton(QStringLiteral("Next"));
    deaf->setObjectName(QStringLiteral("deaf"));
    QObject::connect(deaf, &QPushButton::clicked, count);
    layout->addWidget(deaf);

    // Column titles that sort: with keys, the titles take the focus and
    // Space (the way a header's keys work here: a filter takes it); the
    // first title's box ticks its rows itself, or not.
    for (const char *name : {"sorted", "titled"}) {
        if (!keys && QLatin1String(name) == QLatin1String("titled"))
            continue;
        auto *sorted = new QTableWidget(2, 2);
        sorted->setObjectName(QLatin1String(name));
        sorted->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Address")});
        sorted->setTabKeyNavigation(false);
        sorted->setSortingEnabled(true);
        sorted->setFixedHeight(90);
        if (keys) {
            sorted->horizontalHeader()->setFocusPolicy(Qt::TabFocus);
            sorted->horizontalHeader()->installEventFilter(
                new CTakesSpace(sorted, QLatin1String(name) == QLatin1String("sorted")));
        }
        layout->addWidget(sorted);
    }

    // A box read when the page is saved: nobody hears its click.
    auto *box = new QCheckBox(QStringLiteral("Auto"));
    box->setObjectName(QStringLiteral("box"));
    box->setFocusPolicy(keys ? Qt::StrongFocus : Qt::NoFocus);
    layout->addWidget(box);

    // A button nobody hears: a picture.
    auto *decor = new QPushButton(QStringLiteral("Decor"));
    decor->setObjectName(QStringLiteral("decor"));
    decor->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(decor);

    // Two radio buttons: Tab stops on the checked one, the arrows choose.
    auto *radios = new QWidget;
    auto *radioLayout = new QHBoxLayout(radios);
    for (const char *name : {"radioOn", "radioOff"}) {
        auto *radio = new QRadioButton(QLatin1String(name));
        radio->setObjectName(QLatin1String(name));
        radio->setChecked(QLatin1String(name) == QLatin1String("radioOn"));
        radioLayout->addWidget(radio);
    }
    layout->addWidget(radios);

    // A date's fields: Tab goes through them and leaves.
    auto *date = new QDateTimeEdit;
    date->setObjectName(QStringLiteral("date"));
    layout->addWidget(date);

    auto *quiet = new CQuietLabel(QStringLiteral("Plain text"));
    quiet->setObjectName(QStringLiteral("quiet"));
    layout->addWidget(quiet);

    // The title strip moves the window: not counted.
    auto *strip = new CToggleFrame(false);
    strip->setObjectName(QStringLiteral("strip"));
    layout->addWidget(strip);

    auto *ok = new QPushButton(QStringLiteral("Ok"));
    ok->setObjectName(QStringLiteral("ok"));
    QObject::connect(ok, &QPushButton::clicked, count);
    layout->addWidget(ok);

    // Last in Tab's order: a trap ends the round.
    auto *table = new QTableView;
    table->setObjectName(QStringLiteral("table"));
    auto *rows = new QStandardItemModel(3, 3, table);
    table->setModel(rows);
    table->setTabKeyNavigation(!keys);
    table->setFixedHeight(100);
    layout->addWidget(table);
}

bool Names(const std::string &off, const std::string &what)
{
    return off.find(what) != std::string::npos;
}

} // namespace

TEST(ClicksByKeysCheckTest, NamesEachClickableWidgetTheKeyboardCannotWork)
{
    QWidget window;
    int reactions = 0;
    Fill(window, false, &reactions);
    const Census census = Take(window);
    const struct
    {
        const char *name;
        const char *fault;
    } faults[] = {
        {"CClickFrame tile (it takes the mouse and its SignalOpen is connected)", "is no stop of Tab"},
        {"CClickLabel clickLabel \"Switch\" (its SignalMouseClicked is connected)", "is no stop of Tab"},
        {"QLabel link", "(its linkActivated is connected) at "},
        {"QFrame picture (it takes the mouse itself)", "is no stop of Tab"},
        {"CSegments segments (it takes the mouse and tells a change by SignalCurrentIndexChanged)",
         "is no stop of Tab"},
        {"CSegments stuckSegments (it takes the mouse and tells a change by SignalCurrentIndexChanged)",
         ": Space goes past it to what holds it"},
        {"QListWidget list (a control)", ": Space on its current row neither changes it nor tells what a click tells"},
        {"QComboBox combo", "(a control) at "},
        {"QPushButton button \"Refresh\" (its clicked is connected)", "is no stop of Tab"},
        {"QPushButton deaf \"Next\" (its clicked is connected)", ": Space goes past it to what holds it"},
        {"QCheckBox box \"Auto\" (a button that holds a state)", "is no stop of Tab"},
        {"QHeaderView (a column title that sorts)", "is no stop of Tab"},
    };
    for (const auto &fault : faults)
        EXPECT_TRUE(Names(census.off, std::string(fault.name)) && Names(census.off, fault.fault))
            << fault.name << " " << fault.fault << "\nthe census: " << census.off;
    for (const char *passes : {"field", "quiet", "strip", "\"Ok\"", "decor", "radio", "date"})
        EXPECT_FALSE(Names(census.off, passes)) << passes << " named: " << census.off;
    EXPECT_TRUE(Names(census.walk.trap, "Tab stays in QTableView table")) << census.walk.trap;
    EXPECT_EQ(0, reactions) << "the census clicked something";
}

TEST(ClicksByKeysCheckTest, PassesTheSameKindsMadeForTheKeyboard)
{
    QWidget window;
    int reactions = 0;
    Fill(window, true, &reactions);
    const Census census = Take(window);
    EXPECT_EQ("", census.off);
    EXPECT_EQ("", census.walk.trap);
    EXPECT_EQ(0, reactions) << "the census clicked something";
    for (const char *name : {"sorted", "titled"}) {
        QAbstractItemModel *rows = window.findChild<QTableWidget *>(QLatin1String(name))->model();
        EXPECT_NE(Qt::Checked, rows->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt())
            << name << ": the title's box left ticked by the census's Space on it";
        for (int r = 0; r < rows->rowCount(); ++r)
            EXPECT_NE(Qt::Checked, rows->index(r, 0).data(Qt::CheckStateRole).toInt())
                << name << ": row " << r << " left ticked by the census's Space on the column titles";
    }
    EXPECT_EQ(0, window.findChild<CSegments *>(QStringLiteral("segments"))->current)
        << "the choice the census moved by an arrow is moved back";
    auto *list = window.findChild<QListWidget *>(QStringLiteral("list"));
    EXPECT_EQ(Qt::Unchecked, list->currentItem() != nullptr ? list->currentItem()->checkState() : Qt::Checked)
        << "the list's row ticked by the census is unticked again";
}

// The last button sends Tab back to the one before it: from the first,
// Tab goes round the others and never back to the first. With three
// buttons the round's first stop is in the loop; with four it is not.
TEST(ClicksByKeysCheckTest, TabThatGoesRoundShortOfItsStartIsATrap)
{
    class CBack : public QObject
    {
    public:
        explicit CBack(QWidget *to) : m_to(to) {}

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Tab)
                return false;
            m_to->setFocus(Qt::TabFocusReason);
            return true;
        }

    private:
        QWidget *m_to;
    };
    for (const auto &round : {std::make_pair(3, "goes round from QPushButton \"B1\" and never back to QPushButton \"B0\""),
                              std::make_pair(4, "from QPushButton \"B3\" back to QPushButton \"B2\" before the round")}) {
        SCOPED_TRACE(round.first);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QList<QPushButton *> buttons;
        for (int i = 0; i < round.first; ++i) {
            buttons << new QPushButton(QStringLiteral("B%1").arg(i));
            layout->addWidget(buttons.last());
        }
        CBack back(buttons[round.first - 2]);
        buttons.last()->installEventFilter(&back);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, talvix::test::kEventBoundMs));
        buttons[0]->setFocus();
        const TabWalk walk = WalkTheTabs(&window, QGuiApplication::primaryScreen()->geometry());
        EXPECT_TRUE(Names(walk.trap, round.second)) << walk.trap;
    }
}

// Tab from the window's last button puts the focus into another window
// (as a popup that shows on a hover and takes no focus leaves it where it
// was): the walk tells it.
TEST(ClicksByKeysCheckTest, TabThatLeavesTheWindowIsATrap)
{
    QWidget other;
    auto *elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &other);
    other.show();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QPushButton(QStringLiteral("First"));
    auto *last = new QPushButton(QStringLiteral("Last"));
    layout->addWidget(first);
    layout->addWidget(last);
    class COut : public QObject
    {
    public:
        explicit COut(QWidget *to) : m_to(to) {}

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Tab)
                return false;
            m_to->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(m_to->window(), talvix::test::kEventBoundMs));
            m_to->setFocus(Qt::TabFocusReason);
            return true;
        }

    private:
        QWidget *m_to;
    } out(elsewhere);
    last->installEventFilter(&out);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, talvix::test::kEventBoundMs));
    first->setFocus();
    const TabWalk walk = WalkTheTabs(&window, QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(Names(walk.trap, "Tab leaves the focus outside the window, on QPushButton \"Elsewhere\"")) << walk.trap;
}

#include "ClicksByKeysTest.moc"

namespace {

// The focus check's measure, on pictures of a control without and with the
// focus: what the focus plainly changes counts, text drawn again over a
// pale tint does not.
TEST(FocusSeenCheckTest, CountsWhatTheFocusPlainlyChangesNotTextDrawnAgainOverATint)
{
    struct Case {
        const char *name;
        QColor face, panel, text, edgeWithout;
        QColor fillWith, textWith, edgeWith;
        bool seen;
    };
    const QColor white(Qt::white), red(0xc8, 0x28, 0x30), dark(0x2b, 0x2b, 0x2b), tint(0xe4, 0xeb, 0xf0);
    const Case cases[] = {
        {"a pale tint under the text drawn again", white, white, QColor(0x33, 0x33, 0x33), QColor(0xbf, 0xbf, 0xbf),
         tint, QColor(0x31, 0x39, 0x3f), QColor(0xa9, 0xba, 0xc6), false},
        {"a grey edge that turns red", white, white, QColor(0x33, 0x33, 0x33), QColor(0x80, 0x80, 0x80), white,
         QColor(0x33, 0x33, 0x33), QColor(0xe0, 0x00, 0x00), true},
        {"a black edge along a red face by a dark panel", red, dark, white, QColor(0xe8, 0x80, 0x86), red, white,
         Qt::black, true},
        {"a white edge on a red face by a dark panel", red, dark, white, red, red, white, white, true},
    };
    QWidget control;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = [](const QColor &fill, const QColor &text, const QColor &edge) {
            QImage image(96, 28, QImage::Format_RGB32);
            image.fill(fill);
            QPainter painter(&image);
            painter.fillRect(QRect(20, 10, 50, 8), text);
            painter.setPen(QPen(edge, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(1, 1, 94, 26));
            return image;
        };
        const QImage without = picture(c.face, c.text, c.edgeWithout);
        const QImage with = picture(c.fillWith, c.textWith, c.edgeWith);
        const std::string unseen = Talvix::test::FocusUnseen(&control, without, with, c.panel);
        EXPECT_EQ(c.seen, unseen.empty()) << unseen;
    }
}

} // namespace
