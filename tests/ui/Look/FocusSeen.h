#pragma once
// Whether a keyboard operator follows the focus through a window: Tab goes
// round the window's controls, and at each stop the control with the focus
// shows it (the pixels the focus changes stand out 3:1 from the control's
// face and from the panel around it, as a box's buttons show it) and lies
// whole in view; Tab goes through a page's own controls in reading order,
// one after the other, before it leaves the page (for the window's title
// strip, say). For the widget tests and the tour's driver.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QtTest/QTest>

#include "ControlsInReach.h"
#include "EventBound.h"
#include "Readability.h"

namespace Talvix {
namespace test {

// The control that has the keyboard's focus, the widget of a scene in a
// graphics view included; null for none.
inline QWidget *FocusedControl()
{
    QWidget *focus = QApplication::focusWidget();
    auto *view = qobject_cast<QGraphicsView *>(focus);
    if (view == nullptr || view->scene() == nullptr || view->scene()->focusItem() == nullptr ||
        !view->scene()->focusItem()->isWidget())
        return focus;
    auto *proxy = qobject_cast<QGraphicsProxyWidget *>(static_cast<QGraphicsWidget *>(view->scene()->focusItem()));
    if (proxy == nullptr || proxy->widget() == nullptr)
        return focus;
    QWidget *inner = proxy->widget()->focusWidget();
    return inner != nullptr ? inner : proxy->widget();
}

// Whether the widget lies in holder, through the scenes of its views too.
inline bool HeldBy(const QWidget *holder, const QWidget *widget)
{
    for (const QWidget *w = widget; w != nullptr; w = HolderOf(w))
        if (w == holder)
            return true;
    return false;
}

// Empty when the focus shows on the control: enough of the pixels that the
// focus changes (with against without) either stand out 3:1 from its face
// (what covers most of it without the focus) and from the panel around it,
// or differ 3:1 from what they showed without it (a dark edge along a red
// face by a dark panel): as long as two lines of its text at least. A pixel
// that stood out without the focus too and changes only a little (a quarter
// of the scale in each channel at most) is not counted: text drawn again
// over a pale tint the focus lays under it shows nothing of the focus.
// Otherwise what shows, with the colours.
inline std::string FocusUnseen(const QWidget *control, const QImage &without, const QImage &with, const QColor &panel)
{
    if (without.size() != with.size())
        return "it changes its size with the focus";
    const QColor face = MeasureRegion(without, without.rect().adjusted(3, 3, -3, -3)).background;
    // A list or a scrolled text shows the focus on its frame: what its rows
    // show (a current row, a selection) may look the same with the focus
    // elsewhere. A column title shows it on the title chosen, which nothing
    // marks without the focus.
    QRect inside;
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(control))
        if (qobject_cast<const QHeaderView *>(control) == nullptr)
            inside = area->viewport()->geometry();
    const auto standsOut = [&face, &panel](const QColor &colour) {
        return ContrastRatio(colour, face) >= 3.0 && ContrastRatio(colour, panel) >= 3.0;
    };
    int standOut = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y) && !inside.contains(x, y)) {
                const QRgb now = with.pixel(x, y);
                const QRgb before = without.pixel(x, y);
                const bool plainly = std::abs(qRed(now) - qRed(before)) >= 64 ||
                                     std::abs(qGreen(now) - qGreen(before)) >= 64 ||
                                     std::abs(qBlue(now) - qBlue(before)) >= 64;
                if ((standsOut(QColor(now)) && (plainly || !standsOut(QColor(before)))) ||
                    ContrastRatio(QColor(now), QColor(before)) >= 3.0)
                    ++standOut;
            }
    const int least = 2 * control->fontMetrics().height();
    if (standOut >= least)
        return std::string();
    return std::to_string(standOut) + " pixels of its focus stand out (face " + face.name().toStdString() +
           ", panel " + panel.name().toStdString() + "), not " + std::to_string(least);
}

// The colour of the panel the control stands on: what its window shows
// just above it.
inline QColor PanelAround(QWidget *control)
{
    QWidget *top = control->window();
    const QRect at(control->mapTo(top, QPoint(0, 0)), control->size());
    const QImage around = top->grab(at.adjusted(-3, -3, 3, 3)).toImage();
    return MeasureRegion(around, QRect(0, 0, around.width(), 2)).background;
}

