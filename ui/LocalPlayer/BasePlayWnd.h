#pragma once
// "Video Player": plays one local clip file with play, pause, resume, stop,
// single frame, speed, position, sound, snapshot, digital zoom, two fixed
// sizes and maximise. The multimedia library plays the file into the video
// frame's native window and reports its state changes from its own thread;
// they reach the controls queued, on the GUI thread. Closing the window
// stops playing and hides it; its owner keeps it for the next use.
#include <atomic>
#include <string>

#include <QPoint>
#include <QTime>

#include "avstage/PlayLocalFile.h"
#include "ui_BasePlayWnd.h"
#include "widgetry/BaseDialog.h"

class QMimeData;
class QTimer;

namespace Widgetry {
class CToolButton;
}

using StateType = Avstage::StateType;

class CBasePlayWnd : public Widgetry::CBaseDialog, public Avstage::CPlayLocalFileObserver
{
    Q_OBJECT

public:
    // Sizes of the two modes, of the window and of its picture.
    static const QSize kCifWindowSize;
    static const QSize kCifPictureSize;
    static const QSize k4CifWindowSize;
    static const QSize k4CifPictureSize;
    // A window at least this large counts as maximised.
    static const QSize kMaximizedSize;
    static constexpr int kPathLimit = 256;

    CBasePlayWnd(QWidget *pParent, bool bOpenFileAllowed);
    ~CBasePlayWnd() override;

    // Takes a path of 1 to 255 bytes. Any other clears the path held, so
    // that the next start fails instead of playing the previous clip
    // under the new clip's camera; false then.
    bool SetFilePath(const std::string &strPath);
    std::string GetFilePath() const { return m_strFilePath; }
    // Why SetFilePath does not take the path; empty when it does.
    static QString WhyPathRefused(const std::string &strPath);
    // Takes the path and starts it (OnStartPlay); a path not taken is a
    // start that failed, told over pNoticeParent. -1 when it did not start.
    int StartFile(const std::string &strPath, QWidget *pNoticeParent);
    // A file that was not played: "Start playback failed!" on the screen,
    // and in the log with the file and why.
    static void TellStartFailure(const std::string &strPath, const QString &strWhy, QWidget *pNoticeParent);

    // Called by the multimedia library on its own thread.
    void UpdatePlayState(StateType state) override;

    // For the owners and tests.
    Ui::CBasePlayerClass &GetUi() { return ui; }
    Avstage::CPlayLocalFile &GetPlayer() { return m_player; }
    Widgetry::CToolButton *GetCifBtn() const { return m_pBtnCIF; }
    Widgetry::CToolButton *Get4CifBtn() const { return m_pBtn4CIF; }
    Widgetry::CToolButton *GetMaxBtn() const { return m_pMaxBtn; }
    Widgetry::CToolButton *GetNormalBtn() const { return m_pNormalBtn; }
    int GetSizeMode() const { return m_nSizeMode; }
    bool IsZoomEnabled() const { return m_bZoom; }
    // The time label as the timer writes it.
    QString TimeText() const;
    // The snapshot's file name for a clip path, picture time, clock value
    // and picture type: the path without the file name's extension, "_",
    // the local time "yyyyMMddhhmmss", "_", the clock, ".bmp" (type 1) or
    // ".jpg".
    static std::string SnapshotFileName(const std::string &strPath, int64_t osdTime, long clockMs, int nPicType);

    // The camera of the clip; -1 for none.
    int m_nCameraID = -1;

signals:
    void SignalStateChanged(StateType state);
    void SignalStateStopPlay();
    int SignalFilePlayEnd();

public slots:
    void OnShowMax();
    void OnShowNormal();
    void OnSpeedSlow(int nCount);
    void OnSpeedFast(int nCount);
    int OnStopPlay();
    int OnFast();
    int OnSlow();
    int OnFrame();
    int OnNormal();
    int OnPause();
    int OnSnapshot();
    void OnCifBtnClicked();
    void On4CifBtnClicked();
    void OpenFile();
    void OnEnableZoom();
    int OnTimer();
    void OnMousePressSlider();
    void SliderChanged(int nPos);
    void OnStateStopPlayEvent();
    void OnStateChanged(StateType state);
    void OnVolumeChanged(int nVolume);
    void OnOpenVolumeStateChanged(bool bOpen);
    int OnStartPlay();
    void OnEZoom(float fLeft, float fTop, float fRight, float fBottom);

public:
    // Closing (the close button, Escape, a close request) stops playing and
    // returns to CIF size; the window is hidden.
    void reject() override;

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void paintEvent(QPaintEvent *pEvent) override;
    void moveEvent(QMoveEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    static void DrawFun(long lPort, Avstage::HDC hDC, long lUser);

    void SetButtonImage(QToolButton *pButton, const QString &strImage, const QString &strNormalImage = QString());
    void SetTitleButtonImage(QToolButton *pButton, const QString &strImage);
    // 0 CIF, 1 4CIF: the window at that size, normal.
    void SetSizeMode(int nMode);
    void ShowPlayingLook();
    void ShowTitleButtonsMaximized(bool bMaximized);
    void ShowTimeLabel();
    void ShowSpeedLabel();
    void ZoomOff();
    // The drag-enter test: exactly one URL of a local ".mp4" file.
    static bool IsPlayableDrop(const QMimeData *pMime);

    Ui::CBasePlayerClass ui;
    Avstage::CPlayLocalFile m_player;
    std::string m_strFilePath;
    QTime m_totalTime;
    Widgetry::CToolButton *m_pBtnCIF = nullptr;
    Widgetry::CToolButton *m_pBtn4CIF = nullptr;
    Widgetry::CToolButton *m_pMaxBtn = nullptr;
    Widgetry::CToolButton *m_pNormalBtn = nullptr;
    int m_nSizeMode = 0;
    QPoint m_normalPos;
    QTimer *m_pTimer = nullptr;
    // Read by the draw callback on the library's thread.
    std::atomic<bool> m_bZoom{false};
    bool m_bResettingZoom = false;
};
