/*
 * Plays one local video file in a dialog with its own transport, zoom, volume and snapshot
 * controls. The button slots only ask m_player for something; the look follows when the player
 * reports a state through UpdatePlayState, whose signal brings it to OnStateChanged. StartFile is
 * the way in for a new path, from the file chooser and from a drop alike, and OnStartPlay plays
 * the path it stored. While a file plays, m_pTimer polls the position and time. The window's size
 * and place depend on m_nSizeMode and m_normalPos, which OnShowNormal applies.
 */
#include "BasePlayWnd.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <sys/stat.h>

#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "CameraInterface.h"
#include "FileChooser.h"
#include "MainWindow.h"
#include "MainWindowManager.h"
#include "SettingsInterface.h"
#include "SystemManager.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SystemStatusMonitor.h"
#include "widgetry/FocusEdge.h"
#include "widgetry/KeyRules.h"
#include "widgetry/InformationDlg.h"
#include "widgetry/TextConvert.h"
#include "widgetry/ToolButton.h"
#include "zezoz/Error.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

// Both window sizes leave the same room around their picture, 8 pixels in width and 120 in height:
// 360 - 352 and 408 - 288 here, 712 - 704 and 696 - 576 for the larger one.
const QSize CBasePlayWnd::kCifWindowSize(360, 408);
const QSize CBasePlayWnd::kCifPictureSize(352, 288);
const QSize CBasePlayWnd::k4CifWindowSize(712, 696);
const QSize CBasePlayWnd::k4CifPictureSize(704, 576);
// One pixel more each way than the larger window, so that resizeEvent does not take that window
// for a maximised one.
const QSize CBasePlayWnd::kMaximizedSize(713, 697);

namespace {

const char kLogger[] = "Talvix.BasePlayWnd";
#define kSource "ui/LocalPlayer/BasePlayWnd"
const char kPlayerImages[] = ":/Talvix/Player/Images/Public/Component/Player/";
const char kDialogImages[] = ":/Talvix/Dialog/Images/Public/Control/Dialog/";

// What the C run-time's clock() gave: milliseconds since the program started.
const auto g_programStart = std::chrono::steady_clock::now();
// Goes into the snapshot's file name, where it tells apart pictures whose recorded time is the
// same second.
long ClockMs()
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     g_programStart)
                    .count());
}

// The result can be null; callers test it before use.
talvix::ISystemConfig *SystemConfig()
{
    return Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig();
}

// Why the player did not play the file, read at once after its refusal: a
// file that is not there, or what the media library said.
QString WhyNotPlayed(const std::string &strPath)
{
    // Taken before anything else is called, so that no later call can replace the player's error.
    const Zezoz::ErrorCode said = Zezoz::Error::GetLastError();
    struct stat info;
    if (stat(strPath.c_str(), &info) != 0) {
        // Copied at once, since the translation calls below may change errno.
        const int code = errno;
        if (code == ENOENT)
            return CBasePlayWnd::tr("it is not there");
        return CBasePlayWnd::tr("it cannot be reached: %1").arg(QString::fromLocal8Bit(std::strerror(code)));
    }
    // Only the media library's own codes have a text there. An error of another module shows its
    // numbers: module 3 with code 7 becomes "error 3/7".
    const std::string text = said.module == Avstage::kErrorModule ? Avstage::GetErrorText(said.code)
                                                                   : "error " + std::to_string(said.module) + "/" +
                                                                         std::to_string(said.code);
    return CBasePlayWnd::tr("the media library says %1").arg(QString::fromStdString(text));
}

// 3661 seconds give "01:01:01".
QString TimeOf(unsigned int nSeconds)
{
    return QTime(0, 0, 0).addSecs(int(nSeconds)).toString();
}

} // namespace

