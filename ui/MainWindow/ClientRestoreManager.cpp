/*
 * Keeps the window layout between runs and tracks the windows while the program runs. Load turns
 * the layout file into reader records, bounded to the present screens, and the main window's
 * values; Save writes those values and the open auxiliary windows back. The windows are held by
 * frame ID in a map of guarded pointers. Separately, writer records list which (frame ID, plug-in
 * PID) pairs each window holds; Save does not use them. Both Load and Save ask Place first whether
 * the file is the program's own, and share the flags that stop saving and limit the message to
 * one.
 */
#include "ClientRestoreManager.h"

#include <algorithm>
#include <cstring>

#include <QFile>
#include <QFileInfo>

#include "AuxiliaryWin.h"
#include "ScreenGeometry.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ProgramPlace.h"
#include "vyr/vyr.h"
#include "widgetry/TargetPath.h"
#include "zezoz/Log.h"

namespace Talvix {

namespace {

const char kLogger[] = "Talvix.ClientRestoreManager";
#define kSource "ui/MainWindow/ClientRestoreManager"

Zezoz::CLog *Log()
{
    return Zezoz::CSingleton<Zezoz::CLog>::Instance();
}

// The union of the screens: what an auxiliary window's size may reach.
QRect WholeDesktop()
{
    // Two screens of 1920 x 1080 side by side give 3840 x 1080. With no screens the rectangle is
    // empty, which bounds every restored size to 0.
    QRect desktop;
    for (const QRect &screen : GetScreenGeometries())
        desktop |= screen;
    return desktop;
}

} // namespace

// The record owns its window only as long as that has no parent; a window with a parent is left to
// the parent. The guarded pointer is null if the window has already gone.
CClientWriterProperty::~CClientWriterProperty()
{
    QObject *window = m_pWindow.data();
    if (window != nullptr && window->parent() == nullptr)
        delete window;
}

bool CClientWriterProperty::ContainsPair(const QString &strFrameID, const QString &strPluginPID) const
{
    return m_views.contains(qMakePair(strFrameID, strPluginPID));
}

void CClientWriterProperty::InsertPair(int nIndex, const QString &strFrameID, const QString &strPluginPID)
{
    // The index is bounded to the list: with two pairs, 5 appends at 2 and -1 inserts at 0.
    m_views.insert(qBound(0, nIndex, m_views.size()), qMakePair(strFrameID, strPluginPID));
}

// Takes out one occurrence at most; a pair that is not there changes nothing.
void CClientWriterProperty::RemovePair(const QString &strFrameID, const QString &strPluginPID)
{
    m_views.removeOne(qMakePair(strFrameID, strPluginPID));
}

void CClientWriterProperty::MovePair(int nFrom, int nTo)
{
    // Both positions must exist, because Qt's move does not accept others; a bad index leaves the
    // order alone.
    if (nFrom >= 0 && nTo >= 0 && nFrom < m_views.size() && nTo < m_views.size())
        m_views.move(nFrom, nTo);
}

void CClientWriterProperty::SelectPair(const QString &strFrameID, const QString &strPluginPID)
{
    const int index = m_views.indexOf(qMakePair(strFrameID, strPluginPID));
    // An unknown pair keeps the current selection.
    if (index >= 0)
        m_nCurrentIndex = index;
}

CClientRestoreManager::CClientRestoreManager()
{
    Load();
}

CClientRestoreManager::~CClientRestoreManager()
{
    // At process exit: the windows are the main window's or gone with the
    // application object; only the records go.
    for (const auto &writer : m_writers)
        writer->ReleaseWindow();
    m_windows.clear();
    ClearAll();
}

QString CClientRestoreManager::FilePath()
{
    return Widgetry::GetTargetPathFile(QLatin1String(CClientRestoreFormat::kFileName));
}

// Answers whether there is something to restore. The members are reset first, so every early
// return leaves the start values and no readers.
bool CClientRestoreManager::Load()
{
    m_bLoaded = false;
    m_bLeftAsItIs = false;
    m_readers.clear();
    m_mainView = CMainViewState();
    const QString path = FilePath();
    switch (Place()) {
    case ViewBroker::PlaceState::kMissing:
        return false;
    case ViewBroker::PlaceState::kForeign:
    case ViewBroker::PlaceState::kUnreachable:
        return false; // told by Place
    case ViewBroker::PlaceState::kOwn:
        break;
    }
    QByteArray data;
    int error = 0;
    // Reads no more than the XML store would accept. A file found missing only now counts as an
    // ordinary first start, without a message.
    const ViewBroker::WorkingRead read =
        ViewBroker::ReadWorkingFile(path, Widgetry::CGenericDS::kMaxBytes, data, error);
    if (read == ViewBroker::WorkingRead::kMissing)
        return false;
    if (read != ViewBroker::WorkingRead::kRead) {
        // Not damaged: nothing is known of what it holds, so it is neither
        // moved nor written over in this run.
        m_bLeftAsItIs = true;
        TellOnce(ViewBroker::WorkingFileNotRead(read, CClientRestoreFormat::kFileName, error));
        return false;
    }
    CClientRestoreContent content;
    QString why;
    if (!CClientRestoreFormat::Parse(data.constData(), static_cast<size_t>(data.size()), content, &why)) {
        // Kept for whoever wants to see what was there (the file itself: a
        // link the operator made to it stays); the next save writes a fresh
        // file.
        const QByteArray name = QFile::encodeName(path);
        std::string target, kept;
        // The link is followed first, so the real file is moved and not the link. If that fails,
        // the second call is not made and the name stays empty, which selects the last of the
        // three texts below.
        const bool keptForGood = VYR_FollowLinks(name.constData(), &target) == 0 &&
                                 VYR_KeepAsBad(target.c_str(), &kept) == 0;
        // Fetched straight after the two calls, before the text is put together, so that it still
        // belongs to them.
        const int error = VYR_GetLastError();
        if (keptForGood)
            kept = ", kept as [" + kept + "]";
        else if (!kept.empty())
            kept = ", kept as [" + kept + "], but this could not be written to the disk (" + std::strerror(error) +
                   "), so after a power cut it may be back under its own name";
        else
            kept = ", and it could not be kept aside (" + std::string(std::strerror(error)) + ")";
        Log()->Warn(kLogger,
                    Zezoz::FormatLogText("The window layout file [%s] was not loaded (%s)%s; the defaults apply.",
                                         name.constData(), why.toUtf8().constData(), kept.c_str()),
                    ZEZOZ_LOCATION(kSource, "bool Talvix::CClientRestoreManager::Load()"));
        return false;
    }

    if (content.bLoaded) {
        m_mainView = content.mainView;
        // Y counts only when it lies above the bottom of the screen the
        // window was on.
        const int screens = GetScreenGeometries().size();
        // Screen numbers count from 1 here, so number 3 with two screens left is looked up at
        // index 1, the last one. On a screen 1080 high, Y 1079 stays and 1080 becomes 0.
        if (m_mainView.nY >= GetScreenGeometry(std::min(m_mainView.nScreen, screens) - 1).height())
            m_mainView.nY = 0;
    }
    const QRect desktop = WholeDesktop();
    for (const CRestoredWindow &window : content.windows) {
        auto reader = std::make_unique<CClientReaderProperty>();
        reader->SetScreen(window.nScreen);
        reader->SetFullScreen(window.bFullScreen);
        reader->SetX(window.nX);
        reader->SetY(window.nY);
        // On a desktop 3840 wide, a saved 5000 becomes 3840 and -5 becomes 0. The position is
        // taken over unchecked; GetCheckedReader tests it when the window is restored.
        reader->SetWidth(qBound(0, window.nWidth, desktop.width()));
        reader->SetHeight(qBound(0, window.nHeight, desktop.height()));
        for (const ViewPair &pair : window.views)
            reader->AddView(pair.first, pair.second);
        reader->SetFrameID(window.strFrameID);
        m_readers.push_back(std::move(reader));
    }
    m_bLoaded = content.bLoaded;
    return m_bLoaded;
}

// Collects the values from the live windows, not from the readers, so a window that was restored
// and then closed is no longer written.
bool CClientRestoreManager::Save()
{
    std::vector<CRestoredWindow> windows;
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        // The cast also gives null for a window that has been deleted, so stale map entries are
        // skipped.
        auto *window = qobject_cast<CAuxiliaryWin *>(it.value().data());
        if (window == nullptr)
            continue;
        CRestoredWindow saved;
        saved.nScreen = GetScreenNumber(window->geometry());
        saved.bFullScreen = window->IsFullScreen() || window->IsMaximized();
        saved.nX = window->pos().x();
        saved.nY = window->pos().y();
        saved.nWidth = window->width();
        saved.nHeight = window->height();
        // One pair is written for each window, the view it shows now.
        saved.views.append(qMakePair(window->GetFrameID(), window->GetPluginPID()));
        saved.strFrameID = window->GetFrameID();
        windows.push_back(saved);
    }
    Widgetry::CGenericDS ds = CClientRestoreFormat::Build(m_mainView, windows);
    const QString path = FilePath();
    // What is not the program's file there is neither replaced nor written
    // through; a link the operator made is written through and stays.
    const ViewBroker::PlaceState place = Place();
    // After an unreadable file nothing is written for the rest of the run unless a new Load clears
    // the flag. There is no log entry here, since TellOnce has already reported the reason.
    if (m_bLeftAsItIs || place == ViewBroker::PlaceState::kForeign || place == ViewBroker::PlaceState::kUnreachable)
        return false;
    const QFileInfo info(path);
    // The file is replaced by a rename, which would pass over a file the
    // operator made read-only.
    const bool readOnly = info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
    if (readOnly || !ds.SaveXML(path, VYR_PRIVATE_THROUGH_LINK)) {
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Failed to write the window layout file [%s]: %s.",
                                          QFile::encodeName(path).constData(),
                                          readOnly ? "the file is read-only" : ds.GetErrorText().toUtf8().constData()),
                     ZEZOZ_LOCATION(kSource, "bool Talvix::CClientRestoreManager::Save()"));
        return false;
    }
    return true;
}

