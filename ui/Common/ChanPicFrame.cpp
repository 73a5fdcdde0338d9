#include "ChanPicFrame.h"

#include <QFileInfo>
#include <QMetaType>
#include <QPixmap>

#include "Camera.h"
#include "widgetry/TargetPath.h"
#include "widgetry/TextConvert.h"

CChanPicFrame::CChanPicFrame(QWidget *pParent) : QFrame(pParent)
{
    ui.setupUi(this);
    qRegisterMetaType<talvix::ID>("ID");
    qRegisterMetaType<talvix::ICameraObserver::State>("ICameraObserver::State");
    // Notifications come from the notify loop: the automatic connection
    // queues them to the GUI thread.
    connect(this, &CChanPicFrame::SignalUpdateCameraState, this,
            &CChanPicFrame::OnUpdateCameraState);
}

CChanPicFrame::~CChanPicFrame()
{
    // Once the synchronous removal returns no notification reaches the frame;
    // those already queued die with it.
    LeaveCamera();
}

void CChanPicFrame::LeaveCamera()
{
    if (!m_camera)
        return;
    m_camera->RemoveObserverSync(this);
    m_camera = nullptr;
}

void CChanPicFrame::SetCamera(const talvix::CameraRef &camera)
{
    const talvix::CameraRef next = camera; // held before the old one goes
    LeaveCamera();
    m_camera = next;
    if (!m_camera) {
        // Nothing of an earlier camera stays on show.
        ui.label->clear();
        m_shown = Shown();
        return;
    }
    m_camera->AddObserver(this);
    if (ChannelPicture().isEmpty() && m_camera->GetChannelFlagB())
        m_camera->GetChannelFlag33();
    ShowPicture(true);
}

void CChanPicFrame::UpdatePicture()
{
    ShowPicture(false);
}

void CChanPicFrame::RefreshPicture()
{
    if (m_camera && m_camera->GetChannelFlagB())
        m_camera->GetChannelFlag33(); // the picture comes with state 7
}

void CChanPicFrame::ClearCamera()
{
    LeaveCamera();
}

void CChanPicFrame::UpdateCameraState(const talvix::ICameraObserver::Param &param)
{
    emit SignalUpdateCameraState(param.id, static_cast<ICameraObserver::State>(param.type));
}

void CChanPicFrame::OnUpdateCameraState(ID, ICameraObserver::State state)
{
    if (state == CAMERA_PICTURE_CAPTURED)
        ShowPicture(true);
}

QString CChanPicFrame::ChannelPicture() const
{
    const QString path = Widgetry::ConvertToUnicode(m_camera->GetChannelText());
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

void CChanPicFrame::ShowPicture(bool bReload)
{
    if (!m_camera)
        return;
    QString path = ChannelPicture();
    if (path.isEmpty())
        path = Widgetry::GetTargetPathFile(QString::fromLatin1(kPlaceholder));
    // A new pixmap repaints the frame and its dialog, whose paint comes back
    // here: only a change is loaded, or painting would never stop.
    const QFileInfo file(path);
    Shown shown;
    shown.strPath = path;
    shown.modified = file.lastModified();
    shown.nBytes = file.exists() ? file.size() : -1;
    shown.frameSize = size();
    if (!bReload && shown == m_shown)
        return;
    m_shown = shown;
    QPixmap pixmap(path);
    if (!pixmap.isNull())
        pixmap = pixmap.scaled(width(), height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ui.label->setPixmap(pixmap);
}