CBasePlayWnd::CBasePlayWnd(QWidget *pParent, bool bOpenFileAllowed) : Widgetry::CBaseDialog(pParent)
{
    ui.setupUi(GetSetUpUiWidget());
    SetTitle(tr("Video Player"));
    SetCloseBtnVisible(true);
    setAcceptDrops(true);
    GetMainLayout()->setContentsMargins(0, 0, 0, 0);
    SetTitleDoubleClickEnable(true);

    // Centred, at the size it opens with, over the window it belongs to (or
    // on the screen without one).
    QScreen *screen = pParent != nullptr ? pParent->screen() : this->screen();
    const QRect over = pParent != nullptr ? pParent->window()->frameGeometry()
                                          : screen != nullptr ? screen->availableGeometry() : QRect();
    // Must be set before OnCifBtnClicked below, which ends by moving the window to this point.
    // Over an area of 1920 x 1080 at the origin the centre is (959, 539), so the window goes to
    // (779, 335).
    if (over.isValid())
        m_normalPos = over.center() - QPoint(kCifWindowSize.width() / 2, kCifWindowSize.height() / 2);

    auto makeTitleButton = [this](const char *name) {
        auto *button = new Widgetry::CToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        AddTitleWidget(button);
        return button;
    };
    m_pBtnCIF = makeTitleButton("m_pBtnCIF");
    m_pBtn4CIF = makeTitleButton("m_pBtn4CIF");
    m_pBtnCIF->setFixedSize(32, 20);
    m_pBtn4CIF->setFixedSize(32, 20);
    m_pMaxBtn = makeTitleButton("m_pMaxBtn");
    m_pNormalBtn = makeTitleButton("m_pNormalBtn");
    connect(m_pBtnCIF, &QToolButton::clicked, this, &CBasePlayWnd::OnCifBtnClicked);
    connect(m_pBtn4CIF, &QToolButton::clicked, this, &CBasePlayWnd::On4CifBtnClicked);
    connect(m_pMaxBtn, &QToolButton::clicked, this, &CBasePlayWnd::OnShowMax);
    connect(m_pNormalBtn, &QToolButton::clicked, this, &CBasePlayWnd::OnShowNormal);

    // Sets the opening size. It styles and enables the title buttons, so they have to exist by
    // now.
    OnCifBtnClicked();

    // Only created here; STATE_PLAY starts it and the stop handling ends it.
    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, &CBasePlayWnd::OnTimer);
    connect(ui.m_pBtnPlay, &QToolButton::clicked, this, &CBasePlayWnd::OnStartPlay);
    connect(ui.m_pBtnNormal, &QToolButton::clicked, this, &CBasePlayWnd::OnNormal);
    connect(ui.m_pBtnPause, &QToolButton::clicked, this, &CBasePlayWnd::OnPause);
    connect(ui.m_pBtnStop, &QToolButton::clicked, this, &CBasePlayWnd::OnStopPlay);
    connect(ui.m_pBtnSpeed, &CPlayButton::SignalSlow, this, &CBasePlayWnd::OnSpeedSlow);
    connect(ui.m_pBtnSpeed, &CPlayButton::SignalFast, this, &CBasePlayWnd::OnSpeedFast);
    connect(ui.m_pBtnFrame, &QToolButton::clicked, this, &CBasePlayWnd::OnFrame);
    connect(ui.m_pBtnZoom, &QToolButton::clicked, this, &CBasePlayWnd::OnEnableZoom);
    connect(ui.m_pBtnVolumnCtrl, &Widgetry::CVolumeButton::SignalVolumeValueChanged, this,
            &CBasePlayWnd::OnVolumeChanged);
    connect(ui.m_pBtnVolumnCtrl, &Widgetry::CVolumeButton::SignalSoundOpened, this,
            &CBasePlayWnd::OnOpenVolumeStateChanged);
    connect(ui.m_pBtnSnapshot, &QToolButton::clicked, this, &CBasePlayWnd::OnSnapshot);
    ui.m_pBtnSpeed->ResetPopup();
    // Every button a click works is a stop of Tab's that shows the focus,
    // and Space, Return and Enter press it as the click does (the speed
    // button opens its popup so itself).
    for (QToolButton *button : std::initializer_list<QToolButton *>{
             m_pBtnCIF, m_pBtn4CIF, m_pMaxBtn, m_pNormalBtn, ui.m_pBtnPlay, ui.m_pBtnNormal, ui.m_pBtnPause,
             ui.m_pBtnStop, ui.m_pBtnFrame, ui.m_pBtnZoom, ui.m_pBtnVolumnCtrl, ui.m_pBtnSnapshot, ui.m_pBtnPath})
        Widgetry::ClickByKeys(button, [button] { button->click(); });
    // The position by keys: the arrows a hundredth of the clip, Page Up and
    // Page Down a tenth; the player goes there as the keys let go.
    Widgetry::TakeFocusAsAButton(ui.m_pSlider);
    // The slider uses the player's own position scale, so values pass between the two without
    // conversion.
    ui.m_pSlider->setRange(0, Avstage::kPositionRange);
    ui.m_pSlider->setSingleStep(Avstage::kPositionRange / 100);
    ui.m_pSlider->setPageStep(Avstage::kPositionRange / 10);
    connect(ui.m_pSlider, &Widgetry::CSlider::SignalValueChangedReleased, this, &CBasePlayWnd::SliderChanged);
    connect(ui.m_pSlider, &Widgetry::CSlider::SignalMousePressed, this, &CBasePlayWnd::OnMousePressSlider);
    connect(this, &CBasePlayWnd::SignalStateStopPlay, this, &CBasePlayWnd::OnStateStopPlayEvent);
    // The end of the file takes the same path as a press of the Stop button.
    connect(this, &CBasePlayWnd::SignalFilePlayEnd, this, &CBasePlayWnd::OnStopPlay);

    // QT_TR_NOOP only marks the tips for translation; the loop below translates them with tr. Play
    // and Normal share a picture because they take turns in the same role: one starts a file, the
    // other goes on with a held one.
    const struct
    {
        QToolButton *button;
        const char *image;
        const char *tip;
    } buttons[] = {
        {ui.m_pBtnPlay, "Play", QT_TR_NOOP("Play")},
        {ui.m_pBtnNormal, "Play", QT_TR_NOOP("Play")},
        {ui.m_pBtnPause, "Pause", QT_TR_NOOP("Pause")},
        {ui.m_pBtnStop, "Stop", QT_TR_NOOP("Stop")},
        {ui.m_pBtnSpeed, "PlaySpeed", QT_TR_NOOP("Speed")},
        {ui.m_pBtnFrame, "Frame", QT_TR_NOOP("Frame")},
        {ui.m_pBtnZoom, "Zoom", QT_TR_NOOP("Digital Zoom")},
        {ui.m_pBtnVolumnCtrl, "Volume", QT_TR_NOOP("Open Sound")},
        {ui.m_pBtnToCloseSound, "Volume", nullptr},
        {ui.m_pBtnSnapshot, "Snapshot", QT_TR_NOOP("Snapshot")},
        {ui.m_pBtnPath, "Video", QT_TR_NOOP("Open file")},
    };
    for (const auto &b : buttons) {
        SetButtonImage(b.button, QString::fromLatin1(b.image));
        if (b.tip != nullptr)
            b.button->setToolTip(tr(b.tip));
    }

    // Idle look.
    ui.m_pBtnNormal->hide();
    ui.m_pBtnPause->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{ui.m_pBtnStop, ui.m_pBtnSpeed, ui.m_pBtnFrame,
                                                      ui.m_pBtnSnapshot, ui.m_pBtnVolumnCtrl, ui.m_pBtnZoom,
                                                      ui.m_pSlider})
        w->setEnabled(false);
    ui.m_pBtnVolumnCtrl->SetVolumeValue(m_player.GetVolume());
    ui.m_pBtnVolumnCtrl->SetSoundOpened(false);
    ui.m_pBtnToCloseSound->hide();

    // The frame is watched for its resizing, the window itself for the mouse, showing, hiding and
    // drops; eventFilter tells the two apart.
    ui.m_pFramePlayWnd->installEventFilter(this);
    installEventFilter(this);
    if (bOpenFileAllowed)
        connect(ui.m_pBtnPath, &QToolButton::clicked, this, &CBasePlayWnd::OpenFile);
    else
        ui.m_pBtnPath->hide();

    // The label becomes a sibling of the picture frame, raised above it. STATE_PLAY turns the
    // frame's updates off, and that would stop the painting of a child too.
    ui.m_pLabelSpeed->setParent(ui.m_pFramePlayWnd->parentWidget());
    ui.m_pLabelSpeed->raise();
    ui.m_pLabelSpeed->hide();
    ui.m_pLabelState->setText(QStringLiteral("00:00:00/00:00:00"));

    m_player.RegisterObserver(this);
    // Registered by name, so that a state can travel through a queued connection when the player
    // reports it from another thread.
    qRegisterMetaType<StateType>("StateType");
    connect(this, &CBasePlayWnd::SignalStateChanged, this, &CBasePlayWnd::OnStateChanged);
    connect(ui.m_pFramePlayWnd, &CPlayWndFrame::SignalEZoomCtrl, this, &CBasePlayWnd::OnEZoom);
    m_pMaxBtn->setStyleSheet(QStringLiteral("QToolButton{border:none;image:url(%1FullScreen.png);width:24px;"
                                            "height:23px;} QToolButton:hover{border-image:url(%1DialogBtnHover.png);}")
                                 .arg(QLatin1String(kDialogImages)));
    m_pNormalBtn->setStyleSheet(QStringLiteral("QToolButton{border:none;image:url(%1Normal.png);width:24px;"
                                               "height:23px;} QToolButton:hover{border-image:url(%1DialogBtnHover.png);}")
                                    .arg(QLatin1String(kDialogImages)));
}

