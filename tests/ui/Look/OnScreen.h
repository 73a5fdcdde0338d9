#pragma once
// Whether the operator can reach a window whole: its frame within an area
// of the screen, and each close button it shows whole within that area
// and within its window; and every line of a text it shows, with its push
// buttons. For the widget tests and the tour's driver.
#include <string>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

namespace Talvix {
namespace test {

inline std::string Place(const QRect &rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x" +
           std::to_string(rect.height());
}

// The part of the widget its window shows: what its parents leave of it.
inline QRect ShownOf(const QWidget *widget)
{
    QRect shown(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    for (const QWidget *w = widget->parentWidget(); w != nullptr && !w->isWindow(); w = w->parentWidget())
        shown &= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    return shown;
}

// Empty when the window lies within the area, its close buttons too;
// otherwise what lies off it, and where.
inline std::string OffTheArea(const QWidget *window, const QRect &area)
{
    std::string off;
    if (!area.contains(window->frameGeometry()))
        off += "the window at " + Place(window->frameGeometry()) + " is not within " + Place(area) + "; ";
    static const QStringList closes{"m_pMainDialogCloseBtn", "BaseDialogCloseBtn", "m_CloseBtn", "m_pCloseBtn"};
    for (const QAbstractButton *close : window->findChildren<QAbstractButton *>()) {
        if (!closes.contains(close->objectName()) || !close->isVisibleTo(window))
            continue;
        const QRect at(close->mapToGlobal(QPoint(0, 0)), close->size());
        if (!area.contains(at) || ShownOf(close) != at)
            off += "its close button " + close->objectName().toStdString() + " at " + Place(at) + " shows as " +
                   Place(ShownOf(close)) + ", not whole within " + Place(area) + "; ";
    }
    return off;
}

// Empty when every line of the text the window shows can be brought into
// sight (its label holds the whole text, and what the window does not show
// of it at once is reached by scrolling the place it is in) and every push
// button the window shows (a dialog's answers) lies whole within the area
// and its window; otherwise what cannot be reached, and why.
inline std::string TextOutOfReach(const QWidget *window, const QString &text, const QRect &area)
{
    std::string off;
    if (!area.contains(window->frameGeometry()))
        off += "the window at " + Place(window->frameGeometry()) + " is not within " + Place(area) + "; ";
    for (const QPushButton *button : window->findChildren<QPushButton *>()) {
        if (!button->isVisibleTo(window))
            continue;
        const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (!area.contains(at) || ShownOf(button) != at)
            off += "the button \"" + button->text().toStdString() + "\" at " + Place(at) + " shows as " +
                   Place(ShownOf(button)) + ", not whole within " + Place(area) + "; ";
    }
    const QLabel *label = nullptr;
    for (const QLabel *candidate : window->findChildren<QLabel *>())
        if (candidate->text() == text && candidate->isVisibleTo(window))
            label = candidate;
    if (label == nullptr)
        return off + "no label shows the text";
    const int needed = label->heightForWidth(label->width());
    if (label->height() < needed)
        off += "the text is cut: its label is " + std::to_string(label->height()) + " high, its text needs " +
               std::to_string(needed) + "; ";
    // What the window shows of the label, and what scrolling its place
    // brings into sight.
    int reach = ShownOf(label).height();
    for (const QWidget *w = label->parentWidget(); w != nullptr && w != window; w = w->parentWidget()) {
        const auto *scroll = qobject_cast<const QAbstractScrollArea *>(w);
        if (scroll == nullptr)
            continue;
        const QScrollBar *bar = scroll->verticalScrollBar();
        const bool scrolls = bar->isVisibleTo(window) && bar->isEnabled();
        reach = ShownOf(scroll->viewport()).height() + (scrolls ? bar->maximum() - bar->minimum() : 0);
        if (scrolls && ShownOf(bar) != QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()))
            off += "its scroll bar shows as " + Place(ShownOf(bar)) + ", not whole; ";
        break;
    }
    if (reach < label->height())
        off += "only " + std::to_string(reach) + " of its " + std::to_string(label->height()) +
               " pixels can be brought into sight; ";
    return off;
}

} // namespace test
} // namespace Talvix
