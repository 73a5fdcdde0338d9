// Feeds arbitrary bytes to the window-layout file's reader. What it accepts
// must keep its bounds (at most 64 windows, each with a view and a frame ID
// of its own) and, written out again, read back to the same values.
#include <cstddef>
#include <cstdint>

#include <QSet>

#include "ClientRestoreFormat.h"

namespace {

bool Same(const Talvix::CRestoredWindow &a, const Talvix::CRestoredWindow &b)
{
    return a.nScreen == b.nScreen && a.nX == b.nX && a.nY == b.nY && a.nWidth == b.nWidth &&
           a.nHeight == b.nHeight && a.bFullScreen == b.bFullScreen && a.views == b.views &&
           a.strFrameID == b.strFrameID;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Talvix::CClientRestoreContent content;
    if (!Talvix::CClientRestoreFormat::Parse(reinterpret_cast<const char *>(data), size, content))
        return 0;
    if (content.windows.size() > static_cast<size_t>(Talvix::CClientRestoreFormat::kMaxWindows))
        __builtin_trap();
    QSet<QString> frameIDs;
    for (const Talvix::CRestoredWindow &window : content.windows) {
        if (window.views.isEmpty() || window.strFrameID.isEmpty() || frameIDs.contains(window.strFrameID))
            __builtin_trap();
        frameIDs.insert(window.strFrameID);
    }
    Widgetry::CGenericDS written = Talvix::CClientRestoreFormat::Build(content.mainView, content.windows);
    const QByteArray text = written.ToXML();
    // A text XML cannot carry is refused by the writer, never written.
    if (text.isEmpty())
        return 0;
    Talvix::CClientRestoreContent again;
    if (!Talvix::CClientRestoreFormat::Parse(text.constData(), static_cast<size_t>(text.size()), again))
        __builtin_trap();
    // The writer always writes "MainViews", so the read-back has something.
    if (!again.bLoaded || !(again.mainView == content.mainView) || again.windows.size() != content.windows.size())
        __builtin_trap();
    for (size_t i = 0; i < content.windows.size(); ++i)
        if (!Same(content.windows[i], again.windows[i]))
            __builtin_trap();
    return 0;
}