CBasePlayWnd::~CBasePlayWnd()
{
    // No state code and no draw callback may reach a window being destroyed.
    m_player.AsyncUnregisterObserver(this);
    m_player.RegisterDrawFun(nullptr, 0);
}

// A refused path also clears the stored one, so a later press of Play cannot start the previous
// file.
bool CBasePlayWnd::SetFilePath(const std::string &strPath)
{
    if (!WhyPathRefused(strPath).isEmpty()) {
        m_strFilePath.clear();
        return false;
    }
    m_strFilePath = strPath;
    return true;
}

// An empty result means the path is accepted; SetFilePath relies on that.
QString CBasePlayWnd::WhyPathRefused(const std::string &strPath)
{
    if (strPath.empty())
        return tr("no file is given");
    // The size counts bytes, not characters. If the limit were 260, a path of 259 bytes would pass
    // and one of 260 would be refused.
    if (strPath.size() >= size_t(kPathLimit))
        return tr("its path is longer than %1 bytes").arg(kPathLimit - 1);
    return QString();
}

// Returns 0 when playback started and -1 otherwise. The notice parent serves only a refused path;
// when the player itself refuses, OnStartPlay tells it over this window.
int CBasePlayWnd::StartFile(const std::string &strPath, QWidget *pNoticeParent)
{
    if (SetFilePath(strPath))
        return OnStartPlay();
    // The reason is worked out again from the argument, since SetFilePath has already cleared the
    // member.
    TellStartFailure(strPath, WhyPathRefused(strPath), pNoticeParent);
    return -1;
}

void CBasePlayWnd::TellStartFailure(const std::string &strPath, const QString &strWhy, QWidget *pNoticeParent)
{
    // The notice says only that; the log says which file and why.
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
        kLogger,
        Zezoz::FormatLogText("Start playback failed! The file [%s] is not played: %s.",
                             Widgetry::ConvertToUnicode(strPath).toUtf8().constData(), strWhy.toUtf8().constData()),
        ZEZOZ_LOCATION(kSource, "void CBasePlayWnd::TellStartFailure(const std::string &,const QString &,QWidget *)"));
    ViewBroker::CInformationMgr::ShowFailureAtScreenRightBottom(tr("Start playback failed!"), pNoticeParent);
}