// A's place before B's as the widget that holds both is read: B on a later line (below A), or
// on the same line to the right. A line is led by its topmost widget; one that starts above
// that widget's middle is on its line.
inline bool ReadBefore(const QRect &a, const QRect &b)
{
    const bool aLeads = a.top() < b.top() || (a.top() == b.top() && a.left() <= b.left());
    const QRect &lead = aLeads ? a : b;
    const QRect &other = aLeads ? b : a;
    const bool sameLine = other.top() < lead.center().y();
    return sameLine ? a.left() < b.left() || (a.left() == b.left() && a.top() <= b.top()) : aLeads;
}

// Where the widget lies in what holds it: in its parent, or in its scene.
inline QRect PlaceInHolder(const QWidget *widget)
{
    if (const QGraphicsProxyWidget *proxy = widget->isWindow() ? widget->graphicsProxyWidget() : nullptr)
        return proxy->sceneBoundingRect().toRect();
    return widget->geometry();
}

// Control a before control b as a page is read: the parts of a widget are
// read as they lie in it (ReadBefore), each part whole before the next, and
// a control before what it holds. Compared where their paths to the window
// part: the two parts of the widget that holds both.
inline bool ReadBeforeInPage(const QWidget *a, const QWidget *b)
{
    std::vector<const QWidget *> pathA, pathB;
    for (const QWidget *w = a; w != nullptr; w = HolderOf(w))
        pathA.insert(pathA.begin(), w);
    for (const QWidget *w = b; w != nullptr; w = HolderOf(w))
        pathB.insert(pathB.begin(), w);
    size_t i = 0;
    while (i < pathA.size() && i < pathB.size() && pathA[i] == pathB[i])
        ++i;
    if (i == pathA.size())
        return true; // a holds b
    if (i == pathB.size())
        return false;
    return ReadBefore(PlaceInHolder(pathA[i]), PlaceInHolder(pathB[i]));
}

struct TabWalk
{
    std::vector<QPointer<QWidget>> stops; // where Tab put the focus, once round
    std::string unseen;                   // stops that do not show the focus
    std::string outOfView;                // stops Tab leaves out of view
    std::string order;                    // the page's stops out of reading order or apart
    std::string trap;                     // where Tab stays, or goes round short of the start
    QPointer<QWidget> start;              // the stop that had the focus before the first Tab
    bool walked = false;                  // the window was active and Tab went round it
};

