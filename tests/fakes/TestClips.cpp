/*
 * Turns a ClipSpec into a lavfi graph that libmpv encodes as an MP4, and recognises the colour
 * bars in pixels taken from such a clip. MakeClip joins the wanted sources and passes the encoder
 * options along. ShowsBar measures against BarColour, so both share one table.
 */
#include "TestClips.h"

#include <cstdlib>
#include <vector>

#include "avstage/RecordPicture.h"

namespace TestClips {

bool MakeClip(const std::string &path, const ClipSpec &spec)
{
    const std::string seconds = std::to_string(spec.seconds);
    std::vector<std::string> sources;
    if (spec.video)
        sources.push_back("smptebars=size=" + std::to_string(spec.width) + "x" +
                          std::to_string(spec.height) + ":rate=25:duration=" + seconds);
    if (spec.sound)
        sources.push_back("sine=frequency=440:duration=" + seconds);
    if (sources.empty())
        return false;
    // Labels count only the sources present: both give "smptebars=...[out0];sine=...[out1]", sound
    // alone "sine=...[out0]".
    std::string graph;
    for (size_t i = 0; i < sources.size(); ++i)
        graph += (i ? ";" : "") + sources[i] + "[out" + std::to_string(i) + "]";
    Avstage::EncoderOptions options = {{"of", "mp4"}, {"ovc", "libx264"}, {"oac", "aac"},
                                       // B pictures, so that skipping them can be seen.
                                       {"ovcopts", "preset=ultrafast,bf=2,g=25"}};
    if (!spec.creationTime.empty())
        options.push_back({"oset-metadata", "creation_time=" + spec.creationTime});
    return Avstage::EncodeClip("av://lavfi:" + graph, options, path);
}

QColor BarColour(int bar)
{
    static const QColor bars[] = {
        QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
        QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191),
    };
    return bars[bar];
}

bool ShowsBar(QRgb pixel, int bar)
{
    const QColor want = BarColour(bar);
    // Channels are 0 or 191, so two bars differ by 191 in some channel, more than twice 48: no
    // pixel matches two bars.
    constexpr int kTolerance = 48;
    return std::abs(qRed(pixel) - want.red()) <= kTolerance &&
           std::abs(qGreen(pixel) - want.green()) <= kTolerance &&
           std::abs(qBlue(pixel) - want.blue()) <= kTolerance;
}

} // namespace TestClips