// The player's callback. It touches no widget and only emits, so that a report from another thread
// is queued to this window's thread before OnStateChanged changes the buttons.
void CBasePlayWnd::UpdatePlayState(StateType state)
{
    emit SignalStateChanged(state);
}

// Builds three file names from one stem: "Zoom" gives Zoom.png, ZoomHover.png and ZoomDis.png. A
// strNormalImage replaces only the resting picture, which OnEnableZoom uses to keep the button
// looking pressed.
void CBasePlayWnd::SetButtonImage(QToolButton *pButton, const QString &strImage, const QString &strNormalImage)
{
    const QString base = QString::fromLatin1(kPlayerImages);
    const QString normal = strNormalImage.isEmpty() ? strImage + QStringLiteral(".png") : strNormalImage;
    pButton->setStyleSheet(QStringLiteral("QToolButton{border-image:url(%1%2);} "
                                          "QToolButton:hover{border-image:url(%1%3Hover.png);} "
                                          "QToolButton:disabled{border-image:url(%1%3Dis.png);}")
                               .arg(base, normal, strImage));
    // The picture covers the whole face: an edge laid over it shows the focus.
    Widgetry::CFocusEdge::Attach(pButton);
}

// Unlike SetButtonImage it takes the whole file name and shows that one picture in every state of
// the button.
void CBasePlayWnd::SetTitleButtonImage(QToolButton *pButton, const QString &strImage)
{
    pButton->setStyleSheet(
        QStringLiteral("QToolButton{border-image:url(%1%2);}").arg(QLatin1String(kDialogImages), strImage));
    Widgetry::CFocusEdge::Attach(pButton);
}

// The part of the look that playing, fast, slow and normal speed have in common. The slider, zoom
// and volume are enabled by STATE_PLAY alone.
void CBasePlayWnd::ShowPlayingLook()
{
    ui.m_pBtnPlay->hide();
    ui.m_pBtnNormal->hide();
    ui.m_pBtnPause->show();
    for (QWidget *w : std::initializer_list<QWidget *>{ui.m_pBtnStop, ui.m_pBtnSpeed, ui.m_pBtnFrame,
                                                      ui.m_pBtnSnapshot})
        w->setEnabled(true);
}

void CBasePlayWnd::ShowTitleButtonsMaximized(bool bMaximized)
{
    // A maximised window has neither of the two sizes, so both size buttons can be pressed and
    // neither is marked as current.
    if (bMaximized) {
        m_pMaxBtn->hide();
        m_pNormalBtn->show();
        m_pBtnCIF->setEnabled(true);
        m_pBtn4CIF->setEnabled(true);
        SetTitleButtonImage(m_pBtnCIF, QStringLiteral("Cif.png"));
        SetTitleButtonImage(m_pBtn4CIF, QStringLiteral("4Cif.png"));
        return;
    }
    m_pNormalBtn->hide();
    m_pMaxBtn->show();
    SetTitleButtonImage(m_pBtnCIF, m_nSizeMode == 1 ? QStringLiteral("Cif.png") : QStringLiteral("CifHover.png"));
    SetTitleButtonImage(m_pBtn4CIF, m_nSizeMode == 1 ? QStringLiteral("4CifHover.png") : QStringLiteral("4Cif.png"));
}

QString CBasePlayWnd::TimeText() const
{
    return ui.m_pLabelState->text();
}

// The total comes from m_totalTime, read once at STATE_PLAY; only the played time is asked for on
// each call.
void CBasePlayWnd::ShowTimeLabel()
{
    ui.m_pLabelState->setText(TimeOf(m_player.GetPlayedTime()) + QStringLiteral("/") + m_totalTime.toString());
}

void CBasePlayWnd::ShowSpeedLabel()
{
    // The player's speed is a power of two: step 2 shows "4x", step 0 "1x" and step -3 "1/8x". The
    // negative branch also keeps the shift count from being negative.
    const int step = m_player.GetPlaySpeed();
    ui.m_pLabelSpeed->setText(step < 0 ? QString::asprintf("1/%dx", 1 << -step)
                                       : QString::asprintf("%dx", 1 << step));
}