// Inspected anew at each call, because the file can be replaced while the program runs. Load and
// Save act on the state; the message for a refused place is given here for both.
ViewBroker::PlaceState CClientRestoreManager::Place()
{
    const ViewBroker::CProgramPlace place =
        ViewBroker::InspectProgramPath(Widgetry::GetTargetPath(), FilePath(), ViewBroker::PlaceKind::kFile);
    const bool refused =
        place.state == ViewBroker::PlaceState::kForeign || place.state == ViewBroker::PlaceState::kUnreachable;
    if (refused)
        TellOnce(ViewBroker::ProgramPlaceText(place, CClientRestoreFormat::kFileName));
    return place.state;
}

void CClientRestoreManager::TellOnce(const QString &strWhy)
{
    // Once a run: the saves every few minutes would repeat it. The
    // operator's windows do not come back: told on the screen too.
    if (m_bRefusalTold)
        return;
    // Set before the message is shown, so a save that runs meanwhile does not tell it again.
    m_bRefusalTold = true;
    const QString text = strWhy + QStringLiteral(". The window places are neither restored from it nor saved.");
    Log()->Warn(kLogger, text.toStdString(),
                ZEZOZ_LOCATION(kSource, "void Talvix::CClientRestoreManager::TellOnce(const QString &)"));
    ViewBroker::CInformationMgr::ShowInformationAtScreenRightBottom(text, nullptr, false, false, false);
}

