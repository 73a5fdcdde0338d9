/*
 * Shows one camera as a tile with its latest picture, a snapshot button, a record button and a
 * status. Camera notifications are queued to the tile's thread, where the channel is read afresh
 * to decide what to show. Pictures are loaded on a thread pool, one at a time, and come back
 * through a future watcher. Snapshots and recordings both start from the channel's picture file; a
 * recording only notes its start and is encoded as a clip from one picture when it stops. Files
 * are written first and entered in the local file index only after that succeeded.
 */
#include "CameraTile.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QTextLayout>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QFutureWatcher>

#include "CameraInterface.h"
#include "DeviceManagerInterface.h"
#include "GroupManagerInterface.h"
#include "LocalDataManagerInterface.h"
#include "LocalFileInterface.h"
#include "PictureStorage.h"
#include "SettingsInterface.h"
#include "SystemManagerInterface.h"
#include "avstage/RecordPicture.h"
#include "callrecorder/CallRecorder.h"
#include "zezoz/Error.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace AppPlugins {

namespace {

const QSize kPictureSize(240, 180);
// A recording's clip lasts as long as it ran, within these bounds: long
// enough to be seen playing, short enough to be encoded at once.
const int kShortestClip = 5;
const int kLongestClip = 10;

QString Tr(const char *text)
{
    return QCoreApplication::translate("AppPlugins::CCameraTile", text);
}

// A folder setting as a folder path ending in "/"; empty when unset.
std::string Folder(std::string folder)
{
    // Callers join folder and file name without a separator, so "/a/b" has to become "/a/b/". An
    // empty setting stays empty, because callers take that as having nowhere to store.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

int SizeInKB(qint64 bytes)
{
    // Rounds up, so a file that is not empty never counts as 0 KB: 1 byte gives 1, 1024 bytes give
    // 1 and 1025 give 2.
    return static_cast<int>((bytes + 1023) / 1024);
}

const char kLogger[] = "AppPlugins.CCameraTile";
#define kSource "platform/appplugins/CameraTile"

// What the tile told of a file it could not store, in the log with what
// failed and why (the file, or the folder it was to go in): the tile has
// room for the folder only.
void LogNotStored(const QString &strTold, const std::string &strWhy, const Zezoz::CLocationInfo &where)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
        kLogger, Zezoz::FormatLogText("%s %s.", strTold.toUtf8().constData(), strWhy.c_str()), where);
}

std::string NotWritten(const std::string &strFile, const char *why)
{
    return "The file [" + strFile + "] was not written: " + why;
}

} // namespace

// The tile's status: always two lines high, whatever it says, so that the
// buttons above it and the picture keep their place; what does not fit in
// two lines is cut in its middle, and then the whole text is its tool tip.
// Its text is the whole status.
class CTileStatusLine : public QLabel
{
public:
    explicit CTileStatusLine(QWidget *pParent) : QLabel(pParent)
    {
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // As wide as the tile gives it, whatever it says.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        FitHeight();
    }

    // Status text has to come in through here: a plain setText would leave the tool tip of the
    // former text in place.
    void SetStatus(const QString &strText)
    {
        setText(strText);
        UpdateTip();
    }

    // The lines shown, each as wide as the room at most.
    QStringList Lines(bool *pCut = nullptr) const
    {
        const int width = TextWidth();
        QTextLayout layout(text(), font());
        QTextOption option;
        // Breaks inside a word when it has to, so that a long folder path without spaces still
        // fills the first line instead of running past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        int rest = -1; // where the text left for the last line begins
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // With two lines allowed, the first is taken as the layout breaks it. The second is
            // used only to learn where the remaining text begins; all of that text is then
            // shortened into one line below.
            if (lines.size() == kLines - 1) {
                rest = line.textStart();
                break;
            }
            lines << text().mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        bool cut = false;
        if (rest >= 0) {
            const QString last = text().mid(rest).trimmed();
            const QString shown = fontMetrics().elidedText(last, Qt::ElideMiddle, width);
            cut = shown != last;
            lines << shown;
        }
        if (pCut != nullptr)
            *pCut = cut;
        return lines;
    }

protected:
    // The label's own painting is replaced, so the frame has to be drawn here too. Painting takes
    // its text from Lines, the same source as GetStatusLines, while text() keeps the whole status.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawFrame(&painter);
        const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(),
                              Lines().join(QLatin1Char('\n')), foregroundRole());
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            FitHeight();
            UpdateTip();
        }
    }
    // A new width moves the line breaks and may cut text that fitted before, or the reverse, so
    // the tool tip is decided again.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        UpdateTip();
    }

