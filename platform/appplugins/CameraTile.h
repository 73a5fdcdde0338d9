#pragma once
// One camera of a stand-in live view: its name, the picture its channel
// captured (asked of the device plug-in's channel when the tile first shows
// and the channel has none, and again when the camera comes online; shown
// again whenever the camera says a new one was captured; read and scaled on
// the view's worker threads, never on the GUI thread, one read at a time and
// only while the tile is seen: what came while it was hidden is read when it
// shows again), "Snapshot", which stores that picture in the picture folder
// and enters it into the local picture index, and "Record", which while on
// makes the view busy and at its end stores a clip of that picture (and the
// clip's ".jpg" beside it) in the clip folder and enters it into the local
// clip index. A camera whose channel is offline shows "Offline" in place of
// its picture, and Snapshot and Record refuse; a recording that runs when
// the camera goes offline ends and keeps what it recorded. What happened is
// shown on the tile ("TileStatus"). GUI thread only; camera notifications
// arrive queued. The status keeps two lines of room whatever it says, and
// one about the camera being offline or without a picture goes once that no
// longer holds.
#include <chrono>
#include <cstdint>

#include <QFrame>
#include <QImage>
#include <QString>
#include <QStringList>

#include "CommonTypes.h"
#include "EntityObserver.h"

class QLabel;
class QPushButton;
class QThreadPool;
template <typename T>
class QFutureWatcher;

namespace talvix {
class ICamera;
class IGroupManager;
class IAbstractDeviceManager;
class ISystemManager;
class ILocalDataManager;
} // namespace talvix

namespace AppPlugins {

class CTileStatusLine;

// The managers the program hands a plug-in; any may be null.
struct ViewContext
{
    talvix::IGroupManager *groups = nullptr;
    talvix::IAbstractDeviceManager *devices = nullptr;
    talvix::ISystemManager *system = nullptr;
    talvix::ILocalDataManager *local = nullptr;
};

// Object names: the tile "CameraTile", its children "TileName",
// "TilePicture", "SnapshotButton", "RecordButton", "TileStatus".
class CCameraTile : public QFrame, public talvix::ICameraObserver
{
    Q_OBJECT

public:
    // Takes the camera, which it gives back to the group manager when it goes.
    // Pictures are read and scaled on pool's threads; the pool must outlive
    // the tile's reads (the view waits for it before its tiles go).
    CCameraTile(talvix::ICamera *pCamera, const QString &strTitle, const ViewContext &context,
                QThreadPool *pPool, QWidget *pParent = nullptr);
    ~CCameraTile() override;

    talvix::ID GetCameraID() const { return m_id; }
    bool IsRecording() const;
    QString GetStatus() const;
    // The status as its two lines show it.
    QStringList GetStatusLines() const;

    // Stores the picture on show; false (with the reason on the tile) when
    // there is none or it could not be stored or entered.
    bool TakeSnapshot();
    // Ends a recording and stores its clip; false when none runs or the clip
    // could not be made, stored or entered.
    bool StopRecording();
    // Ends a recording without storing anything (the camera went away).
    void DropRecording();

    // ICameraObserver, on the notifying thread.
    void UpdateCameraState(const talvix::ICameraObserver::Param &param) override;

    // The channel's picture file as the tile shows it: read, scaled to fit
    // 240x180, the tile's picture. A null image when the file cannot be read. Any thread.
    static QImage LoadPicture(const QString &strPath, talvix::ID cameraID);

signals:
    // A camera state (ICameraObserver::State), queued from the notifying thread.
    void SignalCameraState(int state);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What the device plug-in says of the camera's channel now.
    struct ChannelState
    {
        bool offline = false; // the channel is known and its device is not logged in
        // The file it captured last (while offline: an old one, never
        // shown); empty when there is none.
        QString picture;
    };

    void OnRecordToggled(bool bOn);
    void OnCameraState(int state);
    // Shows "Offline" or "No picture", or reads the channel's picture anew
    // (off this thread) and shows it; while hidden, only notes that it must.
    void ShowPicture();
    void OnPictureLoaded();
    ChannelState ReadChannel();
    // The picture file the channel captured last; empty when there is none.
    QString ChannelPicture() { return ReadChannel().picture; }
    void RequestPicture();
    // How long a status holds: always (until the next one), while the
    // camera is offline, or until the camera shows a picture (which also
    // ends an offline one). One that no longer holds gives way to strAfter.
    enum class StatusHolds { Always, WhileOffline, UntilPicture };
    void SetStatus(const QString &strText, StatusHolds holds = StatusHolds::Always,
                   const QString &strAfter = QString());
    void StatusNoLongerHolds(StatusHolds gone);
    // Encoded as the snapshot setting asks (JPEG, or BMP for type 1).
    QByteArray PictureBytes(const QString &strPath, QString &strSuffix);
    // Why not, when it was not stored: the file, or the folder it was to go
    // in that could not be made, and the system's error with its number.
    bool StorePicture(const QByteArray &bytes, const std::string &strFolder,
                      const std::string &strPath, std::string &strWhy);

    talvix::ICamera *m_pCamera;
    ViewContext m_context;
    talvix::ID m_id;
    std::string m_strChannelGUID;
    QLabel *m_pPicture;
    QPushButton *m_pSnapshot;
    QPushButton *m_pRecord;
    CTileStatusLine *m_pStatus;
    StatusHolds m_statusHolds = StatusHolds::Always;
    QString m_strStatusAfter;
    QThreadPool *m_pPool;
    QFutureWatcher<QImage> *m_pLoad;
    bool m_bShown = false;      // first shown: the picture was asked for
    bool m_bLoadAgain = false;  // a newer picture came while one was read
    bool m_bStale = false;      // a newer picture came while hidden: read at the next show
    bool m_bAskOnShow = false;  // came online while hidden: ask for a picture at the next show
    int64_t m_recordStart = 0; // seconds since 1970
    QString m_recordName;      // the start, to the millisecond
    std::chrono::steady_clock::time_point m_recordClock;
};

} // namespace AppPlugins
