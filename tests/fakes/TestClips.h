#pragma once
// Clip files for the media tests, made by libmpv's encoding mode: H.264
// video of colour bars (the seven 75% bars across the top two thirds: grey,
// yellow, cyan, green, magenta, red, blue) and, when asked, an AAC tone.
#include <string>

#include <QColor>

namespace TestClips {

struct ClipSpec
{
    int width = 160;
    int height = 120;
    int seconds = 2;
    bool video = true;
    bool sound = true;
    // Written as the container's creation time when not empty
    // ("2016-03-05T14:07:09Z").
    std::string creationTime;
};

// Writes an MP4 file to path; false when libmpv could not make it.
bool MakeClip(const std::string &path, const ClipSpec &spec = ClipSpec());

// The colour of bar n (0-6) of the pattern, and a test that a pixel shows it
// after lossy coding and scaling.
QColor BarColour(int bar);
bool ShowsBar(QRgb pixel, int bar);

} // namespace TestClips
