#pragma once
// Window shapes: a rectangle whose two top corners are rounded off.
#include <QRect>
#include <QRegion>

namespace Widgetry {

// The region of rect with its top corners cut along a quarter circle of
// nRadius pixels; the rectangle itself for a radius of 0 or less.
QRegion RoundedTopRect(const QRect &rect, int nRadius);

} // namespace Widgetry
