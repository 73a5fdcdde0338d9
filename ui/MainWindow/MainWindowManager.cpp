#include "MainWindowManager.h"

#include <memory>

#include <QCoreApplication>
#include <QCursor>

#include "AuxiliaryWin.h"
#include "ClientRestoreManager.h"
#include "DragFrame.h"
#include "ScreenGeometry.h"
#include "ViewRequestEvent.h"
#include "ViewStoregeManager.h"
#include "widgetry/DesktopUtil.h"

namespace Talvix {

namespace {
CViewStoregeManager *Views()
{
    return CViewStoregeManager::Instance();
}

// Centred on the screen when asked and a desktop is available, else at the
// available point next to the mouse pointer, one pixel up and left.
void PlaceNewWindow(QWidget *pWindow, bool bCenter)
{
    if (bCenter && Widgetry::IsAvailableDesktop()) {
        // In the middle of the screen the main window is on, and on it.
        QWidget *main = pWindow->parentWidget() != nullptr ? pWindow->parentWidget()->window() : pWindow;
        const QRect area = GetAvailableScreenGeometry(GetScreenNumber(main->frameGeometry()));
        QRect frame = pWindow->frameGeometry();
        frame.moveCenter(area.center());
        pWindow->move(qMax(frame.left(), area.left()), qMax(frame.top(), area.top()));
        return;
    }
    const QPoint point = Widgetry::GetAvailablePoint(QCursor::pos()) - QPoint(1, 1);
    pWindow->move(Widgetry::GetAvailablePoint(point));
}
} // namespace

void CMainWindowManager::ShowView(const QString &strFrameID, const QString &strPluginPID)
{
    talvix::IAbstractWidget *view = Views()->GetView(strFrameID, strPluginPID);
    if (view == nullptr)
        return;
    if (auto *dialog = dynamic_cast<CAbstractDialog *>(view)) {
        dialog->Exec(GetMainWindow());
        return;
    }
    CClientRestoreManager *restore = CClientRestoreManager::Instance();
    QObject *host = restore->FindWriterObject(strFrameID, strPluginPID);
    if (host == nullptr)
        host = restore->GetWriterObject(0);
    if (host == nullptr)
        return;
    std::unique_ptr<QEvent> event(CreateViewRequestEvent(strFrameID, strPluginPID));
    QCoreApplication::sendEvent(host, event.get());
}

void CMainWindowManager::ShowAuxiliaryView(const QString &strPluginPID, bool bCenter)
{
    talvix::IAbstractWidget *created = Views()->GetView(QString(), strPluginPID);
    if (created == nullptr || created->GetWidget() == nullptr)
        return;
    const QString name = created->GetName();
    // The registry answers the view just made; a window is made only for a
    // view that can be hosted.
    talvix::IAbstractWidget *view = Views()->GetView(name, strPluginPID);
    QWidget *widget = view != nullptr ? view->GetWidget() : nullptr;
    if (widget == nullptr || !view->IsEnabled())
        return;

    auto *window = new CAuxiliaryWin(GetMainWindow(), Qt::Dialog | Qt::FramelessWindowHint);
    window->SetContent(widget, name);
    widget->show();
    PlaceNewWindow(window, bCenter);
    window->show();
    window->SetFrameID(name);
    window->SetPluginPID(QLatin1String(CViewStoregeManager::kMainViewPlugin));
    CClientRestoreManager::Instance()->AddWindow(window);
}

void CMainWindowManager::ShowViewInNewFrame(const QString &strFrameID, const QString &strPluginPID, bool bCenter)
{
    auto *frame = new CAuxiliaryDragFrame(GetMainWindow(), Qt::Dialog | Qt::FramelessWindowHint);
    std::unique_ptr<QEvent> event(CreateViewRequestEvent(strFrameID, strPluginPID, true));
    QCoreApplication::sendEvent(frame, event.get());
    PlaceNewWindow(frame, bCenter);
    emit frame->SignalShowSize(1024, 768);
    frame->show();
}

} // namespace Talvix
