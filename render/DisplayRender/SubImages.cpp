/*
 * Validates the sub-images that come with a frame and stores them either as a list of pictures or
 * as the overlay's settings, with data pointers that last until FrameDone or the next Read.
 */
#include "DisplayRender/SubImages.h"

#include "DisplayRender/GdiDrawing.h"

namespace {

bool SizeFits(int width, int height)
{
    return width >= 1 && height >= 1 && width <= 9999 && height <= 9999;
}

} // namespace

bool CSubImages::Read(bool multiPicture, const DR_SUBIMAGE *subImages, const int32_t *countPointer)
{
    overlayData = nullptr; // only this frame's data is ever copied
    if (multiPicture && countPointer) {
        const int32_t n = *countPointer;
        // The count stays 0 until every record has passed, so a refused list leaves no pictures to
        // draw.
        count = 0;
        if (n < 0 || n > kMax || (n > 0 && !subImages))
            return false;
        for (int32_t i = 0; i < n; ++i) {
            const DR_SUBIMAGE &s = subImages[i];
            if (!s.data || !RegionRectUsable(s.destination) || !SizeFits(s.width, s.height))
                return false;
            pictures[i] = Picture{s.data, *s.destination, s.width, s.height};
        }
        count = n;
        return true;
    }
    if (subImages && subImages[0].data) {
        const DR_SUBIMAGE &s = subImages[0];
        // The size matters only for an enabled overlay, and a missing destination is allowed.
        if ((s.enable && !SizeFits(s.width, s.height)) || (s.destination && !RegionRectUsable(s.destination)))
            return false;
        overlayEnabled = s.enable != 0;
        overlayHasDestination = s.destination != nullptr;
        if (s.destination)
            overlayDestination = *s.destination;
        overlayData = s.data;
        overlayWidth = s.width;
        overlayHeight = s.height;
    }
    return true;
}

void CSubImages::FrameDone()
{
    // Only the pointers go; sizes, destinations and the count remain.
    overlayData = nullptr;
    for (Picture &p : pictures)
        p.data = nullptr;
}
