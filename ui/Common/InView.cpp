#include "InView.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace Talvix {

namespace {

QRect OnScreen(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The next place above the widget that scrolls it: the scroll area whose
// viewport holds it, or the view of the scene it is embedded in; null at
// its window.
QAbstractScrollArea *ScrollingPlaceOf(const QWidget *pWidget)
{
    for (const QWidget *w = pWidget; w != nullptr;) {
        if (w->isWindow()) {
            const QGraphicsProxyWidget *proxy = w->graphicsProxyWidget();
            if (proxy == nullptr || proxy->scene() == nullptr || proxy->scene()->views().isEmpty())
                return nullptr;
            return proxy->scene()->views().first();
        }
        QWidget *parent = w->parentWidget();
        auto *area = parent != nullptr ? qobject_cast<QAbstractScrollArea *>(parent->parentWidget()) : nullptr;
        if (area != nullptr && area->viewport() == parent)
            return area;
        w = parent;
    }
    return nullptr;
}

// How far the view must move for the part [first, last] of a line to show
// in its part [from, to]: the whole, or from its start where it is larger.
int Shift(int first, int last, int from, int to)
{
    if (last - first > to - from || first < from)
        return first - from;
    if (last > to)
        return last - to;
    return 0;
}

// The stacks of pages Tab goes through in reading order.
std::vector<QPointer<QWidget>> &PagesAsRead()
{
    static std::vector<QPointer<QWidget>> pages;
    return pages;
}

class CFocusFollower : public QObject
{
public:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override
    {
        if (!pWatched->isWidgetType())
            return false;
        if (pEvent->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(pEvent)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                BringIntoView(static_cast<QWidget *>(pWatched));
        } else if (pEvent->type() == QEvent::KeyPress) {
            // Before the key moves the focus: the page as it shows now.
            const auto *key = static_cast<QKeyEvent *>(pEvent);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                const QWidget *window = static_cast<QWidget *>(pWatched)->window();
                for (const QPointer<QWidget> &pages : PagesAsRead())
                    if (!pages.isNull() && pages->window() == window)
                        OrderTabsAsRead(pages);
            }
        }
        return false;
    }
};

} // namespace

void BringIntoView(QWidget *pWidget)
{
    if (pWidget == nullptr)
        return;
    for (QAbstractScrollArea *area = ScrollingPlaceOf(pWidget); area != nullptr; area = ScrollingPlaceOf(area)) {
        const auto *list = qobject_cast<const QAbstractItemView *>(area);
        const bool byPixels = list == nullptr || list->verticalScrollMode() == QAbstractItemView::ScrollPerPixel;
        const bool acrossByPixels =
            list == nullptr || list->horizontalScrollMode() == QAbstractItemView::ScrollPerPixel;
        // The widget's place is looked at again after each move: moving one
        // bar may move the other's range.
        if (byPixels) {
            const QRect widget = OnScreen(pWidget);
            const QRect view = OnScreen(area->viewport());
            QScrollBar *bar = area->verticalScrollBar();
            bar->setValue(bar->value() + Shift(widget.top(), widget.bottom(), view.top(), view.bottom()));
        }
        if (acrossByPixels) {
            const QRect widget = OnScreen(pWidget);
            const QRect view = OnScreen(area->viewport());
            QScrollBar *bar = area->horizontalScrollBar();
            const int shift = Shift(widget.left(), widget.right(), view.left(), view.right());
            bar->setValue(bar->value() + (area->isRightToLeft() ? -shift : shift));
        }
    }
}

void TabThroughAsRead(QWidget *pPages)
{
    std::vector<QPointer<QWidget>> &pages = PagesAsRead();
    pages.erase(std::remove_if(pages.begin(), pages.end(), [](const QPointer<QWidget> &p) { return p.isNull(); }),
                pages.end());
    pages.emplace_back(pPages);
}

std::unique_ptr<QObject> FollowTheFocusIntoView()
{
    auto follower = std::make_unique<CFocusFollower>();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(follower.get());
    return follower;
}

} // namespace Talvix
