#pragma once
// A view of the stand-in application plug-ins: a named page whose widget
// shows the view's name, the entity model's cameras and a "Recording"
// switch; while the switch is on the view is busy. The plug-in owns the
// view and its widget; the widget is made on the GUI thread at the first
// GetWidget and held by a guarded pointer, so a widget deleted elsewhere is
// noticed. Every call but the plain getters is written to the call
// recorder, under the plug-in's name.
#include <string>

#include <QPointer>
#include <QWidget>

#include "AbstractWidget.h"

class QCheckBox;
class QListWidget;

namespace talvix {
class IGroupManager;
}

namespace AppPlugins {

// The page itself. Object names: "ViewNameLabel", "CameraList",
// "BusyCheckBox".
class CStandInViewWidget : public QWidget
{
    Q_OBJECT

public:
    CStandInViewWidget(const QString &strName, talvix::IGroupManager *pGroupManager, QWidget *pParent = nullptr);

    bool IsRecording() const;
    void StopRecording();
    // Lists the cameras again, each as "<group> / <camera>".
    void RefreshCameras();

protected:
    void showEvent(QShowEvent *event) override;

private:
    talvix::IGroupManager *m_pGroupManager;
    QListWidget *m_pCameraList;
    QCheckBox *m_pBusyCheckBox;
};

class CStandInView : public talvix::IAbstractWidget
{
public:
    CStandInView(std::string strPlugin, QString strName, talvix::IGroupManager *pGroupManager);
    ~CStandInView() override;

    QString GetName() override { return m_strName; }
    QString GetTitle() override;
    QString GetDescription() override;
    QPixmap GetPanelIcon() override { return QPixmap(); }
    QString GetNavigateText() override { return GetTitle(); }
    QPixmap GetNavigateIcon() override { return QPixmap(); }
    QString GetMenuText() override { return GetTitle(); }
    QPixmap GetMenuIcon() override { return QPixmap(); }
    // Null once the plug-in has been released.
    QWidget *GetWidget() override;
    void Init() override;
    bool IsEnabled() override { return true; }
    void OnDetached() override;
    void RunStartupAction() override;
    bool IsBusy() override;
    void StopWork() override;
    QString GetBusyMessage() override;
    void Uninit() override;

    // The plug-in's release: the widget goes (when it still exists) and none
    // is made again.
    void Release();

private:
    void Record(const char *operation) const;

    std::string m_strPlugin;
    QString m_strName;
    talvix::IGroupManager *m_pGroupManager;
    QPointer<CStandInViewWidget> m_pWidget;
    bool m_bReleased = false;
};

} // namespace AppPlugins
