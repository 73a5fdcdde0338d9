#pragma once
// Whether whatever an operator can click in a window the keyboard works
// too: every shown, enabled widget that reacts to a click is a stop of
// Tab's round and answers Space. For the widget tests and the tour's
// driver.
//
// A widget reacts to a click
// - by its class: a field, drop-down, spin field, slider, list or table,
//   tab bar, an editable text, a check box of a group; a button that holds
//   a state, belongs to a group or opens a menu (any other button by its
//   connected click, below; a button nobody hears is a picture);
// - by a click it tells: a signal named for a click, a press, a release,
//   an activation, a trigger or a toggle is connected (a label whose link
//   does something, a label or frame of ours that tells its click);
// - by handling the mouse itself: its class, one of ours, puts its own
//   code where Qt's class would take the mouse press, release or double
//   click. It reacts when its click does something: it tells nobody (it
//   acts itself), or a signal of its own is connected, or it tells of a
//   value that changed (a segmented choice read when the page is saved).
//   A label of ours that only tells of clicks nobody listens to is text.
// The mouse handling is found from the class's own virtual functions, so
// a new clickable class is found without being named here.
// Served otherwise: an unchecked radio button, whose checked one is the
// stop and whose arrows choose it; a tab bar, chosen by its arrows.
// Not counted: the parts of another control (a drop-down's field, a spin
// field's arrows, a tab bar's scroll arrows, a view's scroll bars and Qt's
// own column titles), a window itself (dragging a frameless window moves
// it), the window's title strip (it moves and sizes the window, as the
// window system's keys and the strip's own buttons do), the parts of a
// control that is itself a stop (a tile's picture and caption), and a
// dialog Qt fills itself (a file dialog: Qt's keys).
//
// Answers Space: with the focus on it, a Space press is taken by it (not
// passed on to what holds it), or turned into a click on it. It gets the
// press only, which shows that it answers, and no release, which would
// click it; what a press tells is held back (its signals are blocked), so
// that the check does nothing in the program it looks at. A list or
// table whose clicks the program listens to must do on Space what the
// click does: change its current row (tick it) or tell one of the signals
// the program listens to; there a second Space undoes what the first did.
// Fields, spin fields and sliders only need to be stops: Space types, the
// arrows move them.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QMetaMethod>
#include <QButtonGroup>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QPointer>
#include <QVariant>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include "ControlsInReach.h"
#include "FocusSeen.h"
#include "widgetry/HeaderView.h"

