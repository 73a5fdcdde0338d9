#pragma once
// The window-layout file "ClientRestore.xml": what a document says, and the
// document for what is to be saved. Plain reading and writing, without the
// screens: bounding positions to the screens is the manager's job. The
// document goes through the toolkit's generic XML store (and with it the
// one quiet libxml2 reader).
#include <cstddef>
#include <vector>

#include <QPair>
#include <QString>
#include <QVector>

#include "widgetry/GenericDS.h"

namespace Talvix {

// The main window's saved values; a record made without values holds the
// start values.
struct CMainViewState
{
    int nWidth = 1440;
    int nHeight = 768;
    int nFullScreen = 0;
    int nX = 0;
    int nY = 0;
    int nScreen = 0;
    int nWidgetShow = 0;

    bool operator==(const CMainViewState &o) const
    {
        return nWidth == o.nWidth && nHeight == o.nHeight && nFullScreen == o.nFullScreen && nX == o.nX &&
               nY == o.nY && nScreen == o.nScreen && nWidgetShow == o.nWidgetShow;
    }
};

typedef QPair<QString, QString> ViewPair; // (frame ID, plug-in PID)

// One saved auxiliary window ("Views" element).
struct CRestoredWindow
{
    int nScreen = 0;
    int nX = -1;
    int nY = -1;
    int nWidth = -1;
    int nHeight = -1;
    bool bFullScreen = false;
    QVector<ViewPair> views;
    QString strFrameID; // of the last "View"
};

struct CClientRestoreContent
{
    // A "MainViews" or a "View" was read: the file has something to restore.
    bool bLoaded = false;
    CMainViewState mainView; // Y as written
    std::vector<CRestoredWindow> windows;
};

class CClientRestoreFormat
{
public:
    static constexpr const char *kFileName = "ClientRestore.xml";
    static constexpr const char *kRoot = "ClientRestoreConfig";
    // "Views" elements beyond this number are not read.
    static constexpr int kMaxWindows = 64;

    // Reads a document. False when it is refused as a whole: not XML (or
    // empty, or over the store's 1 MiB), another root, or a "View" without a
    // frame ID; why says what, never quoting the document. A "Views" without
    // "View", or whose frame ID an earlier one has, is left out.
    static bool Parse(const char *pData, size_t nSize, CClientRestoreContent &content, QString *pWhy = nullptr);

    // The document for the main window's values and the windows, in the
    // order given.
    static Widgetry::CGenericDS Build(const CMainViewState &mainView, const std::vector<CRestoredWindow> &windows);
};

} // namespace Talvix