CClientReaderProperty *CClientRestoreManager::GetReader(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetReaderCount() ? m_readers[static_cast<size_t>(nIndex)].get() : nullptr;
}

// Corrects the stored record itself, so later calls of GetReader see the new position too. The
// size stays as it was.
CClientReaderProperty *CClientRestoreManager::GetCheckedReader(int nIndex)
{
    CClientReaderProperty *reader = GetReader(nIndex);
    if (reader == nullptr)
        return nullptr;
    const QRect rect(reader->GetX(), reader->GetY(), reader->GetWidth(), reader->GetHeight());
    // A window at (3000, 100) of 800 x 600 does not touch a screen of 1920 x 1080 at the origin
    // and goes to (0, 0). A window that overlaps by a single pixel stays. One without width or
    // height has no valid intersection and is moved as well.
    if (!rect.intersected(GetAvailableScreenGeometry(reader->GetScreen())).isValid()) {
        reader->SetX(0);
        reader->SetY(0);
        reader->SetScreen(0);
    }
    return reader;
}

bool CClientRestoreManager::ReaderContains(const QString &strFrameID, const QString &strPluginPID) const
{
    return std::any_of(m_readers.begin(), m_readers.end(),
                       [&](const auto &reader) { return reader->ContainsPair(strFrameID, strPluginPID); });
}

