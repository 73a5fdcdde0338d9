#include "widgetry/RoundedRect.h"

#include <cmath>

namespace Widgetry {

QRegion RoundedTopRect(const QRect &rect, int nRadius)
{
    QRegion region(rect);
    if (nRadius <= 0 || rect.isEmpty())
        return region;
    const int radius = std::min(nRadius, std::min(rect.width(), rect.height()) / 2);
    // Per row of the corner band, the pixels outside the circle on each side.
    for (int row = 0; row < radius; ++row) {
        const double dy = radius - row - 0.5;
        const int cut = radius - static_cast<int>(std::floor(std::sqrt(double(radius) * radius - dy * dy) + 0.5));
        if (cut <= 0)
            continue;
        region -= QRegion(rect.left(), rect.top() + row, cut, 1);
        region -= QRegion(rect.right() - cut + 1, rect.top() + row, cut, 1);
    }
    return region;
}

} // namespace Widgetry
