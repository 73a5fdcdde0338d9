#include "StandInView.h"

#include <algorithm>
#include <map>

#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "CameraInterface.h"
#include "GroupManagerInterface.h"
#include "callrecorder/CallRecorder.h"

namespace AppPlugins {

namespace {
QString Tr(const char *text)
{
    return QCoreApplication::translate("AppPlugins::CStandInView", text);
}
// Reads of pictures at once: enough to fill a screen quickly, few enough to
// leave the machine to the GUI.
const int kPictureReaders = 2;
} // namespace

CStandInViewWidget::CStandInViewWidget(const QString &strName, const ViewContext &context, QWidget *pParent)
    : QWidget(pParent), m_context(context)
{
    m_pictureReads.setMaxThreadCount(kPictureReaders);
    setObjectName(strName);
    // The view paints its own dark panel edge to edge: the frame a shell
    // places it in does not show around it.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(strName, this);
    title->setObjectName(QStringLiteral("ViewNameLabel"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    m_pScroll = new QScrollArea(this);
    m_pScroll->setWidgetResizable(true);
    m_pScroll->setFrameShape(QFrame::NoFrame);
    // It only frames the tiles: Tab goes to their buttons (and scrolls to
    // each), the wheel and the bars scroll it.
    m_pScroll->setFocusPolicy(Qt::NoFocus);
    m_pTileArea = new QWidget(m_pScroll);
    m_pTileArea->setObjectName(QStringLiteral("CameraTiles"));
    m_pTileGrid = new QGridLayout(m_pTileArea);
    m_pTileGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pScroll->setWidget(m_pTileArea);
    layout->addWidget(m_pScroll, 1);
    // Scrolling and resizing bring other rows into sight.
    connect(m_pScroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CStandInViewWidget::ScheduleVisibleTiles);
    m_pScroll->viewport()->installEventFilter(this);
    RefreshCameras();
}

CStandInViewWidget::~CStandInViewWidget()
{
    m_pictureReads.waitForDone();
    for (CameraEntry &entry : m_cameras)
        ReleaseCamera(entry);
}

std::vector<CCameraTile *> CStandInViewWidget::Tiles() const
{
    std::vector<CCameraTile *> tiles;
    for (const CameraEntry &entry : m_cameras)
        if (entry.tile != nullptr)
            tiles.push_back(entry.tile);
    return tiles;
}

bool CStandInViewWidget::IsRecording() const
{
    for (CCameraTile *tile : Tiles())
        if (tile->IsRecording())
            return true;
    return false;
}

void CStandInViewWidget::StopRecording()
{
    for (CCameraTile *tile : Tiles())
        tile->StopRecording();
}

void CStandInViewWidget::ReleaseCamera(CameraEntry &entry)
{
    if (entry.camera != nullptr && m_context.groups != nullptr)
        m_context.groups->ReleaseCamera(entry.camera);
    entry.camera = nullptr;
}

void CStandInViewWidget::RefreshCameras()
{
    std::map<talvix::ID, CameraEntry> old;
    for (CameraEntry &entry : m_cameras) {
        if (entry.tile != nullptr)
            m_pTileGrid->removeWidget(entry.tile);
        old[entry.id] = entry;
    }
    m_cameras.clear();
    std::vector<talvix::IGroup *> groups;
    talvix::IGroupManager *manager = m_context.groups;
    if (manager != nullptr && manager->GetGroups(groups)) {
        for (talvix::IGroup *group : groups) {
            if (group == nullptr)
                continue;
            const QString groupName = QString::fromStdString(group->GetName());
            std::vector<talvix::ICamera *> cameras;
            if (manager->GetCameras(cameras, group->GetID())) {
                for (talvix::ICamera *camera : cameras) {
                    if (camera == nullptr)
                        continue;
                    auto it = old.find(camera->GetID());
                    if (it != old.end()) {
                        // What was held is kept: a made tile holds its camera.
                        m_cameras.push_back(it->second);
                        old.erase(it);
                        manager->ReleaseCamera(camera);
                    } else {
                        CameraEntry entry;
                        entry.id = camera->GetID();
                        entry.title = groupName + QStringLiteral(" / ") + QString::fromStdString(camera->GetName());
                        entry.camera = camera;
                        m_cameras.push_back(entry);
                    }
                }
            }
            manager->ReleaseGroup(group);
        }
    }
    for (auto &gone : old) {
        if (CCameraTile *tile = gone.second.tile) {
            tile->DropRecording(); // its camera is gone
            delete tile;
        }
        ReleaseCamera(gone.second);
    }
    Relayout();
}

void CStandInViewWidget::Relayout()
{
    const int count = CameraCount();
    const int rows = (count + kTileColumns - 1) / kTileColumns;
    for (int i = 0; i < count; ++i) {
        if (m_cameras[i].tile != nullptr && m_pTileGrid->indexOf(m_cameras[i].tile) < 0) {
            m_pTileGrid->addWidget(m_cameras[i].tile, i / kTileColumns, i % kTileColumns);
            // Shown now rather than when the layout gets to it: until then
            // the grid would count its row as empty, and the area would
            // shrink for a moment and clip the scroll bar's value.
            m_cameras[i].tile->show();
        }
    }
    // Room for the tiles not made yet, so that the area scrolls as far as
    // with every tile made; none kept for rows or columns no longer used.
    // The grid puts its spacing only between rows that hold a tile: a row
    // without one keeps room for the spacing that will follow it.
    const int keptRows = std::max(rows, m_pTileGrid->rowCount());
    const QSize room = m_tileSize.expandedTo(QSize(0, 0));
    const int spacing = room.isEmpty() ? 0 : RowSpacing();
    for (int row = 0; row < keptRows; ++row) {
        bool made = false;
        for (int column = 0; column < kTileColumns; ++column) {
            const int i = row * kTileColumns + column;
            made = made || (i < count && m_cameras[i].tile != nullptr);
        }
        m_pTileGrid->setRowMinimumHeight(row, row >= rows ? 0 : made ? room.height() : room.height() + spacing);
    }
    for (int column = 0; column < kTileColumns; ++column)
        m_pTileGrid->setColumnMinimumWidth(column, column < count ? room.width() : 0);
    ScheduleVisibleTiles();
}

CCameraTile *CStandInViewWidget::MakeTile(CameraEntry &entry)
{
    entry.tile = new CCameraTile(entry.camera, entry.title, m_context, &m_pictureReads, m_pTileArea);
    entry.camera = nullptr; // the tile gives it back
    if (m_tileSize.isEmpty()) {
        entry.tile->ensurePolished(); // measured as the style sheets draw it
        m_tileSize = entry.tile->sizeHint();
        Relayout();
    }
    return entry.tile;
}

void CStandInViewWidget::ScheduleVisibleTiles()
{
    if (m_bScheduled)
        return;
    m_bScheduled = true;
    QMetaObject::invokeMethod(this, &CStandInViewWidget::MakeVisibleTiles, Qt::QueuedConnection);
}

void CStandInViewWidget::MakeVisibleTiles()
{
    m_bScheduled = false;
    if (!isVisible() || m_cameras.empty())
        return;
    if (m_tileSize.isEmpty()) // the first row is seen whatever the scrolling
        MakeTile(m_cameras.front());
    // The rows' tops: made rows are as tall as their tallest tile, the
    // others as a plain tile.
    const int rows = (CameraCount() + kTileColumns - 1) / kTileColumns;
    const int spacing = RowSpacing();
    const int seenTop = m_pScroll->verticalScrollBar()->value();
    const int seenBottom = seenTop + m_pScroll->viewport()->height();
    int first = -1;
    int last = -1;
    int top = m_pTileGrid->contentsMargins().top();
    for (int row = 0; row < rows && top < seenBottom; ++row) {
        int height = m_tileSize.height();
        for (int column = 0; column < kTileColumns; ++column) {
            const size_t i = static_cast<size_t>(row * kTileColumns + column);
            if (i < m_cameras.size() && m_cameras[i].tile != nullptr)
                height = std::max(height, m_cameras[i].tile->sizeHint().height());
        }
        if (top + height > seenTop) {
            if (first < 0)
                first = row;
            last = row;
        }
        top += height + spacing;
    }
    if (first < 0)
        return;
    first = std::max(0, first - 1);
    last = std::min(rows - 1, last + 1);
    bool made = false;
    for (int i = first * kTileColumns; i < std::min(CameraCount(), (last + 1) * kTileColumns); ++i) {
        if (m_cameras[i].tile == nullptr) {
            MakeTile(m_cameras[i]);
            made = true;
        }
    }
    if (made)
        Relayout(); // and a look again once the rows have their tiles
}

int CStandInViewWidget::RowSpacing() const
{
    return std::max(0, m_pTileGrid->verticalSpacing());
}

bool CStandInViewWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pScroll->viewport() && event->type() == QEvent::Resize)
        ScheduleVisibleTiles();
    return QWidget::eventFilter(watched, event);
}

void CStandInViewWidget::showEvent(QShowEvent *event)
{
    RefreshCameras();
    QWidget::showEvent(event);
}

CStandInView::CStandInView(std::string strPlugin, QString strName, const ViewContext &context)
    : m_strPlugin(std::move(strPlugin)), m_strName(std::move(strName)), m_context(context)
{
}

CStandInView::~CStandInView()
{
    // Never after the application object: widgets cannot outlive it.
    if (QCoreApplication::instance() != nullptr)
        delete m_pWidget.data();
}

void CStandInView::Record(const char *operation) const
{
    CallRecorder::Record(m_strPlugin, std::string("IAbstractWidget::") + operation,
                         CallRecorder::Quote(m_strName.toStdString()));
}

QString CStandInView::GetTitle()
{
    return m_strName;
}

QString CStandInView::GetDescription()
{
    return Tr("Stand-in view %1.").arg(m_strName);
}

QWidget *CStandInView::GetWidget()
{
    if (m_bReleased)
        return nullptr;
    if (m_pWidget.isNull())
        m_pWidget = new CStandInViewWidget(m_strName, m_context);
    return m_pWidget.data();
}

void CStandInView::Init()
{
    Record("Init");
}

void CStandInView::OnDetached()
{
    Record("OnDetached");
}

void CStandInView::RunStartupAction()
{
    Record("RunStartupAction");
}

bool CStandInView::IsBusy()
{
    return !m_pWidget.isNull() && m_pWidget->IsRecording();
}

void CStandInView::StopWork()
{
    Record("StopWork");
    if (!m_pWidget.isNull())
        m_pWidget->StopRecording();
}

QString CStandInView::GetBusyMessage()
{
    return IsBusy() ? Tr("%1 is recording. ").arg(m_strName) : QString();
}

void CStandInView::Uninit()
{
    Record("Uninit");
}

void CStandInView::Release()
{
    m_bReleased = true;
    delete m_pWidget.data();
}

} // namespace AppPlugins