// The frame ID is read at this moment and serves as the key, so it must be set before. A second
// window with the same ID takes over the entry; a widget of another type is ignored.
void CClientRestoreManager::AddWindow(QWidget *pWindow)
{
    if (auto *window = qobject_cast<CAuxiliaryWin *>(pWindow))
        m_windows.insert(window->GetFrameID(), QPointer<QWidget>(window));
}

void CClientRestoreManager::RemoveWindow(const QString &strFrameID, const QWidget *pWindow)
{
    auto it = m_windows.find(strFrameID);
    if (it == m_windows.end())
        return;
    // The entry goes only if it belongs to the closing window, is already dead, or no window was
    // named. A newer window that took over the frame ID thus keeps its entry when the older one
    // closes.
    if (pWindow == nullptr || it.value().data() == pWindow || it.value().isNull())
        m_windows.erase(it);
}

void CClientRestoreManager::CloseAllWindows()
{
    // A copy: each close takes the window's entry out of the map.
    const QMap<QString, QPointer<QWidget>> windows = m_windows;
    for (const QPointer<QWidget> &entry : windows) {
        // Closing one window may delete others; the guarded pointers in the copy then turn null.
        if (entry.isNull())
            continue;
        if (auto *window = qobject_cast<CAuxiliaryWin *>(entry.data()))
            window->DetachContent();
        entry->close();
    }
}

// The IDs come in the map's sorted order, without windows that have been deleted.
QStringList CClientRestoreManager::GetWindowFrameIDs() const
{
    QStringList ids;
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it)
        if (!it.value().isNull())
            ids << it.key();
    return ids;
}

void CClientRestoreManager::AddWriter(QObject *pWindow, QWidget *pWidget)
{
    auto writer = std::make_unique<CClientWriterProperty>();
    writer->SetWindow(pWindow);
    writer->SetWidget(pWidget);
    m_writers.push_back(std::move(writer));
}

CClientWriterProperty *CClientRestoreManager::WriterOf(QObject *pWindow) const
{
    // A linear search; the first record of the window is used, so a window should be added only
    // once.
    for (const auto &writer : m_writers)
        if (writer->GetWindow() == pWindow)
            return writer.get();
    return nullptr;
}

void CClientRestoreManager::RemoveWriter(QObject *pWindow)
{
    for (auto it = m_writers.begin(); it != m_writers.end(); ++it) {
        if ((*it)->GetWindow() != pWindow)
            continue;
        // Held in a local so that the record is off the list before it is destroyed. The window is
        // released first, because the record's destructor would otherwise delete one without a
        // parent.
        std::unique_ptr<CClientWriterProperty> writer = std::move(*it);
        m_writers.erase(it);
        writer->ReleaseWindow();
        // The erase has made the iterator invalid, so the loop must not go on.
        return;
    }
}