namespace Talvix {
namespace test {

namespace clicks {

// Reaches QObject's and QWidget's protected members through pointers to
// them, which is well-formed where a cast to a derived class would not be.
struct CObjectPeek : QObject
{
    using QObject::isSignalConnected;
    using QObject::receivers;
};
struct CWidgetPeek : QWidget
{
    using QWidget::keyPressEvent;
    using QWidget::mouseDoubleClickEvent;
    using QWidget::mousePressEvent;
    using QWidget::mouseReleaseEvent;
};

// Whether the code or data lies in one of Qt's own libraries.
inline bool InQt(const void *address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return false;
    const char *name = std::strrchr(info.dli_fname, '/');
    return std::strncmp(name != nullptr ? name + 1 : info.dli_fname, "libQt5", 6) == 0;
}

inline bool IsConnected(const QObject *object, const QMetaMethod &signal)
{
    return (object->*(&CObjectPeek::isSignalConnected))(signal);
}

inline int Receivers(const QObject *object, const QMetaMethod &signal)
{
    const QByteArray name = QByteArray::number(QSIGNAL_CODE) + signal.methodSignature();
    return (object->*(&CObjectPeek::receivers))(name.constData());
}

// How many of the view's receivers of the signal Qt's own class connects
// (a QListWidget hears its own clicks to tell them of its items): those of
// a new view of the nearest class of Qt's that it is.
inline int QtsOwnReceivers(const QAbstractItemView *view, const QMetaMethod &signal)
{
    const QMetaObject *meta = view->metaObject();
    while (meta != nullptr && !InQt(meta))
        meta = meta->superClass();
    static const std::vector<std::pair<const QMetaObject *, std::function<QAbstractItemView *()>>> made = {
        {&QListWidget::staticMetaObject, [] { return new QListWidget; }},
        {&QTableWidget::staticMetaObject, [] { return new QTableWidget; }},
        {&QTreeWidget::staticMetaObject, [] { return new QTreeWidget; }},
        {&QListView::staticMetaObject, [] { return new QListView; }},
        {&QTableView::staticMetaObject, [] { return new QTableView; }},
        {&QTreeView::staticMetaObject, [] { return new QTreeView; }},
    };
    for (const auto &kind : made)
        if (kind.first == meta) {
            const std::unique_ptr<QAbstractItemView> fresh(kind.second());
            return Receivers(fresh.get(), signal);
        }
    return 0;
}

// The code the widget's class runs for a virtual member function of
// QWidget, read from the widget's table of virtual functions (the Itanium
// C++ ABI of g++ and clang: a pointer to a virtual member function holds 1
// plus the function's offset in that table); null for a member that is not
// virtual.
template <class Member> const void *CodeOf(const QWidget *widget, Member member)
{
    struct Representation
    {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(Member) == sizeof(Representation), "a pointer to a member function of the Itanium ABI");
    Representation representation;
    std::memcpy(&representation, &member, sizeof representation);
    if ((representation.pointer & 1) == 0)
        return nullptr;
    const void *const *table = *reinterpret_cast<const void *const *const *>(widget);
    return table[(representation.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void *))];
}

// Whether the widget's class takes the mouse with code of its own (ours,
// not Qt's).
inline bool HandlesTheMouse(const QWidget *widget)
{
    for (const void *code : {CodeOf(widget, &CWidgetPeek::mousePressEvent),
                             CodeOf(widget, &CWidgetPeek::mouseReleaseEvent),
                             CodeOf(widget, &CWidgetPeek::mouseDoubleClickEvent)})
        if (code != nullptr && !InQt(code))
            return true;
    return false;
}

inline bool NamedForAClick(const QMetaMethod &signal)
{
    // "activated", not "activation": a device's activation is no click.
    static const std::regex click("click|press|releas|activated|trigger|toggl", std::regex::icase);
    return std::regex_search(signal.name().toStdString(), click);
}

inline bool NamedForAChange(const QMetaMethod &signal)
{
    return signal.name().contains("Changed");
}

// The widget's signals, those of its classes of ours only (ours) or every
// one.
inline std::vector<QMetaMethod> SignalsOf(const QWidget *widget, bool ours)
{
    std::vector<QMetaMethod> found;
    for (const QMetaObject *meta = widget->metaObject(); meta != nullptr; meta = meta->superClass()) {
        if (ours && InQt(meta))
            continue;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                found.push_back(meta->method(i));
    }
    return found;
}

// Qt's parts of a view that its own keys stand for: its scroll bars, a
// table's corner button (column titles: ColumnTitlesClick).
inline bool IsQtPartOfAView(const QWidget *widget)
{
    if (!InQt(widget->metaObject()) || qobject_cast<const QHeaderView *>(widget) != nullptr)
        return false;
    return qobject_cast<const QScrollBar *>(widget) != nullptr ||
           qobject_cast<const QAbstractItemView *>(widget->parentWidget()) != nullptr;
}

// What a click on the column titles does that the view's keys do not: sort
// by a column (the sort shows), or tick a column's every row by its box (a
// section that shows the toolkit's box). Selecting a column, Qt's own
// answer to a click there, is no task of the operator's.
inline std::string ColumnTitlesClick(const QHeaderView *header)
{
    if (header->isSortIndicatorShown())
        return "a column title that sorts";
    const QAbstractItemModel *model = header->model();
    for (int section = 0; model != nullptr && section < header->count(); ++section)
        if (model->headerData(section, header->orientation(), Widgetry::CHeaderView::kCheckBoxRole).toInt() == 1)
            return "a column title's box that ticks its rows";
    return std::string();
}

// A part of a drop-down, spin field or tab bar.
inline bool IsPartOfACompound(const QWidget *widget)
{
    for (const QWidget *p = widget->parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QComboBox *>(p) != nullptr || qobject_cast<const QAbstractSpinBox *>(p) != nullptr ||
            qobject_cast<const QTabBar *>(p) != nullptr)
            return true;
    return false;
}

// Fields, spin fields and sliders: a click there gives the focus and
// places the cursor or the value, which Tab and the arrows do; a tab bar's
// tabs are chosen by its arrows.
inline bool TakesTyping(const QWidget *widget)
{
    if (qobject_cast<const QTabBar *>(widget) != nullptr)
        return true;
    if (qobject_cast<const QLineEdit *>(widget) != nullptr || qobject_cast<const QAbstractSpinBox *>(widget) != nullptr ||
        qobject_cast<const QAbstractSlider *>(widget) != nullptr)
        return true;
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(widget))
        return !text->isReadOnly();
    return false;
}

} // namespace clicks

