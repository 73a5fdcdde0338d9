#pragma once
// The keeper of the window-layout file "ClientRestore.xml" in the program
// folder: the main window's screen, position, size, maximised state and
// page, and for each open auxiliary window its screen, position, size,
// maximised state and view. It reads the file at its first use, holds the
// saved records, keeps the map of the auxiliary windows open now (by frame
// ID, guarded: a window gone is skipped) and writes the file atomically. A
// file that does not load is kept aside as "ClientRestore.xml.bad" (numbered,
// never over an earlier one) and the defaults apply. It also keeps the registry of host windows for view
// requests (writer records). Reached through
// Widgetry::CUiSingleton<CClientRestoreManager>; GUI thread only.
#include <memory>
#include <vector>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ClientRestoreFormat.h"
#include "widgetry/UiSingleton.h"

namespace ViewBroker {
enum class PlaceState;
}

namespace Talvix {

// One saved auxiliary window, as read.
class CClientReaderProperty
{
public:
    virtual ~CClientReaderProperty() = default;

    int GetScreen() const { return m_nScreen; }
    void SetScreen(int nScreen) { m_nScreen = nScreen; }
    int GetX() const { return m_nX; }
    void SetX(int nX) { m_nX = nX; }
    int GetY() const { return m_nY; }
    void SetY(int nY) { m_nY = nY; }
    int GetWidth() const { return m_nWidth; }
    void SetWidth(int nWidth) { m_nWidth = nWidth; }
    int GetHeight() const { return m_nHeight; }
    void SetHeight(int nHeight) { m_nHeight = nHeight; }
    bool IsFullScreen() const { return m_bFullScreen; }
    void SetFullScreen(bool bFullScreen) { m_bFullScreen = bFullScreen; }
    const QVector<ViewPair> &GetViews() const { return m_views; }
    void AddView(const QString &strFrameID, const QString &strPluginPID) { m_views.append(qMakePair(strFrameID, strPluginPID)); }
    bool ContainsPair(const QString &strFrameID, const QString &strPluginPID) const
    {
        return m_views.contains(qMakePair(strFrameID, strPluginPID));
    }
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int nIndex) { m_nIndex = nIndex; }
    QString GetFrameID() const { return m_strFrameID; }
    void SetFrameID(const QString &strFrameID) { m_strFrameID = strFrameID; }

private:
    int m_nScreen = 0;
    int m_nX = -1;
    int m_nY = -1;
    int m_nWidth = -1;
    int m_nHeight = -1;
    bool m_bFullScreen = false;
    QVector<ViewPair> m_views;
    int m_nIndex = 0;
    QString m_strFrameID;
};

// One host window of view requests. A window without a parent is deleted
// with its record, unless it was taken out first (ReleaseWindow) or is gone.
class CClientWriterProperty
{
public:
    virtual ~CClientWriterProperty();

    void SetWindow(QObject *pWindow) { m_pWindow = pWindow; }
    QObject *GetWindow() const { return m_pWindow.data(); }
    // The record forgets its window without deleting it.
    void ReleaseWindow() { m_pWindow = nullptr; }
    void SetWidget(QWidget *pWidget) { m_pWidget = pWidget; }
    QWidget *GetWidget() const { return m_pWidget.data(); }

    bool ContainsPair(const QString &strFrameID, const QString &strPluginPID) const;
    // At the index (clamped to 0 .. count).
    void InsertPair(int nIndex, const QString &strFrameID, const QString &strPluginPID);
    // The first equal pair.
    void RemovePair(const QString &strFrameID, const QString &strPluginPID);
    // Nothing unless both lie below the count.
    void MovePair(int nFrom, int nTo);
    void SelectPair(const QString &strFrameID, const QString &strPluginPID);
    int GetCurrentIndex() const { return m_nCurrentIndex; }
    const QList<ViewPair> &GetPairs() const { return m_views; }

private:
    QPointer<QObject> m_pWindow;
    QPointer<QWidget> m_pWidget;
    QList<ViewPair> m_views;
    int m_nCurrentIndex = 0;
};

