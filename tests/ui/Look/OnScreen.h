#pragma once
// Whether the operator can reach a window whole: its frame within an area
// of the screen, and each close button it shows whole within that area
// and within its window. For the widget tests and the tour's driver.
#include <string>

#include <QAbstractButton>
#include <QRect>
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

} // namespace test
} // namespace Talvix
