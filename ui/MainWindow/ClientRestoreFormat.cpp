/*
 * Translates between the window layout document and plain records, in both directions. Parse walks
 * the children of the root, fills a local result and hands it over only at the end, so a refused
 * document leaves the caller with start values. Build writes the same element and attribute names
 * that Parse looks for, with numbers in decimal, so a change to a name has to be made in both.
 * Neither touches files or screens.
 */
#include "ClientRestoreFormat.h"

#include <QSet>

namespace Talvix {

namespace {

// The value starts as the fallback, which remains when GetAttribute puts nothing in its place.
QString Attribute(const Widgetry::CGenericNode &node, const char *name, const char *fallback)
{
    QString value = QLatin1String(fallback);
    node.GetAttribute(QLatin1String(name), value);
    return value;
}

// Decimal; text that is no number reads as 0.
int Number(const Widgetry::CGenericNode &node, const char *name, const char *fallback)
{
    // The fallback goes through the same conversion: a missing "X" gives -1, a missing "Width" has
    // an empty fallback and gives 0, and "12px" also gives 0.
    return Attribute(node, name, fallback).toInt(nullptr, 10);
}

// Answers false so that Parse can set the reason and leave in one statement; the reason may be
// unwanted, hence the null check.
bool Refuse(QString *pWhy, const QString &why)
{
    if (pWhy != nullptr)
        *pWhy = why;
    return false;
}

} // namespace

bool CClientRestoreFormat::Parse(const char *pData, size_t nSize, CClientRestoreContent &content, QString *pWhy)
{
    // Cleared before anything can fail, so that values of an earlier call do not survive a
    // refusal.
    content = CClientRestoreContent();
    Widgetry::CGenericDS ds;
    if (!ds.LoadXMLFromMemory(pData, nSize))
        return Refuse(pWhy, ds.GetErrorText());
    const Widgetry::CGenericNode *root = ds.GetRoot();
    if (root->GetName() != QLatin1String(kRoot))
        return Refuse(pWhy, QStringLiteral("the root element is not %1").arg(QLatin1String(kRoot)));

    CClientRestoreContent read;
    QSet<QString> frameIDs;
    int windowElements = 0;
    for (int i = 0; i < root->GetChildrenCount(); ++i) {
        const Widgetry::CGenericNode &child = *root->GetChild(i);
        if (child.GetName() == QLatin1String("MainViews")) {
            // A reference into the result: if the document holds several "MainViews", the last
            // one's values stand.
            CMainViewState &state = read.mainView;
            state.nScreen = Number(child, "Screen", "-1");
            state.nX = Number(child, "X", "-1");
            state.nY = Number(child, "Y", "-1");
            state.nWidth = Number(child, "Width", "");
            state.nHeight = Number(child, "Height", "");
            state.nFullScreen = Number(child, "WindowFullScreen", "-1");
            state.nWidgetShow = Number(child, "WidgetShow", "");
            read.bLoaded = true;
        } else if (child.GetName() == QLatin1String("Views")) {
            // Counts every "Views" element, also those left out further down. The 65th is passed
            // over, but the loop goes on, so a "MainViews" behind it is still read.
            if (++windowElements > kMaxWindows)
                continue;
            CRestoredWindow window;
            window.nScreen = Number(child, "Screen", "-1");
            window.bFullScreen = Number(child, "WindowFullScreen", "-1") != 0;
            window.nX = Number(child, "X", "-1");
            window.nY = Number(child, "Y", "-1");
            window.nWidth = Number(child, "Width", "");
            window.nHeight = Number(child, "Height", "");
            for (int v = 0; v < child.GetChildrenCount(); ++v) {
                const Widgetry::CGenericNode &view = *child.GetChild(v);
                // Overwritten by each child, so the window ends up under the frame ID of its last
                // view: views "A" then "B" give "B", and the duplicate check below compares that
                // one.
                window.strFrameID = Attribute(view, "FrameID", "");
                if (window.strFrameID.isEmpty())
                    return Refuse(pWhy, QStringLiteral("a View has no FrameID"));
                window.views.append(qMakePair(window.strFrameID, Attribute(view, "PluginPID", "")));
                read.bLoaded = true;
            }
            // Two windows of one view cannot both be kept: the first stays.
            if (window.views.isEmpty() || frameIDs.contains(window.strFrameID))
                continue;
            frameIDs.insert(window.strFrameID);
            read.windows.push_back(window);
        }
    }
    // Reached only when no view was refused; one view without a frame ID discards the windows read
    // before it too.
    content = read;
    return true;
}

Widgetry::CGenericDS CClientRestoreFormat::Build(const CMainViewState &mainView,
                                                 const std::vector<CRestoredWindow> &windows)
{
    Widgetry::CGenericDS ds;
    // The store gets its root by loading a one-element document; the children are then added to
    // that root.
    const QByteArray root = QByteArray("<") + kRoot + "/>";
    ds.LoadXMLFromMemory(root.constData(), static_cast<size_t>(root.size()));
    Widgetry::CGenericNode &main = ds.GetRoot()->AddChild(QStringLiteral("MainViews"));
    const auto set = [](Widgetry::CGenericNode &node, const char *name, int value) {
        node.SetAttribute(QLatin1String(name), QString::number(value, 10));
    };
    set(main, "Screen", mainView.nScreen);
    set(main, "WindowFullScreen", mainView.nFullScreen);
    set(main, "X", mainView.nX);
    set(main, "Y", mainView.nY);
    set(main, "Width", mainView.nWidth);
    set(main, "Height", mainView.nHeight);
    set(main, "WidgetShow", mainView.nWidgetShow);
    for (const CRestoredWindow &window : windows) {
        // A window without views still gets its element here, but Parse leaves such an element out
        // when reading it back.
        Widgetry::CGenericNode &views = ds.GetRoot()->AddChild(QStringLiteral("Views"));
        set(views, "Screen", window.nScreen);
        set(views, "WindowFullScreen", window.bFullScreen ? 1 : 0);
        set(views, "X", window.nX);
        set(views, "Y", window.nY);
        set(views, "Width", window.nWidth);
        set(views, "Height", window.nHeight);
        for (const ViewPair &pair : window.views) {
            Widgetry::CGenericNode &view = views.AddChild(QStringLiteral("View"));
            view.SetAttribute(QStringLiteral("FrameID"), pair.first);
            view.SetAttribute(QStringLiteral("PluginPID"), pair.second);
        }
    }
    return ds;
}

} // namespace Talvix
