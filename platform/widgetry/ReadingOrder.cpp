#include "widgetry/ReadingOrder.h"

#include <QWidget>

#include <algorithm>

namespace Widgetry {

namespace {

// The widget takes a stop of Tab's: shown, enabled, taking the focus by Tab
// and not handing it to another (a control's part that has it as its focus
// proxy).
bool IsTabStop(const QWidget *pWidget, const QWidget *pPage)
{
    return pWidget->isVisibleTo(pPage) && pWidget->isEnabled() && (pWidget->focusPolicy() & Qt::TabFocus) &&
           pWidget->focusProxy() == nullptr;
}

// The widgets in order of reading: from the top, a widget that starts above
// the middle of the first one of a line on that line, each line from the
// left.
void SortAsRead(QList<QWidget *> &widgets)
{
    std::stable_sort(widgets.begin(), widgets.end(), [](const QWidget *a, const QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    for (auto line = widgets.begin(); line != widgets.end();) {
        auto end = line + 1;
        while (end != widgets.end() && (*end)->y() < (*line)->geometry().center().y())
            ++end;
        std::stable_sort(line, end, [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); });
        line = end;
    }
}

// Each part of the widget as read (the parts side by side in a line, the
// lines from the top), and each part's own stops in turn.
void CollectAsRead(QWidget *pWidget, const QWidget *pPage, QList<QWidget *> &stops)
{
    QList<QWidget *> parts;
    for (QObject *child : pWidget->children())
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow() &&
            static_cast<QWidget *>(child)->isVisibleTo(pPage))
            parts << static_cast<QWidget *>(child);
    SortAsRead(parts);
    for (QWidget *part : parts) {
        if (IsTabStop(part, pPage))
            stops << part;
        CollectAsRead(part, pPage, stops);
    }
}

} // namespace

QList<QWidget *> TabStopsAsRead(QWidget *pPage)
{
    QList<QWidget *> stops;
    if (pPage != nullptr)
        CollectAsRead(pPage, pPage, stops);
    return stops;
}

namespace {

// A widget under pPage that hands its focus to a stop it holds (a tab
// widget to its bar, a spin box to its field): Tab stops at it, and Qt
// moves what it holds along with it whenever the chain is ordered.
bool HandsFocusOn(const QWidget *pWidget)
{
    const QWidget *proxy = pWidget->focusProxy();
    return proxy != nullptr && pWidget->isAncestorOf(proxy) && (pWidget->focusPolicy() & Qt::TabFocus);
}

// What Tab meets of stop within pContainer: the outermost widget below
// pContainer that holds it and hands its focus on, or the stop itself.
QWidget *UnitWithin(QWidget *pStop, const QWidget *pContainer)
{
    QWidget *unit = pStop;
    for (QWidget *holder = pStop->parentWidget(); holder != nullptr && holder != pContainer;
         holder = holder->parentWidget())
        if (HandsFocusOn(holder))
            unit = holder;
    return unit;
}

// The chain through units, one after the other.
void Chain(const QList<QWidget *> &units)
{
    for (int i = 1; i < units.size(); ++i)
        QWidget::setTabOrder(units[i - 1], units[i]);
}

} // namespace

void OrderTabsAsRead(QWidget *pPage)
{
    // A widget that hands its focus to a stop it holds (a tab widget's bar)
    // is met by Tab once, where it is read, and Qt moves whatever it holds
    // with it. So the stops inside each such holder are chained first, from
    // its focus proxy on, and then the page's units: chaining a holder
    // against a stop inside it would make Qt cut its own chain. Ordering
    // twice leaves the chain as it was.
    const QList<QWidget *> stops = TabStopsAsRead(pPage);
    QList<QWidget *> holders;
    for (QWidget *stop : stops)
        for (QWidget *holder = stop->parentWidget(); holder != nullptr && holder != pPage;
             holder = holder->parentWidget())
            if (HandsFocusOn(holder) && !holders.contains(holder))
                holders << holder;
    // The innermost first: an outer holder moves an inner one whole.
    const auto depth = [](const QWidget *w) {
        int d = 0;
        for (; w != nullptr; w = w->parentWidget())
            ++d;
        return d;
    };
    std::stable_sort(holders.begin(), holders.end(),
                     [&depth](const QWidget *a, const QWidget *b) { return depth(a) > depth(b); });
    for (QWidget *holder : holders) {
        QWidget *proxy = holder->focusProxy();
        QList<QWidget *> units{UnitWithin(proxy, holder)};
        for (QWidget *stop : stops)
            if (holder->isAncestorOf(stop) && !units.contains(UnitWithin(stop, holder)))
                units << UnitWithin(stop, holder);
        Chain(units);
    }
    QList<QWidget *> units;
    for (QWidget *stop : stops)
        if (!units.contains(UnitWithin(stop, pPage)))
            units << UnitWithin(stop, pPage);
    Chain(units);
}

} // namespace Widgetry