private:
    static constexpr int kLines = 2;

    void FitHeight()
    {
        // Two lines as the painter sets them, with room for what hangs below
        // the last one ("_", "g") however the font's metrics are rounded.
        const QFontMetrics metrics = fontMetrics();
        // The larger of two measures wins. If the line spacing is 15 and the sample text measures
        // 31, max(30, 31) gives 31, and the label without frame or margin becomes 33 high.
        const int lines = std::max(kLines * metrics.lineSpacing(),
                                   metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop,
                                                        QStringLiteral("Xg_\nXg_")).height());
        setFixedHeight(lines + 2 + 2 * (frameWidth() + margin()));
    }

    int TextWidth() const
    {
        const int width = contentsRect().width() - 2 * margin();
        // Without any room yet, the text is measured against the greatest width the label may get,
        // which the tile sets to 240, so that the cut and the tool tip can still be worked out.
        return width > 0 ? width : maximumWidth() - 2 * (frameWidth() + margin());
    }

    void UpdateTip()
    {
        bool cut = false;
        Lines(&cut);
        setToolTip(cut ? text() : QString());
    }
};

// The camera must not be null, as its id and channel GUID are read at once. The tile keeps the
// pointer and gives it back through the context's group manager when it is destroyed.
CCameraTile::CCameraTile(talvix::ICamera *pCamera, const QString &strTitle, const ViewContext &context,
                         QThreadPool *pPool, QWidget *pParent)
    : QFrame(pParent), m_pCamera(pCamera), m_context(context), m_id(pCamera->GetID()),
      m_strChannelGUID(pCamera->GetChannelGUID()), m_pPool(pPool)
{
    setObjectName(QStringLiteral("CameraTile"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QGridLayout(this);
    auto *name = new QLabel(strTitle, this);
    name->setObjectName(QStringLiteral("TileName"));
    layout->addWidget(name, 0, 0, 1, 2);
    m_pPicture = new QLabel(this);
    m_pPicture->setObjectName(QStringLiteral("TilePicture"));
    m_pPicture->setFixedSize(kPictureSize);
    m_pPicture->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pPicture, 1, 0, 1, 2);
    m_pSnapshot = new QPushButton(Tr("Snapshot"), this);
    m_pSnapshot->setObjectName(QStringLiteral("SnapshotButton"));
    layout->addWidget(m_pSnapshot, 2, 0);
    m_pRecord = new QPushButton(Tr("Record"), this);
    m_pRecord->setObjectName(QStringLiteral("RecordButton"));
    m_pRecord->setCheckable(true);
    layout->addWidget(m_pRecord, 2, 1);
    m_pStatus = new CTileStatusLine(this);
    m_pStatus->setObjectName(QStringLiteral("TileStatus"));
    m_pStatus->setMaximumWidth(kPictureSize.width());
    layout->addWidget(m_pStatus, 3, 0, 1, 2);

    connect(m_pSnapshot, &QPushButton::clicked, this, [this] { TakeSnapshot(); });
    // The toggled signal also fires when code changes the button, not only on a click, which is
    // why the places that uncheck it block its signals first.
    connect(m_pRecord, &QPushButton::toggled, this, &CCameraTile::OnRecordToggled);
    // Camera notifications come from the notify loop: queued to this thread.
    connect(this, &CCameraTile::SignalCameraState, this, &CCameraTile::OnCameraState, Qt::QueuedConnection);
    m_pLoad = new QFutureWatcher<QImage>(this);
    connect(m_pLoad, &QFutureWatcherBase::finished, this, &CCameraTile::OnPictureLoaded);
    // Done last: a notification may arrive as soon as the tile is registered, and by then the
    // queued connection and the widgets it uses exist.
    m_pCamera->AddObserver(this);
}

void CCameraTile::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (m_bShown) {
        // Seen again: what came meanwhile is read now.
        if (m_bAskOnShow && !ReadChannel().offline)
            RequestPicture();
        m_bAskOnShow = false;
        if (m_bStale)
            ShowPicture();
        return;
    }
    // A tile that is never seen costs no capture and no read.
    m_bShown = true;
    const ChannelState channel = ReadChannel();
    if (!channel.offline && channel.picture.isEmpty())
        RequestPicture(); // shown when the camera says it was captured
    ShowPicture();
}

