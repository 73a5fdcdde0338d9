#pragma once
// Whether the operator brings every control a window shows whole into view
// with the means an operator has: the wheel over each view that holds it
// (a scrolling page, a list, the graphics view of a scene it is embedded
// in), or else Tab onto it; and whole on the screen then. For the widget
// tests and the tour's driver.
#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/QTest>

#include "OnScreen.h"

namespace Talvix {
namespace test {

inline QRect GlobalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The view of the scene the window is embedded in; null for a window of the
// screen.
inline QGraphicsView *SceneViewOf(const QWidget *window)
{
    const QGraphicsProxyWidget *proxy = window->graphicsProxyWidget();
    if (proxy == nullptr || proxy->scene() == nullptr || proxy->scene()->views().isEmpty())
        return nullptr;
    return proxy->scene()->views().first();
}

// The widget's parent, and past the top of a scene's widget the viewport of
// the view that shows the scene; null at a window of the screen.
inline QWidget *HolderOf(const QWidget *widget)
{
    if (!widget->isWindow())
        return widget->parentWidget();
    QGraphicsView *view = SceneViewOf(widget);
    return view != nullptr ? view->viewport() : nullptr;
}

// The part of the widget that shows: what its parents, and the views of the
// scenes it lies in, leave of it.
inline QRect ShownInViews(const QWidget *widget)
{
    QRect shown = GlobalRect(widget);
    for (const QWidget *w = HolderOf(widget); w != nullptr; w = HolderOf(w))
        shown &= GlobalRect(w);
    return shown;
}

// The scrolling places that hold the widget, the innermost first.
inline std::vector<QAbstractScrollArea *> ScrollingPlacesOf(const QWidget *widget)
{
    std::vector<QAbstractScrollArea *> places;
    for (const QWidget *w = HolderOf(widget); w != nullptr; w = HolderOf(w)) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget());
        if (area != nullptr && area->viewport() == w)
            places.push_back(area);
    }
    return places;
}

// A control the operator works: a button, check box, field, list,
// drop-down, spin field or slider; not the parts of another one (a
// drop-down's field, a scroll bar, a list's column titles, a tab bar's
// arrows).
inline bool IsControl(const QWidget *widget)
{
    if (qobject_cast<const QScrollBar *>(widget) != nullptr || qobject_cast<const QHeaderView *>(widget) != nullptr)
        return false;
    for (const QWidget *p = widget->parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QComboBox *>(p) != nullptr || qobject_cast<const QAbstractSpinBox *>(p) != nullptr ||
            qobject_cast<const QTabBar *>(p) != nullptr)
            return false;
    return qobject_cast<const QAbstractButton *>(widget) != nullptr ||
           qobject_cast<const QLineEdit *>(widget) != nullptr || qobject_cast<const QComboBox *>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox *>(widget) != nullptr ||
           qobject_cast<const QAbstractItemView *>(widget) != nullptr ||
           qobject_cast<const QAbstractSlider *>(widget) != nullptr;
}

// Every widget the window holds, those of the scenes of its graphics views
// included.
inline QList<QWidget *> WidgetsOf(QWidget *window)
{
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (int i = 0; i < widgets.size(); ++i) {
        auto *view = qobject_cast<QGraphicsView *>(widgets[i]);
        if (view == nullptr || view->scene() == nullptr)
            continue;
        for (QGraphicsItem *item : view->scene()->items()) {
            if (!item->isWidget())
                continue;
            auto *proxy = qobject_cast<QGraphicsProxyWidget *>(static_cast<QGraphicsWidget *>(item));
            if (proxy == nullptr || proxy->widget() == nullptr)
                continue;
            widgets << proxy->widget();
            widgets << proxy->widget()->findChildren<QWidget *>();
        }
    }
    return widgets;
}

// The widget shows now: it, and the view of each scene it lies in (the
// widgets of a scene count as shown while their view is hidden).
inline bool IsShown(const QWidget *widget)
{
    for (const QWidget *w = widget; w != nullptr; w = HolderOf(w))
        if (!w->isVisible())
            return false;
    return true;
}

// The enabled controls the window shows now (not those of its hidden pages).
inline QList<QWidget *> ControlsOf(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *w : WidgetsOf(window))
        if (IsControl(w) && IsShown(w) && w->isEnabled())
            controls << w;
    return controls;
}

// The control's name for a failure: its class, object name and text.
inline std::string ControlName(const QWidget *control)
{
    std::string name = control->metaObject()->className();
    if (!control->objectName().isEmpty())
        name += " " + control->objectName().toStdString();
    const QVariant text = control->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        name += " \"" + text.toString().toStdString() + "\"";
    return name;
}

// A place of the view where the wheel moves the view itself, not a control
// of its scene under the pointer (a drop-down would change its value).
inline QPoint QuietSpot(QAbstractScrollArea *area)
{
    QWidget *viewport = area->viewport();
    auto *view = qobject_cast<QGraphicsView *>(area);
    if (view == nullptr)
        return viewport->rect().center(); // sent to the viewport, no child sees it
    const auto takesTheWheel = [](const QWidget *w) {
        for (; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget())
            if (qobject_cast<const QComboBox *>(w) != nullptr || qobject_cast<const QAbstractSpinBox *>(w) != nullptr ||
                qobject_cast<const QAbstractScrollArea *>(w) != nullptr ||
                qobject_cast<const QAbstractSlider *>(w) != nullptr)
                return true;
        return false;
    };
    for (int y = viewport->height() / 2; y < viewport->height(); y += 8)
        for (int x = 1; x < viewport->width(); x += 8) {
            const QPoint at(x, y);
            QGraphicsItem *item = view->itemAt(at);
            if (item == nullptr || !item->isWidget())
                return at;
            auto *proxy = qobject_cast<QGraphicsProxyWidget *>(static_cast<QGraphicsWidget *>(item));
            if (proxy == nullptr || proxy->widget() == nullptr)
                continue;
            const QPoint inWidget = proxy->mapFromScene(view->mapToScene(at)).toPoint();
            if (!takesTheWheel(proxy->widget()->childAt(inWidget)))
                return at;
        }
    return QPoint(1, viewport->height() / 2);
}