// The one place where the transport buttons follow the player. Play, Pause and Normal are swapped
// so that the visible one fits the state: Pause while running, Normal while paused or stepping.
void CBasePlayWnd::OnStateChanged(StateType state)
{
    switch (state) {
    case Avstage::STATE_PLAY:
        ShowPlayingLook();
        ui.m_pBtnVolumnCtrl->setEnabled(true);
        ui.m_pBtnZoom->setEnabled(true);
        ui.m_pBtnVolumnCtrl->SetVolumeValue(m_player.GetVolume());
        // The player gets this frame's window handle and draws into it; with updates off, Qt does
        // not paint over the picture.
        ui.m_pFramePlayWnd->setUpdatesEnabled(false);
        m_pTimer->start(1000);
        ui.m_pSlider->setValue(0);
        ui.m_pSlider->setEnabled(true);
        ui.m_pLabelSpeed->setText(QStringLiteral("1x"));
        // Kept for the whole playback, as ShowTimeLabel shows it again on each tick.
        m_totalTime = QTime(0, 0, 0).addSecs(int(m_player.GetRecordTime()));
        ui.m_pLabelState->setText(QStringLiteral("00:00:00/") + m_totalTime.toString());
        ui.m_pLabelSpeed->show();
        break;
    case Avstage::STATE_STOP:
        ui.m_pLabelState->setText(QStringLiteral("00:00:00/00:00:00"));
        // The controls are put back in OnStateStopPlayEvent, which this signal calls.
        emit SignalStateStopPlay();
        break;
    case Avstage::STATE_PAUSE:
        ui.m_pBtnPlay->hide();
        ui.m_pBtnPause->hide();
        ui.m_pBtnNormal->show();
        ui.m_pBtnStop->setEnabled(true);
        // Speed and frame stepping wait for STATE_RESUME, or for another state that brings the
        // playing look back.
        ui.m_pBtnSpeed->setEnabled(false);
        ui.m_pBtnFrame->setEnabled(false);
        break;
    case Avstage::STATE_RESUME:
        ui.m_pBtnPlay->hide();
        ui.m_pBtnNormal->hide();
        ui.m_pBtnPause->show();
        ui.m_pBtnSpeed->setEnabled(true);
        ui.m_pBtnFrame->setEnabled(true);
        break;
    case Avstage::STATE_FRAME:
        ui.m_pBtnPlay->hide();
        ui.m_pBtnPause->hide();
        ui.m_pBtnNormal->show();
        ui.m_pBtnStop->setEnabled(true);
        // Stays enabled so that the operator can step on from frame to frame.
        ui.m_pBtnFrame->setEnabled(true);
        ui.m_pBtnSpeed->setEnabled(false);
        // Set here because OnTimer leaves the slider alone while the player is stepping.
        ui.m_pSlider->setValue(m_player.GetPlayPos());
        ui.m_pBtnSpeed->ResetPopup();
        ui.m_pLabelSpeed->setText(QStringLiteral("1x"));
        break;
    case Avstage::STATE_FAST:
    case Avstage::STATE_SLOW:
        ShowPlayingLook();
        ShowSpeedLabel();
        break;
    case Avstage::STATE_NORMAL:
        ShowPlayingLook();
        ui.m_pLabelSpeed->setText(QStringLiteral("1x"));
        break;
    case Avstage::STATE_VOLUME:
    case Avstage::STATE_SOUND:
        ui.m_pBtnVolumnCtrl->SetVolumeValue(m_player.GetVolume());
        break;
    case Avstage::STATE_FILE_END:
        // Leads to OnStopPlay through the connection made in the constructor.
        emit SignalFilePlayEnd();
        break;
    default:
        break;
    }
}

// Brings back the idle look the constructor set up, undoing what STATE_PLAY and the later states
// changed.
void CBasePlayWnd::OnStateStopPlayEvent()
{
    for (QWidget *w : std::initializer_list<QWidget *>{ui.m_pBtnStop, ui.m_pBtnSpeed, ui.m_pBtnFrame,
                                                      ui.m_pBtnSnapshot, ui.m_pBtnZoom, ui.m_pBtnVolumnCtrl})
        w->setEnabled(false);
    // The popup is closed along with its button, or it would stay open over a disabled control.
    ui.m_pBtnSpeed->HidePopup();
    ui.m_pBtnSpeed->ResetPopup();
    ui.m_pBtnPause->hide();
    ui.m_pBtnNormal->hide();
    ui.m_pLabelSpeed->hide();
    ui.m_pBtnPlay->show();
    ui.m_pBtnVolumnCtrl->SetVolumeValue(m_player.GetVolume());
    ui.m_pBtnVolumnCtrl->SetSoundOpened(false);
    // Qt paints the frame again now that the player no longer fills it.
    ui.m_pFramePlayWnd->setUpdatesEnabled(true);
    m_pTimer->stop();
    ui.m_pSlider->setValue(0);
    ui.m_pSlider->setEnabled(false);
}

// Plays the stored path and returns 0, or -1 when there is no path or the player refuses it. The
// missing path is passed over in silence, the refusal is logged and shown.
int CBasePlayWnd::OnStartPlay()
{
    if (m_strFilePath.empty())
        return -1;
    talvix::ISystemConfig *config = SystemConfig();
    // Without a configuration the value is -1, which the mapping below turns into 0.
    const int performance = config != nullptr ? config->GetPlayPerformance() : -1;
    if (!m_player.StartPlay(m_strFilePath, ui.m_pFramePlayWnd->winId(), std::string())) {
        // The reason is worked out as an argument, before the logging in TellStartFailure can
        // disturb the last error.
        TellStartFailure(m_strFilePath, WhyNotPlayed(m_strFilePath), this);
        return -1;
    }
    // Setting 0 gives 2, settings 1 and 2 give 1, and anything else gives 0.
    m_player.ThrowBFrame(performance == 0 ? 2 : (performance == 1 || performance == 2) ? 1 : 0);
    // The window travels as a number and DrawFun casts it back, which relies on long being wide
    // enough for a pointer. The destructor takes the callback away, so that the number never
    // outlives the window.
    m_player.RegisterDrawFun(&CBasePlayWnd::DrawFun, reinterpret_cast<long>(this));
    return 0;
}

