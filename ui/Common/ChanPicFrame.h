#pragma once
// The picture of one camera's channel, scaled to the frame. The frame holds
// the camera itself (a counted reference) and observes it: when the channel
// reports a new picture (state 7) the frame loads it again. A channel
// without a picture shows the placeholder and, when online, is asked to take
// one. GUI thread only, apart from the camera's notifications, which only
// hand the state over to the GUI thread.
#include <QDateTime>
#include <QFrame>
#include <QSize>
#include <QString>

#include "CameraGroup.h"
#include "EntityObserver.h"
#include "ui_ChanPicFrame.h"

class CChanPicFrame : public QFrame, public talvix::ICameraObserver
{
    Q_OBJECT

public:
    typedef talvix::ID ID;

    explicit CChanPicFrame(QWidget *pParent = nullptr);
    ~CChanPicFrame() override;

    // Binds the frame to the camera (null: to none) and shows its picture.
    // The frame keeps a reference of its own.
    void SetCamera(const talvix::CameraRef &camera);
    // Shows the channel's picture, or the placeholder. The file is read only
    // when the picture to show, its file's time or the frame's size changed
    // since the last time, so that calling it at every paint costs little.
    void UpdatePicture();
    // Asks an online channel for a new picture; it is shown when the camera
    // reports it.
    void RefreshPicture();
    // Stops observing the camera and lets it go.
    void ClearCamera();

    void UpdateCameraState(const talvix::ICameraObserver::Param &param) override;

    // The placeholder, relative to the program folder.
    static constexpr const char *kPlaceholder = "ChannelCapture/example_pic.png";

signals:
    void SignalUpdateCameraState(ID id, ICameraObserver::State state);

public slots:
    void OnUpdateCameraState(ID id, ICameraObserver::State state);

private:
    // What was last shown: the file, its time and size, and the frame's size.
    struct Shown
    {
        QString strPath;
        QDateTime modified;
        qint64 nBytes = -1;
        QSize frameSize;
        bool operator==(const Shown &other) const
        {
            return strPath == other.strPath && modified == other.modified &&
                   nBytes == other.nBytes && frameSize == other.frameSize;
        }
    };

    // The channel's picture file, or empty when it names none that exists.
    QString ChannelPicture() const;
    void ShowPicture(bool bReload);
    void LeaveCamera();

    Ui::CChanPicFrame ui;
    talvix::CameraRef m_camera;
    Shown m_shown;
};
