#pragma once
// The sub-images handed with a frame, as both renderers read them: in
// multi-picture mode up to 16 pictures with their destinations; otherwise
// the first record configures the overlay picture.
#include "DisplayRender/DisplayRender.h"

#include <cstdint>

class CSubImages
{
public:
    static constexpr int kMax = 16;

    struct Picture {
        const uint8_t *data; // this frame's only
        RegionRect destination;
        int width, height;
    };

    // Reads a frame's sub-images; false refuses the frame: a count outside
    // 0..16, a count with no array, a picture without data or destination,
    // a size outside 1..9999, or a destination that is not finite.
    // Destinations are copied; data pointers are kept for this frame only.
    bool Read(bool multiPicture, const DR_SUBIMAGE *subImages, const int32_t *count);
    // Forgets the data pointers once the frame is copied.
    void FrameDone();

    // The overlay (first record outside multi-picture mode); its enable,
    // destination and size stay until another record sets them.
    bool overlayEnabled = false;
    bool overlayHasDestination = false;
    RegionRect overlayDestination = {0, 1, 0, 1};
    const uint8_t *overlayData = nullptr;
    int overlayWidth = 0, overlayHeight = 0;
    // Multi-picture mode.
    int count = 0;
    Picture pictures[kMax] = {};
};
