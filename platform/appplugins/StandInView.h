#pragma once
// A view of the stand-in application plug-ins: a named page whose widget
// shows the view's name and a tile for each camera of the entity model
// (CCameraTile: its picture, "Snapshot" and "Record"); while a tile records
// the view is busy. A large site has hundreds of cameras of which a
// screenful is seen: a tile is made once its row is seen (or is next to a
// row that is), the others when they are scrolled to. The plug-in owns the view and its widget; the widget is
// made on the GUI thread at the first GetWidget and held by a guarded
// pointer, so a widget deleted elsewhere is noticed. Every call but the
// plain getters is written to the call recorder, under the plug-in's name.
#include <string>
#include <vector>

#include <QPointer>
#include <QSize>
#include <QThreadPool>
#include <QWidget>

#include "AbstractWidget.h"
#include "CameraTile.h"

class QGridLayout;
class QScrollArea;

namespace AppPlugins {

// The page itself. Object names: "ViewNameLabel", "CameraTiles" (the tiles'
// area, which scrolls), the tiles "CameraTile". Row r holds the cameras
// kTileColumns * r onwards, in the entity model's order, whether or not their
// tiles are made yet.
class CStandInViewWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTileColumns = 3;

    CStandInViewWidget(const QString &strName, const ViewContext &context, QWidget *pParent = nullptr);
    ~CStandInViewWidget() override;

    bool IsRecording() const;
    // Ends every recording, storing its clip.
    void StopRecording();
    // Takes the cameras there are now, titled "<group> / <camera>"; a tile
    // whose camera is still there stays as it is (a recording goes on), the
    // tiles of cameras that went are deleted.
    void RefreshCameras();
    // The tiles made so far, in camera order.
    std::vector<CCameraTile *> Tiles() const;
    int CameraCount() const { return static_cast<int>(m_cameras.size()); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct CameraEntry
    {
        talvix::ID id = 0;
        QString title;
        talvix::ICamera *camera = nullptr; // held until its tile takes it
        CCameraTile *tile = nullptr;
    };

    // Lays the made tiles out in their cells and keeps room for the others.
    void Relayout();
    // Makes the tiles of the rows seen and of one row either side, soon
    // (once the layout has settled); several asks make one pass.
    void ScheduleVisibleTiles();
    void MakeVisibleTiles();
    CCameraTile *MakeTile(CameraEntry &entry);
    // The grid's spacing between two rows of tiles.
    int RowSpacing() const;
    void ReleaseCamera(CameraEntry &entry);

    ViewContext m_context;
    QScrollArea *m_pScroll;
    QWidget *m_pTileArea;
    QGridLayout *m_pTileGrid;
    std::vector<CameraEntry> m_cameras;
    QSize m_tileSize; // of a tile without status text; empty before the first tile
    bool m_bScheduled = false;
    // Reads the tiles' pictures. Declared last: it goes first, waiting for
    // the reads that still run, before the tiles go with the widget.
    QThreadPool m_pictureReads;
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