// Why the widget reacts to a click; empty when it does not.
inline std::string ReactsToAClick(const QWidget *widget)
{
    using namespace clicks;
    if (widget->isWindow() || IsQtPartOfAView(widget) || IsPartOfACompound(widget))
        return std::string();
    if (const auto *header = qobject_cast<const QHeaderView *>(widget))
        return header->isHidden() ? std::string() : ColumnTitlesClick(header);
    if (qobject_cast<const QComboBox *>(widget) != nullptr ||
        (qobject_cast<const QAbstractItemView *>(widget) != nullptr && qobject_cast<const QHeaderView *>(widget) == nullptr) ||
        qobject_cast<const QLineEdit *>(widget) != nullptr || qobject_cast<const QAbstractSpinBox *>(widget) != nullptr ||
        qobject_cast<const QAbstractSlider *>(widget) != nullptr || qobject_cast<const QTabBar *>(widget) != nullptr)
        return "a control";
    // A button does something when it holds a state (a box, a toggle), a
    // group hears it, it opens a menu, or its click is connected (below); a
    // button nobody hears is a picture.
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        if (button->isCheckable())
            return "a button that holds a state";
        if (button->group() != nullptr)
            return "a button of a group";
        const auto *push = qobject_cast<const QPushButton *>(widget);
        const auto *tool = qobject_cast<const QToolButton *>(widget);
        if ((push != nullptr && push->menu() != nullptr) || (tool != nullptr && tool->menu() != nullptr))
            return "a button with a menu";
    }
    if (const auto *text = qobject_cast<const QTextEdit *>(widget); text != nullptr && !text->isReadOnly())
        return "an editable text";
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(widget); text != nullptr && !text->isReadOnly())
        return "an editable text";
    if (const auto *group = qobject_cast<const QGroupBox *>(widget); group != nullptr && group->isCheckable())
        return "a group's check box";
    for (const QMetaMethod &signal : SignalsOf(widget, false))
        if (NamedForAClick(signal) && IsConnected(widget, signal))
            return "its " + signal.name().toStdString() + " is connected";
    if (!HandlesTheMouse(widget))
        return std::string();
    const std::vector<QMetaMethod> own = SignalsOf(widget, true);
    if (own.empty())
        return "it takes the mouse itself";
    for (const QMetaMethod &signal : own) {
        if (IsConnected(widget, signal))
            return "it takes the mouse and its " + signal.name().toStdString() + " is connected";
        if (NamedForAChange(signal))
            return "it takes the mouse and tells a change by " + signal.name().toStdString();
    }
    return std::string();
}

namespace clicks {

// What the probe sees while a Space goes to the widget: whether a Space
// key reached what holds it (the widget left it), and whether a mouse
// press reached the widget (the key made a click). Space passed on is
// taken here, so that nothing around the widget acts on it; a modal window
// that opens meanwhile is closed at once.
class CSpaceProbe : public QObject
{
public:
    explicit CSpaceProbe(QWidget *widget, int key = Qt::Key_Space) : m_widget(widget), m_key(key)
    {
        qApp->installEventFilter(this);
    }
    ~CSpaceProbe() override { qApp->removeEventFilter(this); }