// One notch of the wheel over the view, down or right for a negative step;
// whether the view moved.
inline bool WheelNotch(QAbstractScrollArea *area, int across, int down)
{
    const int before[] = {area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()};
    const QPoint at = QuietSpot(area);
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(120 * across, 120 * down), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    return area->horizontalScrollBar()->value() != before[0] || area->verticalScrollBar()->value() != before[1];
}

// The notch that moves the part [first, last] of a line towards the part
// [from, to] of the view: -1 where it lies past the view's end, 1 where it
// starts before the view, 0 where it shows whole. A part larger than the
// view is brought in from its start.
inline int NotchTowards(int first, int last, int from, int to)
{
    if (last - first > to - from)
        return first < from ? 1 : 0;
    return last > to ? -1 : first < from ? 1 : 0;
}

// The control shows whole, within the area. A list larger than a view that
// holds it (a view of its own, which scrolls its rows and columns itself)
// shows from its top-left: only what does not fit such a view lies past its
// end.
inline bool Reached(const QWidget *control, const QRect &area)
{
    const QRect at = GlobalRect(control);
    const QRect shown = ShownInViews(control);
    if (shown == at)
        return area.contains(at);
    if (qobject_cast<const QAbstractItemView *>(control) == nullptr || shown.topLeft() != at.topLeft())
        return false;
    int narrowest = at.width();
    int lowest = at.height();
    for (const QAbstractScrollArea *place : ScrollingPlacesOf(control)) {
        narrowest = std::min(narrowest, place->viewport()->width());
        lowest = std::min(lowest, place->viewport()->height());
    }
    const bool across = shown.width() == at.width() || at.width() > narrowest;
    const bool down = shown.height() == at.height() || at.height() > lowest;
    return across && down && area.contains(shown);
}

// The wheel over each view that holds the control, the innermost first,
// notch by notch until the control lies whole in that view or the view
// moves no further.
inline void WheelTo(QWidget *control)
{
    for (QAbstractScrollArea *area : ScrollingPlacesOf(control))
        for (int notch = 0; notch < 1000; ++notch) {
            const QRect at = GlobalRect(control);
            const QRect view = GlobalRect(area->viewport());
            const int down = NotchTowards(at.top(), at.bottom(), view.top(), view.bottom());
            const int across = down != 0 ? 0 : NotchTowards(at.left(), at.right(), view.left(), view.right());
            if ((down == 0 && across == 0) || !WheelNotch(area, across, down))
                break;
        }
}

// Tab from the focus until the control has it; whether it came.
inline bool TabTo(QWidget *window, QWidget *control, int stops)
{
    if (!(control->focusPolicy() & Qt::TabFocus))
        return false;
    for (int i = 0; i < stops && !control->hasFocus(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && focus->window() == window ? focus : window, Qt::Key_Tab);
    }
    return control->hasFocus();
}

// What the check moves, put back afterwards: the views' places and the
// focus.
class CViewsKept
{
public:
    explicit CViewsKept(QWidget *window) : m_focus(QApplication::focusWidget())
    {
        for (QWidget *w : WidgetsOf(window))
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
                m_places.push_back({area, area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()});
    }
    ~CViewsKept()
    {
        if (m_focus != nullptr)
            m_focus->setFocus(Qt::OtherFocusReason);
        else if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        for (const Place &place : m_places)
            if (place.area != nullptr) {
                place.area->horizontalScrollBar()->setValue(place.across);
                place.area->verticalScrollBar()->setValue(place.down);
            }
    }

private:
    struct Place
    {
        QPointer<QAbstractScrollArea> area;
        int across, down;
    };
    std::vector<Place> m_places;
    QPointer<QWidget> m_focus;
};

// Empty when every enabled control the window shows now is brought whole
// into view and lies whole within the area (its screen's available area),
// by the wheel over the views that hold it or else by Tab onto it (a list
// larger than a view as far as that view shows, from its top-left);
// otherwise each control that is not, named, with where it lies and what
// shows of it. The views and the focus are left as they were.
inline std::string ControlsOutOfReach(QWidget *window, const QRect &area)
{
    std::string off;
    CViewsKept kept(window);
    const QList<QWidget *> controls = ControlsOf(window);
    const int stops = WidgetsOf(window).size() + 2;
    for (const QPointer<QWidget> control : controls) {
        if (control.isNull() || !IsShown(control))
            continue;
        const auto whole = [&] { return Reached(control, area); };
        if (whole())
            continue;
        WheelTo(control);
        if (whole())
            continue;
        const bool tabbed = TabTo(window, control, stops);
        if (whole())
            continue;
        off += ControlName(control) + " at " + Place(GlobalRect(control)) + " shows as " + Place(ShownInViews(control)) +
               (area.contains(GlobalRect(control)) ? "" : ", off the screen's area " + Place(area)) +
               (tabbed ? " with the focus on it" : " (the wheel brings no more of it; Tab does not reach it)") + "; ";
    }
    return off;
}

} // namespace test
} // namespace Talvix