CCameraTile::~CCameraTile()
{
    // Once the synchronous removal returns no notification reaches the tile.
    m_pCamera->RemoveObserverSync(this);
    // The camera is released only after the observer was removed, because the removal still calls
    // the camera.
    if (m_context.groups != nullptr)
        m_context.groups->ReleaseCamera(m_pCamera);
}

bool CCameraTile::IsRecording() const
{
    return m_pRecord->isChecked();
}

QString CCameraTile::GetStatus() const
{
    return m_pStatus->text();
}

QStringList CCameraTile::GetStatusLines() const
{
    return m_pStatus->Lines();
}

// Runs on the notify loop, so it touches no widget and no tile state; it only passes on the three
// notifications that can change what is shown.
void CCameraTile::UpdateCameraState(const talvix::ICameraObserver::Param &param)
{
    switch (param.type) {
    case talvix::ICameraObserver::CAMERA_PICTURE_CAPTURED:
    case talvix::ICameraObserver::CAMERA_CHANNEL_ONLINE:
    case talvix::ICameraObserver::CAMERA_CHANNEL_OFFLINE:
        emit SignalCameraState(param.type);
        break;
    default:
        break;
    }
}

void CCameraTile::OnCameraState(int state)
{
    // The notification was queued and may be out of date, so the channel is asked again: a camera
    // that is already back online does not end the recording.
    if (state == talvix::ICameraObserver::CAMERA_CHANNEL_OFFLINE && m_recordStart != 0 && ReadChannel().offline) {
        // What was recorded before the camera went is kept.
        StopRecording();
        const QString stored = GetStatus();
        // StopRecording has just set its own result as the status. It is shown behind the offline
        // notice and also kept as the text to return to, so once the camera is back only the
        // result, such as "Recording stored: ...", remains.
        SetStatus(Tr("The camera went offline. %1").arg(stored), StatusHolds::WhileOffline, stored);
    }
    if (!m_bShown)
        return; // all is read at the first show
    if (state == talvix::ICameraObserver::CAMERA_CHANNEL_ONLINE && !ReadChannel().offline) {
        StatusNoLongerHolds(StatusHolds::WhileOffline);
        // Back online: a picture of now, not the one from before.
        if (isVisible())
            RequestPicture();
        else
            m_bAskOnShow = true;
    }
    ShowPicture();
}

void CCameraTile::SetStatus(const QString &strText, StatusHolds holds, const QString &strAfter)
{
    m_statusHolds = holds;
    m_strStatusAfter = strAfter;
    m_pStatus->SetStatus(strText);
}

// Replaces a status whose condition has passed with the text kept for afterwards. A shown picture
// ends an offline status as well, but coming online does not end "No picture from this camera
// yet.", which waits until a picture is really on show.
void CCameraTile::StatusNoLongerHolds(StatusHolds gone)
{
    if (m_statusHolds == StatusHolds::Always)
        return;
    // A picture on show also means the camera is online.
    if (m_statusHolds == gone || gone == StatusHolds::UntilPicture) {
        const QString after = m_strStatusAfter; // SetStatus replaces it
        SetStatus(after);
    }
}