    bool passedOn = false;
    bool clicked = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget == nullptr || m_widget.isNull())
            return false;
        const QEvent::Type type = event->type();
        // The press is what a widget answers or passes on; Qt's widgets
        // pass every release on.
        if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key && widget != m_widget &&
            widget->isAncestorOf(m_widget)) {
            passedOn = true;
            event->accept();
            return true;
        }
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) &&
            (widget == m_widget || m_widget->isAncestorOf(widget)))
            clicked = true;
        if (type == QEvent::Show && widget->isWindow() && widget->isModal())
            QTimer::singleShot(0, widget, [widget] {
                if (auto *dialog = qobject_cast<QDialog *>(widget))
                    dialog->reject();
                else
                    widget->close();
            });
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    int m_key;
};

inline void Space(QWidget *widget, bool press, bool release)
{
    if (press) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(widget, &down);
    }
    if (release) {
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(widget, &up);
    }
}

// The popups open now.
inline QList<QWidget *> OpenPopups()
{
    QList<QWidget *> popups;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Popup)
            popups << w;
    return popups;
}

inline void ClosePopupsBut(const QList<QWidget *> &before)
{
    for (QWidget *popup : OpenPopups())
        if (!before.contains(popup))
            popup->close();
}

// A list or table the program listens to by a click: what Space does
// there. Empty when it does what a click does.
inline std::string ViewSpace(QAbstractItemView *view)
{
    // What the program hears of the view: its receivers beyond Qt's own.
    std::vector<QMetaMethod> heard;
    bool clickHeard = false;
    for (const QMetaMethod &signal : SignalsOf(view, false))
        if (signal.name() != "destroyed" && signal.name() != "objectNameChanged" &&
            Receivers(view, signal) > QtsOwnReceivers(view, signal)) {
            heard.push_back(signal);
            clickHeard = clickHeard || NamedForAClick(signal);
        }
    const QModelIndex current = view->currentIndex();
    if (!clickHeard || !current.isValid() || view->model() == nullptr)
        return std::string();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const QMetaMethod &signal : heard)
        spies.push_back(std::make_unique<QSignalSpy>(view, signal));
    QSignalSpy changed(view->model(), &QAbstractItemModel::dataChanged);
    CSpaceProbe probe(view);
    Space(view, true, true);
    bool told = false;
    for (const auto &spy : spies)
        told = told || !spy->isEmpty();
    const bool ticked = !changed.isEmpty();
    if (told || ticked)
        Space(view, true, true); // back as it was
    if (probe.passedOn)
        return "Space on its current row goes past it";
    if (!told && !ticked)
        return "Space on its current row neither changes it nor tells what a click tells";
    return std::string();
}

// The boxes of a model's cells and of its column and row titles, to be put
// back as they were.
class CBoxesKept
{
public:
    explicit CBoxesKept(QAbstractItemModel *model) : m_model(model) { m_boxes = Boxes(); }
    bool Changed() const { return !m_model.isNull() && Boxes() != m_boxes; }
    ~CBoxesKept()
    {
        if (!Changed() || Boxes().size() != m_boxes.size())
            return;
        size_t i = 0;
        for (int r = 0; r < m_model->rowCount(); ++r)
            for (int c = 0; c < m_model->columnCount(); ++c, ++i)
                if (m_model->index(r, c).data(Qt::CheckStateRole) != m_boxes[i])
                    m_model->setData(m_model->index(r, c), m_boxes[i], Qt::CheckStateRole);
        for (Qt::Orientation titles : {Qt::Horizontal, Qt::Vertical})
            for (int t = 0; t < (titles == Qt::Horizontal ? m_model->columnCount() : m_model->rowCount()); ++t, ++i)
                if (m_model->headerData(t, titles, Qt::CheckStateRole) != m_boxes[i])
                    m_model->setHeaderData(t, titles, m_boxes[i], Qt::CheckStateRole);
    }

private:
    std::vector<QVariant> Boxes() const
    {
        std::vector<QVariant> boxes;
        if (m_model.isNull())
            return boxes;
        for (int r = 0; r < m_model->rowCount(); ++r)
            for (int c = 0; c < m_model->columnCount(); ++c)
                boxes.push_back(m_model->index(r, c).data(Qt::CheckStateRole));
        for (Qt::Orientation titles : {Qt::Horizontal, Qt::Vertical})
            for (int t = 0; t < (titles == Qt::Horizontal ? m_model->columnCount() : m_model->rowCount()); ++t)
                boxes.push_back(m_model->headerData(t, titles, Qt::CheckStateRole));
        return boxes;
    }

