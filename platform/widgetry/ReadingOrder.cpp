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

void OrderTabsAsRead(QWidget *pPage)
{
    // A stop that a widget holding it hands its focus to (a tab widget's
    // bar) is ordered as that widget: Qt moves the holder with the stops it
    // holds, and Tab, which also stops at the holder, meets both at one
    // place in the chain, not twice.
    QList<QWidget *> stops = TabStopsAsRead(pPage);
    for (QWidget *&stop : stops)
        for (QWidget *holder = stop->parentWidget(); holder != nullptr && holder != pPage;
             holder = holder->parentWidget())
            if (holder->focusProxy() == stop && (holder->focusPolicy() & Qt::TabFocus))
                stop = holder;
    for (int i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace Widgetry