class CClientRestoreManager : public Widgetry::CUiSingleton<CClientRestoreManager>
{
    friend class Widgetry::CUiSingleton<CClientRestoreManager>;

public:
    ~CClientRestoreManager() override;

    // Reads the file (the constructor does). True when it held something to
    // restore. A file that was read and does not load is kept aside as
    // "ClientRestore.xml.bad", ".bad.1", ... (a Warn line); the defaults apply.
    // A link the operator made at its name is read and saved through (the
    // link stays); a folder there, or a file that cannot be looked at or
    // read (permissions, an I/O error), is neither moved nor saved over in
    // this run (a Warn line and a notice with the error, once).
    bool Load();
    // Writes the main window's values and the open auxiliary windows, in
    // ascending frame-ID order, atomically. False, with the old file kept and
    // an Error line logged, when it cannot be written (a file without write
    // permission is not replaced).
    bool Save();
    bool HasRestoreFile() const { return m_bLoaded; }

    void SetMainViewState(const CMainViewState &state) { m_mainView = state; }
    CMainViewState GetMainViewState() const { return m_mainView; }

    int GetReaderCount() const { return static_cast<int>(m_readers.size()); }
    // The record as read; null outside 0 .. count - 1.
    CClientReaderProperty *GetReader(int nIndex) const;
    // The same, after a check against the record's screen: a window that
    // lies wholly outside the available area gets x, y and screen 0.
    CClientReaderProperty *GetCheckedReader(int nIndex);
    bool ReaderContains(const QString &strFrameID, const QString &strPluginPID) const;

    // Files an auxiliary window (a CAuxiliaryWin) under its frame ID,
    // replacing an entry of that key.
    void AddWindow(QWidget *pWindow);
    // Removes the entry of the frame ID; with a window given, only when the
    // entry is that window.
    void RemoveWindow(const QString &strFrameID, const QWidget *pWindow = nullptr);
    // Closes every window of the map in key order; each takes its view's
    // widget out of itself first.
    void CloseAllWindows();
    // The frame IDs of the open windows, in key order.
    QStringList GetWindowFrameIDs() const;

    // Host windows of view requests.
    void AddWriter(QObject *pWindow, QWidget *pWidget);
    // Takes the first record of the window out and deletes it; the window
    // itself is left alone (it may be the one being destroyed).
    void RemoveWriter(QObject *pWindow);
    QObject *GetWriterObject(int nIndex) const;
    QObject *FindWriterObject(const QString &strFrameID, const QString &strPluginPID) const;
    void RemovePair(QObject *pWindow, const QString &strFrameID, const QString &strPluginPID);
    void GetWriterWidgets(std::vector<QWidget *> &widgets) const;
    void SelectPair(QObject *pWindow, const QString &strFrameID, const QString &strPluginPID);
    int GetCurrentPairIndex(QObject *pWindow) const;
    void MovePairTo(QObject *pWindow, int nIndex, const QString &strFrameID, const QString &strPluginPID);
    void MovePair(QObject *pWindow, int nFrom, int nTo);
    // Deletes all readers and writers (writers' parentless windows too).
    void ClearAll();

    // The two screen routines of the drag frames.
    static QPoint ToGlobalPoint(int nScreen, const QPoint &point);
    static int ClampY(int nScreen, int nY);

    // The file's path in the program folder.
    static QString FilePath();

private:
    CClientRestoreManager();
    CClientWriterProperty *WriterOf(QObject *pWindow) const;
    // Whether the file's place is the program's own (ViewBroker's
    // ProgramPlace); one that is not is told once, with a Warn line and a
    // notice on the screen.
    ViewBroker::PlaceState Place();
    // Tells, once a run, why the file is neither restored from nor saved.
    void TellOnce(const QString &strWhy);

    bool m_bLoaded = false;
    bool m_bRefusalTold = false;
    bool m_bLeftAsItIs = false; // found but not read: never saved over this run
    std::vector<std::unique_ptr<CClientReaderProperty>> m_readers;
    std::vector<std::unique_ptr<CClientWriterProperty>> m_writers;
    QMap<QString, QPointer<QWidget>> m_windows;
    CMainViewState m_mainView;
};

} // namespace Talvix