// Whether the window holds a control other than this one (and its parts)
// that Tab could give the focus to: shown, enabled and taking the focus by
// Tab.
inline bool AnotherStopThan(QWidget *window, const QWidget *control)
{
    for (QWidget *w : WidgetsOf(window)) {
        if (w == control || control->isAncestorOf(w) || w->focusProxy() != nullptr || !HeldBy(window, w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && IsShown(w))
            return true;
    }
    return false;
}

// Tab pressed from where the focus is until it comes round again (or stops
// moving): at each stop the control with the focus shows it and lies whole
// in view within the area; with a page, the stops in it come one after the
// other in reading order, and Tab leaves the page only after its last one
// (the page: what page holds but for the window's strip). A trap is told:
// Tab that leaves the focus in the control it was in while the window has
// other stops (a table that moves from cell to cell; a control made of
// parts, a date's fields, may go through them first), that comes back to a
// stop of the round other than its first, or that goes round and never
// back to where the focus was (a loop the rest of the window lies outside
// of), or that puts the focus outside the window.
// The views and the focus are left as they were.
inline TabWalk WalkTheTabs(QWidget *window, const QRect &area, QWidget *page = nullptr,
                           const QWidget *strip = nullptr)
{
    TabWalk walk;
    CViewsKept kept(window);
    // The keys go to the active window, as the operator's do once they
    // click into it.
    if (!window->isActiveWindow()) {
        window->activateWindow();
        // The window itself: Qt counts a window as active while another
        // that belongs to the same owner or that it stands over is (a player
        // beside the clip explorer, a tool window over its page), before the
        // window system has given it the keys.
        if (!QTest::qWaitFor([window] { return window->isActiveWindow(); }, talvix::test::kEventBoundMs)) {
            walk.unseen = "the window does not become active";
            return walk;
        }
    }
    walk.walked = true;
    std::map<QWidget *, QImage> with;
    // Where the focus is before the first Tab: a stop of the window that the
    // round must come back to.
    QPointer<QWidget> &start = walk.start;
    start = FocusedControl();
    if (start != nullptr && (!HeldBy(window, start) || !(start->focusPolicy() & Qt::TabFocus) ||
                             !start->isEnabled() || !IsShown(start)))
        start = nullptr;
    // The panel around each stop as it showed with the focus there: the
    // views move on as Tab goes round.
    std::map<QWidget *, QColor> panel;
    const int limit = WidgetsOf(window).size() + 2;
    for (int i = 0; i < limit; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && focus->window() == window ? focus : window, Qt::Key_Tab);
        QWidget *now = FocusedControl();
        if (now == nullptr)
            break;
        if (!HeldBy(window, now)) {
            walk.trap += "Tab leaves the focus outside the window, on " + ControlName(now) + "; ";
            break;
        }
        if (!walk.stops.empty() && now == walk.stops.back()) {
            // A control made of parts (a date's fields, a text's links)
            // goes through them and leaves; a list or table is left at
            // once.
            if (qobject_cast<QAbstractItemView *>(now) == nullptr)
                for (int part = 0; part < 16 && now == walk.stops.back(); ++part) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                    now = FocusedControl();
                }
            if (now == nullptr || now == walk.stops.back()) {
                if (now != nullptr && AnotherStopThan(window, now))
                    walk.trap += "Tab stays in " + ControlName(now) + " at " + Place(GlobalRect(now)) + "; ";
                break;
            }
        }
        if (!walk.stops.empty() && now == walk.stops.front()) {
            if (start != nullptr && std::find(walk.stops.begin(), walk.stops.end(), start) == walk.stops.end())
                walk.trap += "Tab goes round from " + ControlName(now) + " and never back to " + ControlName(start) +
                             ", where it started; ";
            break;
        }
        if (std::find(walk.stops.begin(), walk.stops.end(), now) != walk.stops.end()) {
            walk.trap += "Tab goes from " + ControlName(walk.stops.back()) + " back to " + ControlName(now) +
                         " before the round came back to " + ControlName(walk.stops.front()) + "; ";
            break;
        }
        walk.stops.emplace_back(now);
        if (!Reached(now, area))
            walk.outOfView += ControlName(now) + " at " + Place(GlobalRect(now)) + " shows as " +
                              Place(ShownInViews(now)) + "; ";
        with[now] = now->grab().toImage();
        panel[now] = PanelAround(now);
    }
    // Without the focus anywhere, each stop as it shows then.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    for (const QPointer<QWidget> &stop : walk.stops) {
        if (stop.isNull())
            continue;
        const std::string unseen = FocusUnseen(stop, stop->grab().toImage(), with[stop], panel[stop]);
        if (!unseen.empty())
            walk.unseen += ControlName(stop) + ": " + unseen + "; ";
    }
    if (page == nullptr || walk.stops.empty())
        return walk;
    // The page's stops: one run, read from where Tab enters the page (from
    // its first as read where Tab never leaves it), each after the one
    // before.
    const auto inPage = [page, strip](const QWidget *w) {
        return HeldBy(page, w) && (strip == nullptr || !HeldBy(strip, w));
    };
    std::vector<QWidget *> round;
    for (const QPointer<QWidget> &stop : walk.stops)
        if (!stop.isNull())
            round.push_back(stop);
    const size_t n = round.size();
    size_t entry = n;
    for (size_t i = 0; i < n && entry == n; ++i)
        if (inPage(round[i]) && !inPage(round[(i + n - 1) % n]))
            entry = i;
    if (entry == n) {
        entry = 0;
        for (size_t i = 1; i < n; ++i)
            if (ReadBeforeInPage(round[i], round[entry]))
                entry = i;
    }
    size_t leaves = 0;
    for (size_t k = 0; k + 1 < n; ++k) {
        const QWidget *a = round[(entry + k) % n];
        const QWidget *b = round[(entry + k + 1) % n];
        const bool aIn = inPage(a);
        const bool bIn = inPage(b);
        if (aIn && !bIn)
            ++leaves;
        if (aIn && bIn && !ReadBeforeInPage(a, b))
            walk.order += "Tab goes back from " + ControlName(a) + " at " + Place(GlobalRect(a)) + " to " +
                          ControlName(b) + " at " + Place(GlobalRect(b)) + "; ";
    }
    if (leaves > 1 || (leaves == 1 && inPage(round[(entry + n - 1) % n])))
        walk.order += "Tab leaves the page before it has gone through it; ";
    return walk;
}

} // namespace test
} // namespace Talvix
