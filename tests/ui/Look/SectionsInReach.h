#pragma once
// Whether the operator reaches each section of the system options as they
// show: each whole (not squeezed), brought to the top of the section view by its entry in the side
// list, and each reached by the mouse wheel, which moves the view's content
// with the side list marking a section in view, the last to its end. For the widget tests and the
// tour's driver.
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsProxyWidget>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "CfgTopWidget.h"

namespace Talvix {
namespace test {

// The row of the section the operator sees at that height of the view's
// viewport (the one drawn on top there), at its left edge, beside the
// section's fields; -1 for none.
inline int SectionSeenAt(const CCfgLeftTopWidget *view, int y)
{
    const QGraphicsItem *item = view->itemAt(QPoint(3, y));
    while (item != nullptr && item->parentItem() != nullptr)
        item = item->parentItem();
    for (int row = 0; row < view->GetItemCount(); ++row)
        if (view->GetItem(row) == item)
            return row;
    return -1;
}

inline std::string SectionName(const CCfgRightTopWidget *list, int row)
{
    if (row < 0)
        return "no section";
    const CCfgSubRight *title = list->GetTitle(row);
    return title != nullptr ? title->text().toStdString() : "section " + std::to_string(row);
}

// The section brought to the top by its side list entry, where it is not
// marked already.
inline void LeaveSectionsAt(CCfgRightTopWidget *list, int row)
{
    if (list->GetCurrentRow() != row)
        QTest::mouseClick(list->GetTitle(row), Qt::LeftButton);
    QCoreApplication::processEvents();
}

// One notch of the wheel over the view (down for a negative delta); the
// scene's y now at the view's top.
inline int WheelSections(CCfgLeftTopWidget *view, int delta)
{
    const QPoint at(3, view->viewport()->height() / 2);
    QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    return qRound(view->mapToScene(QPoint(0, 0)).y());
}

// Empty when every section is reached so; otherwise what the operator
// meets instead, naming the section. With left, the row of the section the
// operator left at the top before (the one the side list marks): it shows
// there first, and the view is left so again at the end; without, the view
// is left at its first section.
inline std::string SectionsOutOfReach(CCfgLeftTopWidget *view, CCfgRightTopWidget *list,
                                      int left = -1)
{
    std::string off;
    const int count = view->GetItemCount();
    if (count == 0)
        return "no sections";
    if (left >= 0) {
        const int seen = SectionSeenAt(view, 1);
        const int top = view->mapFromScene(view->GetItem(left)->pos()).y();
        if (seen != left || std::abs(top) > 1 || list->GetCurrentRow() != left)
            off += SectionName(list, left) + " left at the view's top: " + SectionName(list, seen) +
                   " shows there (" + SectionName(list, left) + "'s top at " + std::to_string(top) +
                   "), the side list marks " + SectionName(list, list->GetCurrentRow()) + "; ";
    }
    for (int row = 0; row < count; ++row) {
        const QWidget *section = view->GetItem(row)->widget();
        const QSize needed = section->minimumSizeHint();
        if (section->width() < needed.width() || section->height() < needed.height())
            off += SectionName(list, row) + " squeezed to " + std::to_string(section->width()) +
                   "x" + std::to_string(section->height()) + ", it needs " +
                   std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + "; ";
    }
    // The highlighted entry ignores a click: the walk starts elsewhere.
    if (list->GetCurrentRow() == count - 1)
        QTest::mouseClick(list->GetTitle(0), Qt::LeftButton);
    for (int row = count - 1; row >= 0; --row) {
        QTest::mouseClick(list->GetTitle(row), Qt::LeftButton);
        QCoreApplication::processEvents();
        const int seen = SectionSeenAt(view, 1);
        const int top = view->mapFromScene(view->GetItem(row)->pos()).y();
        if (seen != row || std::abs(top) > 1)
            off += SectionName(list, row) +
                   " asked by its side list entry: " + SectionName(list, seen) +
                   " shows at the view's top (" + SectionName(list, row) + "'s top at " +
                   std::to_string(top) + "); ";
    }
    // Down from the first section, notch by notch, to the end.
    int before = qRound(view->mapToScene(QPoint(0, 0)).y());
    bool moved = false;
    for (int notch = 0; notch < 200; ++notch) {
        const int now = WheelSections(view, -120);
        if (now == before)
            break;
        moved = true;
        before = now;
        const int marked = list->GetCurrentRow();
        bool inView = false;
        for (int y = 0; y < view->viewport()->height() && !inView; y += 4)
            inView = SectionSeenAt(view, y) == marked;
        if (!inView)
            off += "wheeled down to " + std::to_string(now) + ": the side list marks " +
                   SectionName(list, marked) + ", which is not in view; ";
    }
    if (!moved)
        off += "the wheel does not move the sections; ";
    else if (SectionSeenAt(view, 1) != count - 1)
        off += "wheeled to the end: " + SectionName(list, SectionSeenAt(view, 1)) +
               " shows at the view's top, not " + SectionName(list, count - 1) + "; ";
    // A last section taller than the view is seen to its end.
    const int end = view->mapFromScene(QPointF(0, view->GetItem(count - 1)->sceneBoundingRect().bottom())).y();
    if (moved && end > view->viewport()->height() + 1)
        off += "wheeled to the end: " + SectionName(list, count - 1) + " ends at " + std::to_string(end) +
               ", below the view's " + std::to_string(view->viewport()->height()) + "; ";
    for (int notch = 0; notch < 200 && before != 0; ++notch) {
        const int now = WheelSections(view, 120);
        if (now == before)
            break;
        before = now;
    }
    if (before != 0)
        off +=
            "wheeled up, the view stops at " + std::to_string(before) + ", above it out of reach; ";
    if (left >= 0)
        LeaveSectionsAt(list, left);
    return off;
}

} // namespace test
} // namespace Talvix
