#pragma once
// Small helpers of the renderers: releasing COM-shaped objects and
// rectangle tests.
#include "PortSupport/ComRelease.h"
#include "winshim/Types.h"

#include <algorithm>


// True when the rectangles share at least one pixel both ways.
inline bool Overlap(const winshim::RECT &a, const winshim::RECT &b)
{
    return std::min(a.right, b.right) - std::max(a.left, b.left) >= 1 &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) >= 1;
}