// Static, because the player takes a plain function; lUser holds the window registered in
// OnStartPlay. The selection rectangle is drawn on the player's device context only while zoom is
// on.
void CBasePlayWnd::DrawFun(long, Avstage::HDC hDC, long lUser)
{
    auto *window = reinterpret_cast<CBasePlayWnd *>(lUser);
    if (window != nullptr && window->m_bZoom)
        window->ui.m_pFramePlayWnd->DrawZoomRect(hDC);
}

// Serves the Stop button and the end of the file. The buttons are not reset here but when the
// player reports STATE_STOP.
int CBasePlayWnd::OnStopPlay()
{
    m_player.StopPlay();
    Widgetry::CInformationDlg::ShowInformationAtScreenRightBottom(tr("End Playing."), this, false, false, false);
    ZoomOff();
    return 0;
}

int CBasePlayWnd::OnFast()
{
    m_player.Fast();
    return 0;
}

int CBasePlayWnd::OnSlow()
{
    m_player.Slow();
    return 0;
}

int CBasePlayWnd::OnFrame()
{
    m_player.Frame();
    return 0;
}

// Works for a paused player and for one that is stepping: a pause is lifted first, then the speed
// goes back to normal.
int CBasePlayWnd::OnNormal()
{
    if (m_player.IsPause())
        m_player.Pause(false);
    m_player.Normal();
    return 0;
}

int CBasePlayWnd::OnPause()
{
    m_player.Pause(true);
    return 0;
}

// The speed button gives a number of steps and each becomes one request to the player, so 2 calls
// Slow twice; 0 does nothing.
void CBasePlayWnd::OnSpeedSlow(int nCount)
{
    for (int i = 0; i < nCount; ++i)
        OnSlow();
}

void CBasePlayWnd::OnSpeedFast(int nCount)
{
    for (int i = 0; i < nCount; ++i)
        OnFast();
}

int CBasePlayWnd::OnTimer()
{
    // The handle the operator moves stays where it is taken.
    if (ui.m_pSlider->IsBeingMoved())
        return -1;
    // While paused or stepping the slider keeps its place; the time text below depends on IsPlay
    // alone.
    if (!m_player.IsPause() && !m_player.IsFrame())
        ui.m_pSlider->setValue(m_player.GetPlayPos());
    if (m_player.IsPlay())
        ShowTimeLabel();
    return 0;
}

// Pressing needs no work of its own: OnTimer asks the slider whether it is being moved.
void CBasePlayWnd::OnMousePressSlider() {}

// Runs when the slider is let go. The time is shown at once rather than at the next tick, and only
// if the player accepted the position.
void CBasePlayWnd::SliderChanged(int nPos)
{
    if (m_player.IsPlay() && m_player.SetPlayPos(nPos))
        ShowTimeLabel();
}

void CBasePlayWnd::OnVolumeChanged(int nVolume)
{
    // Bounded before the cast to 16 bits, where 70000 would otherwise wrap round to 4464.
    m_player.SetVolume(static_cast<unsigned short>(qBound(0, nVolume, 65535)));
    ui.m_pBtnVolumnCtrl->SetVolumeValue(nVolume);
}

// The button shows the sound as open only once the player has opened it; a file without sound
// brings a notice instead. The tool tip names what the next press will do.
void CBasePlayWnd::OnOpenVolumeStateChanged(bool bOpen)
{
    if (!bOpen) {
        m_player.CloseSound();
        ui.m_pBtnVolumnCtrl->setToolTip(tr("Open Sound"));
        ui.m_pBtnVolumnCtrl->SetSoundOpened(false);
        return;
    }
    if (m_player.OpenSound()) {
        ui.m_pBtnVolumnCtrl->setToolTip(tr("Close Sound"));
        ui.m_pBtnVolumnCtrl->SetSoundOpened(true);
    } else {
        ViewBroker::CInformationMgr::ShowFailureAtScreenRightBottom(tr("The video file does not support voice."),
                                                                    this);
    }
}

void CBasePlayWnd::OpenFile()
{
    // The chooser starts from the current file's path, or from the configured video folder when no
    // file is stored.
    QString folder = Widgetry::ConvertToUnicode(m_strFilePath);
    if (folder.isEmpty()) {
        if (talvix::ISystemConfig *config = SystemConfig())
            folder = Widgetry::ConvertToUnicode(config->GetVideoSavedPath());
    }
    const QString file = Talvix::ChooseFilePath(this, Talvix::FileChoice::Open, tr("Select Video File"), folder,
                                                tr("Video Files") + QStringLiteral(" (*.mp4)"));
    // An empty name means the operator cancelled; the stored path and the playback stay as they
    // are.
    if (file.isEmpty())
        return;
    StartFile(Widgetry::ConvertFromUnicode(file), this);
}

void CBasePlayWnd::OnCifBtnClicked()
{
    SetSizeMode(0);
}

void CBasePlayWnd::On4CifBtnClicked()
{
    SetSizeMode(1);
}