    QPointer<QAbstractItemModel> m_model;
    std::vector<QVariant> m_boxes;
};

// Empty when the focused widget answers Space; otherwise what it does.
inline std::string AnswersSpace(QWidget *widget)
{
    auto *view = qobject_cast<QAbstractItemView *>(widget);
    if (view != nullptr && qobject_cast<QHeaderView *>(view) == nullptr)
        return ViewSpace(view);
    // Column titles' keys click a title as Space goes down: its box ticks
    // (and with it, or through those who hear it, every row). A second
    // Space unticks it through the title's own keys, and what is left is
    // put back.
    auto *header = qobject_cast<QHeaderView *>(widget);
    const CBoxesKept boxes(header != nullptr ? header->model() : nullptr);
    auto *button = qobject_cast<QAbstractButton *>(widget);
    const bool wasChecked = button != nullptr && button->isChecked();
    const QList<QWidget *> popups = OpenPopups();
    CSpaceProbe probe(widget);
    {
        // A button presses on Space and clicks on its release: the press
        // shows that it answers, and no click follows (the widget is left
        // with the focus moved on, which lets a pressed key go).
        const QSignalBlocker quiet(widget);
        Space(widget, true, false);
        if (header != nullptr && boxes.Changed())
            Space(widget, true, false);
        if (button != nullptr) {
            button->setDown(false);
            if (button->isChecked() != wasChecked)
                button->setChecked(wasChecked);
        }
    }
    ClosePopupsBut(popups);
    if (probe.passedOn && !probe.clicked)
        return "Space goes past it to what holds it";
    return std::string();
}

// A choice among segments or items that is neither a button nor a list
// (a segmented button, the options' side list): the arrows move it, and
// Space has nothing more to do there (on a list, Space does what a click on
// a row does). Whether an arrow, taken by the widget itself, changes what it
// shows, and the opposite one shows it as it was again (the choice left as
// it was). Its signals are held meanwhile: what a choice sets off (a page
// scrolled to its section, a setting told) is the walk's to try, not the
// census's.
inline bool ChoosesByArrows(QWidget *widget)
{
    if (qobject_cast<QAbstractButton *>(widget) != nullptr || qobject_cast<QAbstractItemView *>(widget) != nullptr)
        return false;
    const QSignalBlocker quiet(widget);
    const auto press = [widget](int key) {
        CSpaceProbe probe(widget, key);
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &up);
        return !probe.passedOn;
    };
    for (const auto &keys : {std::make_pair(Qt::Key_Right, Qt::Key_Left), std::make_pair(Qt::Key_Left, Qt::Key_Right),
                             std::make_pair(Qt::Key_Down, Qt::Key_Up), std::make_pair(Qt::Key_Up, Qt::Key_Down)}) {
        const QImage before = widget->grab().toImage();
        if (!press(keys.first))
            continue;
        if (widget->grab().toImage() == before)
            continue;
        press(keys.second);
        return widget->grab().toImage() == before;
    }
    return false;
}

} // namespace clicks

// An unchecked button among exclusive ones (radio buttons): Tab stops on
// the checked one of them and the arrows move among them; it is served
// when one of its set is a stop.
inline bool ChosenByArrows(const QWidget *widget, const std::vector<QPointer<QWidget>> &stops)
{
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    if (button == nullptr || button->isChecked())
        return false;
    QList<QAbstractButton *> set;
    if (button->group() != nullptr && button->group()->exclusive())
        set = button->group()->buttons();
    else if (button->autoExclusive() && button->parentWidget() != nullptr)
        for (QAbstractButton *other :
             button->parentWidget()->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly))
            if (other->autoExclusive())
                set << other;
    for (QAbstractButton *other : set)
        if (other != button && std::find(stops.begin(), stops.end(), other) != stops.end())
            return true;
    return false;
}

// The clickable widget is a part of a control that is a stop (a tile's
// picture and caption), not a control of its own: something between it and
// its window, other than a view or a scrolled area (which hold controls of
// their own), is a clickable stop.
inline bool PartOfAStop(const QWidget *widget, const std::vector<QPointer<QWidget>> &stops)
{
    for (const QWidget *p = HolderOf(widget); p != nullptr && !p->isWindow(); p = HolderOf(p)) {
        if (qobject_cast<const QAbstractScrollArea *>(p) != nullptr)
            return false;
        if (std::find(stops.begin(), stops.end(), p) != stops.end() && !ReactsToAClick(p).empty())
            return true;
    }
    return false;
}

