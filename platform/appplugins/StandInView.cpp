#include "StandInView.h"

#include <map>

#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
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
// Tiles in a row; the area scrolls when there are more rows than fit.
const int kTileColumns = 3;
} // namespace

CStandInViewWidget::CStandInViewWidget(const QString &strName, const ViewContext &context, QWidget *pParent)
    : QWidget(pParent), m_context(context)
{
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
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_pTileArea = new QWidget(scroll);
    m_pTileArea->setObjectName(QStringLiteral("CameraTiles"));
    m_pTileGrid = new QGridLayout(m_pTileArea);
    m_pTileGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(m_pTileArea);
    layout->addWidget(scroll, 1);
    RefreshCameras();
}

std::vector<CCameraTile *> CStandInViewWidget::Tiles() const
{
    std::vector<CCameraTile *> tiles;
    for (int i = 0; i < m_pTileGrid->count(); ++i)
        if (auto *tile = qobject_cast<CCameraTile *>(m_pTileGrid->itemAt(i)->widget()))
            tiles.push_back(tile);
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

void CStandInViewWidget::RefreshCameras()
{
    std::map<talvix::ID, CCameraTile *> old;
    for (CCameraTile *tile : Tiles()) {
        m_pTileGrid->removeWidget(tile);
        old[tile->GetCameraID()] = tile;
    }
    std::vector<CCameraTile *> tiles;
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
                        tiles.push_back(it->second);
                        old.erase(it);
                        manager->ReleaseCamera(camera);
                    } else {
                        const QString title = groupName + QStringLiteral(" / ") +
                                              QString::fromStdString(camera->GetName());
                        tiles.push_back(new CCameraTile(camera, title, m_context, m_pTileArea));
                    }
                }
            }
            manager->ReleaseGroup(group);
        }
    }
    for (auto &entry : old) {
        entry.second->DropRecording(); // its camera is gone
        delete entry.second;
    }
    for (size_t i = 0; i < tiles.size(); ++i)
        m_pTileGrid->addWidget(tiles[i], int(i) / kTileColumns, int(i) % kTileColumns);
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