// Mode 1 is the larger size; any other value is treated as the smaller one.
void CBasePlayWnd::SetSizeMode(int nMode)
{
    // The button of the size shown is disabled and marked.
    const bool b4Cif = nMode == 1;
    m_pBtnCIF->setEnabled(b4Cif);
    SetTitleButtonImage(m_pBtnCIF, b4Cif ? QStringLiteral("Cif.png") : QStringLiteral("CifHover.png"));
    m_pBtn4CIF->setEnabled(!b4Cif);
    SetTitleButtonImage(m_pBtn4CIF, b4Cif ? QStringLiteral("4CifHover.png") : QStringLiteral("4Cif.png"));
    const QSize windowSize = b4Cif ? k4CifWindowSize : kCifWindowSize;
    ShowNormal(windowSize.width(), windowSize.height());
    // Has to be stored before OnShowNormal, which takes the window size and the marked button from
    // it.
    m_nSizeMode = nMode;
    ui.m_pFramePlayWnd->SetZoomRect(b4Cif ? k4CifPictureSize : kCifPictureSize);
    OnShowNormal();
}

void CBasePlayWnd::OnShowMax()
{
    ShowTitleButtonsMaximized(true);
    Maximize();
}

// Leaves the maximised state first, then applies the size of the current mode, and last moves the
// window to the remembered place.
void CBasePlayWnd::OnShowNormal()
{
    ShowTitleButtonsMaximized(false);
    Restore();
    const QSize size = m_nSizeMode == 1 ? k4CifWindowSize : kCifWindowSize;
    ShowNormal(size.width(), size.height());
    move(m_normalPos);
}

// OnEnableZoom is a toggle, so calling it without this test would switch zoom on.
void CBasePlayWnd::ZoomOff()
{
    if (m_bZoom)
        OnEnableZoom();
}

void CBasePlayWnd::OnEnableZoom()
{
    if (m_bZoom) {
        SetButtonImage(ui.m_pBtnZoom, QStringLiteral("Zoom"));
        m_bZoom = false;
        // Four zeros ask for the whole picture again; eventFilter does the same when the frame is
        // resized.
        m_player.SetDisplayRegion(0, 0, 0, 0);
        ui.m_pFramePlayWnd->SetZoomCursor(false);
        return;
    }
    // The hover picture as the resting one marks the button as switched on.
    SetButtonImage(ui.m_pBtnZoom, QStringLiteral("Zoom"), QStringLiteral("ZoomHover.png"));
    ui.m_pFramePlayWnd->SetZoomCursor(true);
    m_bZoom = true;
}

void CBasePlayWnd::OnEZoom(float fLeft, float fTop, float fRight, float fBottom)
{
    if (!m_bZoom)
        return;
    // During a reset even a refusal ends here, which prevents a second notice and an endless chain
    // of resets.
    if (m_player.SetDisplayRegion(fLeft, fTop, fRight, fBottom) || m_bResettingZoom)
        return;
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    ViewBroker::CInformationMgr::ShowFailureAndAddEvent(
        controller != nullptr ? controller->GetErrorInfo() : ViewBroker::CErrorInfo::GetErrorInfo(), nullptr);
    // The reset asks for the whole picture; a refusal of that is not reset again.
    m_bResettingZoom = true;
    ui.m_pFramePlayWnd->ResetZoom();
    m_bResettingZoom = false;
}

// Puts the picture beside the video, under its name plus recorded time and clock.
// "/v/a.b/clip.mp4" with osdTime 0, clock 5120 and type 0 gives
// "/v/a.b/clip_19700101000000_5120.jpg" in a UTC zone.
std::string CBasePlayWnd::SnapshotFileName(const std::string &strPath, int64_t osdTime, long clockMs, int nPicType)
{
    // Only the file name's extension goes: a dot in a folder name stays.
    const size_t slash = strPath.find_last_of('/');
    const size_t dot = strPath.find_last_of('.');
    // In "/v/a.b/clip" the last dot comes before the last slash, so it belongs to the folder and
    // nothing is cut off.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? strPath.substr(0, dot) : strPath;
    // Only the low 32 bits of the time are used, read as unsigned seconds and written in local
    // time.
    const QString time = QDateTime::fromSecsSinceEpoch(qint64(uint32_t(osdTime))).toString(QStringLiteral("yyyyMMddhhmmss"));
    return stem + "_" + time.toStdString() + "_" + std::to_string(clockMs) + (nPicType == 1 ? ".bmp" : ".jpg");
}

