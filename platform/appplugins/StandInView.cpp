#include "StandInView.h"

#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "GroupManagerInterface.h"
#include "callrecorder/CallRecorder.h"

namespace AppPlugins {

namespace {
QString Tr(const char *text)
{
    return QCoreApplication::translate("AppPlugins::CStandInView", text);
}
} // namespace

CStandInViewWidget::CStandInViewWidget(const QString &strName, talvix::IGroupManager *pGroupManager,
                                       QWidget *pParent)
    : QWidget(pParent), m_pGroupManager(pGroupManager)
{
    setObjectName(strName);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(strName, this);
    title->setObjectName(QStringLiteral("ViewNameLabel"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    m_pCameraList = new QListWidget(this);
    m_pCameraList->setObjectName(QStringLiteral("CameraList"));
    layout->addWidget(m_pCameraList);
    m_pBusyCheckBox = new QCheckBox(Tr("Recording"), this);
    m_pBusyCheckBox->setObjectName(QStringLiteral("BusyCheckBox"));
    layout->addWidget(m_pBusyCheckBox);
    RefreshCameras();
}

bool CStandInViewWidget::IsRecording() const
{
    return m_pBusyCheckBox->isChecked();
}

void CStandInViewWidget::StopRecording()
{
    m_pBusyCheckBox->setChecked(false);
}

void CStandInViewWidget::RefreshCameras()
{
    m_pCameraList->clear();
    if (m_pGroupManager == nullptr)
        return;
    std::vector<talvix::IGroup *> groups;
    if (!m_pGroupManager->GetGroups(groups))
        return;
    for (talvix::IGroup *group : groups) {
        if (group == nullptr)
            continue;
        const QString groupName = QString::fromStdString(group->GetName());
        std::vector<talvix::ICamera *> cameras;
        if (m_pGroupManager->GetCameras(cameras, group->GetID())) {
            for (talvix::ICamera *camera : cameras) {
                if (camera == nullptr)
                    continue;
                m_pCameraList->addItem(groupName + QStringLiteral(" / ") + QString::fromStdString(camera->GetName()));
                m_pGroupManager->ReleaseCamera(camera);
            }
        }
        m_pGroupManager->ReleaseGroup(group);
    }
}

void CStandInViewWidget::showEvent(QShowEvent *event)
{
    RefreshCameras();
    QWidget::showEvent(event);
}

CStandInView::CStandInView(std::string strPlugin, QString strName, talvix::IGroupManager *pGroupManager)
    : m_strPlugin(std::move(strPlugin)), m_strName(std::move(strName)), m_pGroupManager(pGroupManager)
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
        m_pWidget = new CStandInViewWidget(m_strName, m_pGroupManager);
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
