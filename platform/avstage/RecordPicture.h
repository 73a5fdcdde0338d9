#pragma once
// Recording clips with libmpv's encoder: any source libmpv opens, and a clip
// of one still picture (what a live view's recording makes of a camera that
// sends pictures, not a stream).
#include <string>
#include <utility>
#include <vector>

namespace Avstage {

// libmpv's encoder options, name and value, as its option strings.
using EncoderOptions = std::vector<std::pair<std::string, std::string>>;

// Encodes what libmpv opens at source (a local file, or a source of its own
// such as "mf://@list" or "av://lavfi:graph") into the file at clipPath,
// with the given encoder options (output format, codecs); nothing from a
// user's own player set-up is read. False unless it reached the source's
// end. Blocks the calling thread while it encodes.
bool EncodeClip(const std::string &source, const EncoderOptions &options, const std::string &clipPath);

// Writes an H.264 MP4 file at clipPath showing the picture file (JPEG, PNG
// or BMP) at picturePath for the given seconds (1 to 60), 25 pictures a
// second. A file already at clipPath is replaced. False when the picture
// cannot be read or the clip cannot be written; nothing is left at
// clipPath then. Blocks the calling thread while it encodes.
bool RecordPictureClip(const std::string &picturePath, const std::string &clipPath, int seconds);

} // namespace Avstage