// Returns -1 when space, configuration or path is missing. A result of 0 does not mean that a
// picture was written: it also comes back when nothing is playing or the player refused.
int CBasePlayWnd::OnSnapshot()
{
    if (!m_player.IsPlay())
        return 0;
    ViewBroker::CSystemStatusMonitor *monitor = ViewBroker::CSystemStatusMonitor::Instance();
    // Without a monitor the space is not checked and the snapshot goes ahead.
    if (monitor != nullptr && !monitor->IsSnapshotSpaceEnough()) {
        ViewBroker::CInformationMgr::ShowFailureAtScreenRightBottom(tr("Space is not enough."), this);
        return -1;
    }
    talvix::ISystemConfig *config = SystemConfig();
    if (config == nullptr || m_strFilePath.empty())
        return -1;
    const int picType = config->GetSnapshotPicType();
    const std::string name = SnapshotFileName(m_strFilePath, m_player.GetOSDTime(), ClockMs(), picType);
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    // The same test on picType chooses the format here and the extension in SnapshotFileName;
    // change both together, or the name no longer fits the contents.
    if (!m_player.Snapshot(name, picType == 1 ? Avstage::SNAPSHOT_BMP : Avstage::SNAPSHOT_JPEG)) {
        ViewBroker::CInformationMgr::ShowLastErrorInfo(
            controller != nullptr ? controller->GetErrorInfo() : ViewBroker::CErrorInfo::GetErrorInfo(), QString(),
            tr("Snapshot failed!"), this);
        return 0;
    }
    // The picture is already written at this point; without the main window only the notice and
    // the camera's record are left out.
    if (dynamic_cast<Talvix::CMainWindow *>(Talvix::CMainWindowManager::Instance()->GetMainWindow()) == nullptr)
        return 0;
    const std::string path = m_player.GetLastSnapshotPath();
    ViewBroker::CInformationMgr::ShowSnapshotAtScreenRightBottom(Widgetry::ConvertToUnicode(path), this);
    // -1 stands for a file that belongs to no camera; otherwise the picture is recorded under that
    // camera, if the controller still finds it.
    if (m_nCameraID != -1 && controller != nullptr)
        if (talvix::ICamera *camera = controller->GetICameraByID(static_cast<talvix::ID>(m_nCameraID)))
            controller->SavePictureFile(camera->GetCameraStruct(), path);
    return 0;
}

bool CBasePlayWnd::IsPlayableDrop(const QMimeData *pMime)
{
    if (pMime == nullptr || pMime->urls().size() != 1)
        return false;
    // A URL that is not a local file gives an empty path and fails here. The case counts:
    // "clip.mp4" passes and "clip.MP4" does not.
    return pMime->urls().first().toLocalFile().endsWith(QStringLiteral(".mp4"), Qt::CaseSensitive);
}

bool CBasePlayWnd::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == this) {
        switch (pEvent->type()) {
        case QEvent::Enter:
            if (m_player.IsPlay())
                ui.m_pLabelSpeed->show();
            break;
        case QEvent::Leave:
            ui.m_pLabelSpeed->hide();
            break;
        case QEvent::Show:
        case QEvent::Hide:
            // Read before OnShowNormal, which moves the window to this very point; with an older
            // value the window would jump.
            m_normalPos = pos();
            OnShowNormal();
            break;
        case QEvent::DragEnter: {
            auto *drag = static_cast<QDragEnterEvent *>(pEvent);
            if (IsPlayableDrop(drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Returning true ends the handling here; the cases that break go on to the base
            // dialog's filter.
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(pEvent);
            // Qt delivers a drop after the DragEnter case has accepted the drag, so only the
            // number of URLs is checked again.
            if (drop->mimeData() != nullptr && drop->mimeData()->urls().size() == 1) {
                // The running file is stopped and zoom switched off first, so that the new one
                // starts with its whole picture.
                m_player.StopPlay();
                ZoomOff();
                StartFile(Widgetry::ConvertFromUnicode(drop->mimeData()->urls().first().toLocalFile()), this);
            }
            drop->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    } else if (pWatched == ui.m_pFramePlayWnd && pEvent->type() == QEvent::Resize) {
        const QSize size = ui.m_pFramePlayWnd->size();
        // Keeps the speed text in the upper right corner: a frame 704 wide and a label 40 wide put
        // it at x 664.
        ui.m_pLabelSpeed->move(size.width() - ui.m_pLabelSpeed->width(), 0);
        // A region chosen at the old size no longer fits, so the whole picture is shown and the
        // zoom rectangle takes the new size.
        m_player.SetDisplayRegion(0, 0, 0, 0);
        ui.m_pFramePlayWnd->SetZoomRect(size);
    }
    return Widgetry::CBaseDialog::eventFilter(pWatched, pEvent);
}

void CBasePlayWnd::paintEvent(QPaintEvent *pEvent)
{
    // Qt does not repaint the picture frame during playback, so the player is asked to draw its
    // picture again.
    m_player.RefreshPlay();
    Widgetry::CBaseDialog::paintEvent(pEvent);
}

void CBasePlayWnd::moveEvent(QMoveEvent *pEvent)
{
    // A move to the screen's corner, as maximising makes, is not remembered, so restoring finds
    // the earlier place.
    if (pos() != QPoint(0, 0))
        m_normalPos = pos();
    Widgetry::CBaseDialog::moveEvent(pEvent);
}

// Keeps the title buttons right however the size came about. By size alone, 712 x 696 counts as
// normal and 713 x 697 as maximised; both dimensions must reach the limit.
void CBasePlayWnd::resizeEvent(QResizeEvent *pEvent)
{
    // A window maximised on a screen smaller than that size is maximised
    // all the same: it offers to restore, not to maximise again.
    ShowTitleButtonsMaximized(IsMaximized() || IsFullScreen() ||
                              (width() >= kMaximizedSize.width() && height() >= kMaximizedSize.height()));
    Widgetry::CBaseDialog::resizeEvent(pEvent);
}

// Closing leaves the dialog ready for another use: playback stopped, zoom off, the smaller size
// restored. The path is cleared, so Play does nothing until another file is given.
void CBasePlayWnd::reject()
{
    m_player.StopPlay();
    ZoomOff();
    m_strFilePath.clear();
    OnCifBtnClicked();
    Widgetry::CBaseDialog::reject();
}