// Reads the channel anew on each call, since its state can change between two events. Without a
// device manager or a matching channel the state is answered as constructed.
CCameraTile::ChannelState CCameraTile::ReadChannel()
{
    ChannelState state;
    if (m_context.devices == nullptr)
        return state;
    talvix::IAbstractChannel *channel = m_context.devices->FindChannel(m_strChannelGUID);
    if (channel == nullptr)
        return state;
    // Operation 30: the channel's device is logged in.
    state.offline = !channel->GetChannelFlag30();
    // The text is copied into a string of the tile's own before the channel is released on the
    // next line; the channel must not be used after that.
    const QString path = QString::fromStdString(channel->GetChannelText32());
    m_context.devices->ReleaseChannel(channel);
    // A path whose file does not exist counts as no picture, so callers need only test whether
    // picture is empty.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        state.picture = path;
    return state;
}

void CCameraTile::RequestPicture()
{
    if (m_context.devices == nullptr)
        return;
    if (talvix::IAbstractChannel *channel = m_context.devices->FindChannel(m_strChannelGUID)) {
        // The answer is not used: the picture arrives later, announced by a captured notification
        // that leads to ShowPicture.
        channel->GetChannelFlag33();
        m_context.devices->ReleaseChannel(channel);
    }
}

// Runs on a pool thread and therefore works with QImage; the pixmap, which belongs to the user
// interface thread, is made in OnPictureLoaded. The proportions are kept: 1920x1080 becomes
// 240x135 and 640x480 becomes 240x180. An unreadable file gives a null image.
QImage CCameraTile::LoadPicture(const QString &strPath, talvix::ID cameraID)
{
    CallRecorder::Record("MainViewPlugin", "CCameraTile::LoadPicture", std::to_string(cameraID));
    const QImage picture(strPath);
    if (picture.isNull())
        return QImage();
    return picture.scaled(kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void CCameraTile::ShowPicture()
{
    const ChannelState channel = ReadChannel();
    // Handled before the visibility test because these texts need no file read, so a hidden tile
    // gets them too and has nothing left to catch up on.
    if (channel.offline || channel.picture.isEmpty()) {
        m_pPicture->setText(channel.offline ? Tr("Offline") : Tr("No picture"));
        m_bStale = false;
        return;
    }
    if (!isVisible()) {
        // A hidden view reads nothing: the newest picture is read once seen.
        m_bStale = true;
        return;
    }
    m_bStale = false;
    if (m_pLoad->isRunning()) {
        // One read at a time, so that an older picture never lands last.
        m_bLoadAgain = true;
        return;
    }
    // The function is static and works on copies of the path and the id, so a read still running
    // when the tile is destroyed touches nothing of the tile.
    m_pLoad->setFuture(QtConcurrent::run(m_pPool, &CCameraTile::LoadPicture, channel.picture, m_id));
}

void CCameraTile::OnPictureLoaded()
{
    const QImage picture = m_pLoad->result();
    // Gone offline while it was read: the picture is not shown.
    if (ReadChannel().offline)
        m_pPicture->setText(Tr("Offline"));
    else if (picture.isNull())
        m_pPicture->setText(Tr("No picture"));
    else {
        m_pPicture->setPixmap(QPixmap::fromImage(picture));
        // Only a picture that is really on show takes back a waiting status; a failed read leaves
        // it standing.
        StatusNoLongerHolds(StatusHolds::UntilPicture);
    }
    // However many requests came during the read, one more read follows. ShowPicture asks the
    // channel again, so that read gets the newest path and not the one from the time of the
    // request.
    if (m_bLoadAgain) {
        m_bLoadAgain = false;
        ShowPicture();
    }
}

// Reads the picture file and encodes it anew. An empty suffix lets the snapshot setting choose
// between BMP and JPEG, while any other suffix gives JPEG; on return strSuffix names the format
// chosen. Empty bytes mean failure.
QByteArray CCameraTile::PictureBytes(const QString &strPath, QString &strSuffix)
{
    talvix::ISystemConfig *config =
        m_context.system != nullptr ? m_context.system->GetSystemConfig() : nullptr;
    const bool bmp = strSuffix.isEmpty() && config != nullptr && config->GetSnapshotPicType() == 1;
    strSuffix = bmp ? QStringLiteral("bmp") : QStringLiteral("jpg");
    const QImage image(strPath);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The steps run in order and stop at the first failure. Whatever a failed save left in the
    // buffer is dropped, so half a picture is never handed on.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, bmp ? "BMP" : "JPEG"))
        return QByteArray();
    return bytes;
}

bool CCameraTile::StorePicture(const QByteArray &bytes, const std::string &strFolder,
                               const std::string &strPath, std::string &strWhy)
{
    // The storage takes a pointer to writable bytes. Working on a copy leaves the caller's bytes
    // alone, whose size TakeSnapshot still needs for the index.
    QByteArray data = bytes;
    if (data.isEmpty()) {
        strWhy = NotWritten(strPath, "the camera's picture could not be read or encoded");
        return false;
    }
    talvix::CPictureStorage storage;
    if (storage.WritePicture(reinterpret_cast<unsigned char *>(data.data()), static_cast<unsigned int>(data.size()),
                             strFolder.c_str(), strPath.c_str()))
        return true;
    strWhy = storage.GetFailure();
    return false;
}

bool CCameraTile::TakeSnapshot()
{
    CallRecorder::Record("MainViewPlugin", "CCameraTile::TakeSnapshot", std::to_string(m_id));
    const ChannelState channel = ReadChannel();
    const QString picture = channel.picture;
    talvix::ISystemConfig *config =
        m_context.system != nullptr ? m_context.system->GetSystemConfig() : nullptr;
    talvix::ILocalFile *index = m_context.local != nullptr ? m_context.local->GetLocalFile() : nullptr;
    // Tested before the missing picture, as both may be true at once and the offline notice is to
    // be lifted by the camera's return, not by a picture.
    if (channel.offline) {
        SetStatus(Tr("The camera is offline: no snapshot was taken."), StatusHolds::WhileOffline);
        return false;
    }
    if (picture.isEmpty()) {
        SetStatus(Tr("No picture from this camera yet."), StatusHolds::UntilPicture);
        return false;
    }
    const std::string folder = config != nullptr ? Folder(config->GetPictureSavedPath()) : std::string();
    if (folder.empty() || index == nullptr) {
        SetStatus(Tr("Pictures cannot be stored now."));
        return false;
    }
    // Left empty so that the setting decides the format. PictureBytes fills it in, so it has to
    // run before the file name is put together.
    QString suffix;
    const QByteArray bytes = PictureBytes(picture, suffix);
    const QDateTime now = QDateTime::currentDateTime();
    // Camera 7 gets "Camera7_", then 17 digits of local time down to the millisecond, then ".jpg"
    // or ".bmp".
    const std::string name = QStringLiteral("Camera%1_%2.%3")
                                 .arg(m_id)
                                 .arg(now.toString(QStringLiteral("yyyyMMddhhmmsszzz")), suffix)
                                 .toStdString();
    const std::string path = folder + name;
    std::string why;
    if (!StorePicture(bytes, folder, path, why)) {
        const QString told =
            Tr("The snapshot could not be stored in %1.").arg(QString::fromStdString(folder));
        LogNotStored(told, why, ZEZOZ_LOCATION(kSource, "bool AppPlugins::CCameraTile::TakeSnapshot()"));
        SetStatus(told);
        return false;
    }
    // Reached only once the file is written, so a failed snapshot leaves no entry in the index.
    index->AddPictureFile(m_id, name, path, now.toSecsSinceEpoch(), SizeInKB(bytes.size()));
    SetStatus(Tr("Snapshot stored: %1").arg(QString::fromStdString(name)));
    return true;
}

void CCameraTile::OnRecordToggled(bool bOn)
{
    if (!bOn) {
        StopRecording();
        return;
    }
    const ChannelState channel = ReadChannel();
    if (channel.offline || channel.picture.isEmpty()) {
        const QSignalBlocker blocker(m_pRecord);
        m_pRecord->setChecked(false);
        if (channel.offline)
            SetStatus(Tr("The camera is offline: nothing was recorded."), StatusHolds::WhileOffline);
        else
            SetStatus(Tr("No picture from this camera yet."), StatusHolds::UntilPicture);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // A start other than 0 marks a running recording; StopRecording and the offline handling test
    // it. The wall clock gives the times and the name, while the steady clock measures the length,
    // so setting the system time does not change it.
    m_recordStart = now.toSecsSinceEpoch();
    m_recordName = now.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    m_recordClock = std::chrono::steady_clock::now();
    m_pRecord->setText(Tr("Stop"));
    SetStatus(Tr("Recording..."));
}

void CCameraTile::DropRecording()
{
    // When the camera going offline ends a recording, the button is still pressed. With signals
    // on, unchecking it would enter StopRecording a second time before the start is cleared, and
    // the recording would be stored twice, the outer run with start 0.
    const QSignalBlocker blocker(m_pRecord);
    m_pRecord->setChecked(false);
    m_pRecord->setText(Tr("Record"));
}

bool CCameraTile::StopRecording()
{
    if (m_recordStart == 0)
        return false;
    CallRecorder::Record("MainViewPlugin", "CCameraTile::StopRecording", std::to_string(m_id));
    DropRecording();
    const int64_t begin = m_recordStart;
    // Cleared before anything is stored, so each way out below, failures included, leaves the tile
    // ready for the next recording.
    m_recordStart = 0;
    const auto ran = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_recordClock);
    // Whole seconds run plus one, held between 5 and 10: 3 seconds give 5, 7.4 seconds give 8, and
    // a minute gives 10.
    const int seconds = std::clamp(static_cast<int>(ran.count()) + 1, kShortestClip, kLongestClip);
    // If the system time was set back meanwhile, the end is held at the start: begin 1000 and now
    // 990 give 1000.
    const int64_t end = std::max<int64_t>(begin, QDateTime::currentSecsSinceEpoch());

    const QString picture = ChannelPicture();
    talvix::ISystemConfig *config =
        m_context.system != nullptr ? m_context.system->GetSystemConfig() : nullptr;
    talvix::ILocalFile *index = m_context.local != nullptr ? m_context.local->GetLocalFile() : nullptr;
    const std::string folder = config != nullptr ? Folder(config->GetVideoSavedPath()) : std::string();
    if (picture.isEmpty() || folder.empty() || index == nullptr) {
        SetStatus(Tr("The recording could not be stored."));
        return false;
    }
    // Named to the millisecond of its start, as snapshots are: two
    // recordings never share a file.
    const std::string base =
        QStringLiteral("Camera%1_%2").arg(m_id).arg(m_recordName).toStdString();
    const std::string clip = folder + base + ".mp4";
    const std::string cover = folder + base + ".jpg"; // what the clip list shows
    // The cover's name ends in ".jpg", so JPEG is asked for here even when snapshots are set to
    // BMP.
    QString suffix = QStringLiteral("jpg");
    std::string why;
    bool stored = StorePicture(PictureBytes(picture, suffix), folder, cover, why);
    // The clip is encoded from the cover file, so the cover has to be on disk first. If storing it
    // failed, no encoding is tried and the reason already in why is kept.
    if (stored && !Avstage::RecordPictureClip(cover, clip, seconds)) {
        stored = false;
        why = NotWritten(clip, "the clip could not be encoded from its picture");
    }
    if (!stored) {
        const QString told =
            Tr("The recording could not be stored in %1.").arg(QString::fromStdString(folder));
        LogNotStored(told, why, ZEZOZ_LOCATION(kSource, "bool AppPlugins::CCameraTile::StopRecording()"));
        SetStatus(told);
        return false;
    }
    const qint64 bytes = QFileInfo(QString::fromStdString(clip)).size();
    // The index gets the time the recording really ran, not the clip's length: a minute's
    // recording is entered with 60 seconds between begin and end, although its clip lasts 10. The
    // size is that of the clip alone, without the cover.
    index->AddVideoFile(m_id, base + ".mp4", clip, cover, begin, begin, end, SizeInKB(bytes));
    SetStatus(Tr("Recording stored: %1").arg(QString::fromStdString(base + ".mp4")));
    return true;
}

} // namespace AppPlugins