// Null also stands for a record whose window is gone, so it does not mark the end of the list.
QObject *CClientRestoreManager::GetWriterObject(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_writers.size()))
        return nullptr;
    return m_writers[static_cast<size_t>(nIndex)]->GetWindow();
}

QObject *CClientRestoreManager::FindWriterObject(const QString &strFrameID, const QString &strPluginPID) const
{
    for (const auto &writer : m_writers)
        if (writer->ContainsPair(strFrameID, strPluginPID))
            return writer->GetWindow();
    return nullptr;
}

void CClientRestoreManager::RemovePair(QObject *pWindow, const QString &strFrameID, const QString &strPluginPID)
{
    if (CClientWriterProperty *writer = WriterOf(pWindow))
        writer->RemovePair(strFrameID, strPluginPID);
}

// Gives one entry for each record in the list's order, so position i matches GetWriterObject(i).
void CClientRestoreManager::GetWriterWidgets(std::vector<QWidget *> &widgets) const
{
    widgets.clear();
    for (const auto &writer : m_writers)
        widgets.push_back(writer->GetWidget());
}

void CClientRestoreManager::SelectPair(QObject *pWindow, const QString &strFrameID, const QString &strPluginPID)
{
    if (CClientWriterProperty *writer = WriterOf(pWindow))
        writer->SelectPair(strFrameID, strPluginPID);
}

int CClientRestoreManager::GetCurrentPairIndex(QObject *pWindow) const
{
    const CClientWriterProperty *writer = WriterOf(pWindow);
    // No record gives -1, which keeps it apart from position 0.
    return writer != nullptr ? writer->GetCurrentIndex() : -1;
}

void CClientRestoreManager::MovePairTo(QObject *pWindow, int nIndex, const QString &strFrameID,
                                       const QString &strPluginPID)
{
    // The pair is taken out of all records first, so that it ends up in one window only; the inner
    // loop is needed because RemovePair drops one occurrence at a time.
    for (const auto &writer : m_writers)
        while (writer->ContainsPair(strFrameID, strPluginPID))
            writer->RemovePair(strFrameID, strPluginPID);
    // The index counts in the list without the pair: moving A to 2 in A, B, C leaves B, C and
    // gives B, C, A. Without a record for the window the pair is in no list afterwards.
    if (CClientWriterProperty *writer = WriterOf(pWindow))
        writer->InsertPair(nIndex, strFrameID, strPluginPID);
}

void CClientRestoreManager::MovePair(QObject *pWindow, int nFrom, int nTo)
{
    if (CClientWriterProperty *writer = WriterOf(pWindow))
        writer->MovePair(nFrom, nTo);
}

// Drops the readers and the writer records, and with the latter their windows that have no parent.
// The map of auxiliary windows is not touched.
void CClientRestoreManager::ClearAll()
{
    m_readers.clear();
    // Out of the list first: a window deleted with its record may remove
    // its own record in its destructor.
    std::vector<std::unique_ptr<CClientWriterProperty>> writers;
    writers.swap(m_writers);
    writers.clear();
}

QPoint CClientRestoreManager::ToGlobalPoint(int nScreen, const QPoint &point)
{
    const QList<QRect> screens = GetScreenGeometries();
    // A number beyond the connected screens is brought down to the last: 3 with two screens gives
    // 2.
    const int n = std::min(nScreen, static_cast<int>(screens.size()));
    QPoint global = GetScreenGeometry(n - 1).contains(point) ? point : QPoint(0, 0);
    for (int i = 0; i < n; ++i)
        global.rx() += screens[i].width();
    return global;
}

int CClientRestoreManager::ClampY(int nScreen, int nY)
{
    const int screens = GetScreenGeometries().size();
    // The same rule Load applies to the main window: at a screen height of 1080, 1079 stays and
    // 1080 gives 0. Negative values pass unchanged.
    return nY < GetScreenGeometry(std::min(nScreen, screens) - 1).height() ? nY : 0;
}

} // namespace Talvix
