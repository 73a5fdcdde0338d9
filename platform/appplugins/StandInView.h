#pragma once
// A view of the stand-in application plug-ins: a named page whose widget
// shows the view's name and a tile for each camera of the entity model
// (CCameraTile: its picture, "Snapshot" and "Record"); while a tile records
// the view is busy. The plug-in owns the view and its widget; the widget is
// made on the GUI thread at the first GetWidget and held by a guarded
// pointer, so a widget deleted elsewhere is noticed. Every call but the
// plain getters is written to the call recorder, under the plug-in's name.
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "AbstractWidget.h"
#include "CameraTile.h"

class QGridLayout;

namespace AppPlugins {

// The page itself. Object names: "ViewNameLabel", "CameraTiles" (the tiles'
// area, which scrolls), the tiles "CameraTile".
class CStandInViewWidget : public QWidget
{
    Q_OBJECT

public:
    CStandInViewWidget(const QString &strName, const ViewContext &context, QWidget *pParent = nullptr);

    bool IsRecording() const;
    // Ends every recording, storing its clip.
    void StopRecording();
    // Makes the tiles again for the cameras there are now, titled
    // "<group> / <camera>"; a tile whose camera is still there stays as it
    // is (a recording goes on).
    void RefreshCameras();
    std::vector<CCameraTile *> Tiles() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    ViewContext m_context;
    QWidget *m_pTileArea;
    QGridLayout *m_pTileGrid;
};

class CStandInView : public talvix::IAbstractWidget
{
public:
    CStandInView(std::string strPlugin, QString strName, const ViewContext &context);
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
    const ViewContext &m_context; // the plug-in's, which outlives its views
    QPointer<CStandInViewWidget> m_pWidget;
    bool m_bReleased = false;
};

} // namespace AppPlugins