// The clickable widget is the picture or the joint of a row whose text
// button is a stop (the management column's rows): a button that shows no
// text, in the same row of a layout as a stop that is a button with text.
// The row is one entry for the keyboard, its text the stop.
inline bool PartOfARow(const QWidget *widget, const std::vector<QPointer<QWidget>> &stops)
{
    const auto *part = qobject_cast<const QAbstractButton *>(widget);
    if (part == nullptr || !part->text().isEmpty() || part->parentWidget() == nullptr)
        return false;
    const std::function<bool(const QLayout *)> inRowWithAStop = [&](const QLayout *layout) {
        if (layout == nullptr)
            return false;
        bool holdsPart = false;
        bool holdsStop = false;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item->layout() != nullptr && inRowWithAStop(item->layout()))
                return true;
            const auto *button = qobject_cast<const QAbstractButton *>(item->widget());
            if (button == nullptr)
                continue;
            holdsPart = holdsPart || button == part;
            holdsStop = holdsStop || (button != part && !button->text().isEmpty() &&
                                      std::find(stops.begin(), stops.end(), button) != stops.end());
        }
        return holdsPart && holdsStop && qobject_cast<const QBoxLayout *>(layout) != nullptr;
    };
    return inRowWithAStop(part->parentWidget()->layout());
}

// Empty when every shown, enabled widget of the window that reacts to a
// click is one of the stops of Tab's round and answers Space (the round:
// WalkTheTabs's); otherwise each one that is not, named with why it
// counts. The strip (may be null) is the window's title strip. The views
// and the focus are left as they were.
inline std::string ClicksOffTheKeys(QWidget *window, const TabWalk &walk, const QWidget *strip = nullptr)
{
    // A window that could not be made active was not walked: the walk
    // tells it. A dialog that Qt fills itself (a file dialog) has Qt's keys
    // and Qt's listeners of its lists.
    const QMetaObject *kind = window->metaObject();
    const bool qtsOwn = clicks::InQt(kind) && kind != &QWidget::staticMetaObject &&
                        kind != &QDialog::staticMetaObject && kind != &QFrame::staticMetaObject;
    if (!walk.walked || qtsOwn)
        return std::string();
    std::string off;
    // The round's stops, and where it started (a trap may have cut the
    // round short of it).
    std::vector<QPointer<QWidget>> stops = walk.stops;
    if (walk.start != nullptr)
        stops.push_back(walk.start);
    CViewsKept kept(window);
    std::vector<QPointer<QWidget>> clickable;
    std::vector<std::string> why;
    for (QWidget *w : WidgetsOf(window)) {
        // Not those of another window it holds (a dialog over it).
        if (w == strip || !w->isEnabled() || !IsShown(w) || !HeldBy(window, w))
            continue;
        const std::string reason = ReactsToAClick(w);
        if (!reason.empty() && !PartOfAStop(w, stops) && !PartOfARow(w, stops)) {
            clickable.emplace_back(w);
            why.push_back(reason);
        }
    }
    for (size_t i = 0; i < clickable.size(); ++i) {
        QWidget *w = clickable[i];
        if (w == nullptr || !IsShown(w))
            continue;
        const std::string name = ControlName(w) + " (" + why[i] + ")";
        if (std::find(stops.begin(), stops.end(), w) == stops.end() && !ChosenByArrows(w, stops)) {
            off += name + " at " + Place(GlobalRect(w)) + " is no stop of Tab; ";
            continue;
        }
        if (clicks::TakesTyping(w) || ChosenByArrows(w, stops))
            continue;
        w->setFocus(Qt::TabFocusReason);
        if (!w->hasFocus())
            continue; // its window is not the active one: the round was not Tab's
        const std::string space = clicks::AnswersSpace(w);
        if (!space.empty() && !clicks::ChoosesByArrows(w))
            off += name + ": " + space + "; ";
    }
    return off;
}

} // namespace test
} // namespace Talvix
