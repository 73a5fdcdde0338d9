/*
 * Builds the host windows that carry a title over a stack of pages, and answers questions about
 * the views shown in them. A derived frame makes its own kind of title and passes it to the base,
 * which adds the stack. The derived constructor then registers the frame with the restore manager
 * and arranges the two parts; the base destructor takes the registration back. The free functions
 * at the end work on the shared managers, not on one frame.
 */
#include "DragFrame.h"

#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ClientRestoreManager.h"
#include "LayoutManager.h"
#include "ViewElementManager.h"
#include "ViewRequestEvent.h"
#include "ViewStoregeManager.h"
#include "WindowTitle.h"
#include "widgetry/RoundedRect.h"

namespace Talvix {

CBaseDragFrame::CBaseDragFrame(CWindowTitle *pTitle, QWidget *pParent, Qt::WindowFlags flags)
    : QFrame(pParent, flags), m_pStackedWidget(nullptr), m_pTitleWidget(pTitle)
{
    setAcceptDrops(true);
    // The stack does not exist yet, but a widget not yet shown gets its resize event only when it
    // is shown, so resizeEvent finds the stack in place.
    resize(1024, 768);
    // Closing deletes the frame, so it has to be made with new, and pointers to it must not be
    // used after a close.
    setAttribute(Qt::WA_DeleteOnClose, true);
    if (pTitle != nullptr)
        connect(this, &CBaseDragFrame::SignalShowSize, pTitle, &CWindowTitle::SignalShowSize);
    m_pStackedWidget = new QStackedWidget(this);
}

CBaseDragFrame::~CBaseDragFrame()
{
    // Taken out first because a record deletes a parentless window along with itself, and this
    // window is already being destroyed.
    CClientRestoreManager::Instance()->RemoveWriter(this);
    // A title left outside the frame goes with it.
    if (!m_pTitleWidget.isNull() && !isAncestorOf(m_pTitleWidget))
        delete m_pTitleWidget.data();
}

bool CBaseDragFrame::event(QEvent *pEvent)
{
    const int type = static_cast<int>(pEvent->type());
    if (type == kViewRequestEventType) {
        // The frame shows nothing for a request: it is read and consumed.
        QString frameID;
        QString pluginPID;
        ReadViewRequestEvent(pEvent, frameID, pluginPID);
        return true;
    }
    if (type == kWindowsRestoredEventType) {
        CViewStoregeManager::Instance()->NotifyWindowsRestoredAll();
        return true;
    }
    return QFrame::event(pEvent);
}

void CBaseDragFrame::resizeEvent(QResizeEvent *pEvent)
{
    QFrame::resizeEvent(pEvent);
    if (!m_pTitleWidget.isNull())
        m_pTitleWidget->setGeometry(1, 0, width() - 2, 30);
    // At 1024 by 768 the stack gets (1, 75, 1022, 692): it ends one pixel above the bottom edge,
    // as 75 + 692 = 767.
    m_pStackedWidget->setGeometry(1, 75, width() - 2, height() - 76);
}

CMainDragFrame::CMainDragFrame(QWidget *pParent, Qt::WindowFlags flags)
    : CBaseDragFrame(new CMainWindowTitle(pParent), pParent, flags),
      m_pWindowTitle(static_cast<CMainWindowTitle *>(m_pTitleWidget.data()))
{
    // The widget filed for the main frame is its parent, while an auxiliary frame files itself.
    CClientRestoreManager::Instance()->AddWriter(this, pParent);
    if (IClientMainWindowAPI *api = CLayoutManager::Instance()->GetMainWindowAPI())
        api->LayoutMainFrame(this, {{1, m_pWindowTitle}, {3, m_pStackedWidget}}, false);
    connect(m_pWindowTitle, &CWindowTitle::SignalClicked, this, &CMainDragFrame::OnWindowTitleClicked);
    connect(m_pWindowTitle, &CWindowTitle::SignalShowMinSize, this, &CBaseDragFrame::SignalShowMinSize);
    connect(this, &CBaseDragFrame::SignalShowActiveStatus, m_pWindowTitle, &CWindowTitle::OnShowActiveStatus);
}

CMainDragFrame::~CMainDragFrame() = default;

CAuxiliaryDragFrame::CAuxiliaryDragFrame(QWidget *pParent, Qt::WindowFlags flags)
    : CBaseDragFrame(new CAuxiliaryWindowTitle(pParent), pParent, flags), Widgetry::CWidgetSizeFactory(this),
      m_pWindowTitle(static_cast<CAuxiliaryWindowTitle *>(m_pTitleWidget.data()))
{
    CClientRestoreManager::Instance()->AddWriter(this, this);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(0);
    box->setMargin(0);
    box->setContentsMargins(1, 0, 1, 1);
    m_pWindowTitle->setFixedHeight(30);
    box->addWidget(m_pWindowTitle);
    box->addWidget(m_pStackedWidget);
    connect(m_pWindowTitle, &CWindowTitle::SignalClicked, this, &CAuxiliaryDragFrame::OnWindowTitleClicked);
}

CAuxiliaryDragFrame::~CAuxiliaryDragFrame() = default;

void CAuxiliaryDragFrame::resizeEvent(QResizeEvent *pEvent)
{
    CBaseDragFrame::resizeEvent(pEvent);
    // A mask is a fixed region, so it is made anew for each size; the old one would cut off a
    // frame that has grown.
    setMask(Widgetry::RoundedTopRect(rect(), 2));
}

bool IsViewEnabled(const QString &strPluginName, const QString &strViewName)
{
    // GetView takes the view name first, the reverse of this function's own parameter order.
    talvix::IAbstractWidget *view = CViewStoregeManager::Instance()->GetView(strViewName, strPluginName);
    return view != nullptr && view->GetWidget() != nullptr && view->IsEnabled();
}

void SetHostWindowsVisible(bool bVisible)
{
    CClientRestoreManager *restore = CClientRestoreManager::Instance();
    // Starts at 1, so the first registered host keeps its visibility, and ends at the first index
    // that gives null.
    for (int i = 1; QObject *window = restore->GetWriterObject(i); ++i)
        if (auto *widget = qobject_cast<QWidget *>(window))
            widget->setVisible(bVisible);
}

int GetPluginViewIndex(const QString &strViewName, const QString &strPluginName)
{
    std::vector<PluginViewInfo> views;
    CViewElementManager::Instance()->GetPluginViews(views);
    for (size_t i = 0; i < views.size(); ++i)
        if (views[i].viewName == strViewName && views[i].pluginName == strPluginName)
            return static_cast<int>(i);
    // No match answers the count, not -1: with three views that is 3, so callers must compare with
    // the count before using it as an index.
    return static_cast<int>(views.size());
}

} // namespace Talvix
