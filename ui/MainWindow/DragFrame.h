#pragma once
// The drag frames: frameless top-level windows with a title bar on top and
// a stack of pages below, filed as hosts of view requests while they live.
// The main frame's parts are placed by the layout manager's frame object;
// the auxiliary frame, for a further screen, lays itself out. GUI thread
// only.
#include <QFrame>
#include <QPointer>

#include "widgetry/WidgetSizeFactory.h"

class QStackedWidget;

namespace Talvix {

class CAuxiliaryWindowTitle;
class CMainWindowTitle;
class CWindowTitle;

class CBaseDragFrame : public QFrame
{
    Q_OBJECT

public:
    CBaseDragFrame(CWindowTitle *pTitle, QWidget *pParent, Qt::WindowFlags flags);
    ~CBaseDragFrame() override;

    QStackedWidget *GetContentStack() const { return m_pStackedWidget; }
    QWidget *GetTitleWidget() const { return m_pTitleWidget.data(); }

signals:
    void SignalShowSize(int, int);
    void SignalChangeSystem(int);
    void SignalShowMinSize();
    void SignalShowActiveStatus();

protected:
    bool event(QEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;
    void closeEvent(QCloseEvent *) override {}
    void customEvent(QEvent *) override {}

    QStackedWidget *m_pStackedWidget;
    // Guarded: a title that no layout took into the frame lives on its own.
    QPointer<QWidget> m_pTitleWidget;
};

class CMainDragFrame : public CBaseDragFrame
{
    Q_OBJECT

public:
    explicit CMainDragFrame(QWidget *pParent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CMainDragFrame() override;

    CMainWindowTitle *GetWindowTitle() const { return m_pWindowTitle; }

public slots:
    void OnWindowTitleClicked() {}

private:
    CMainWindowTitle *m_pWindowTitle;
};

class CAuxiliaryDragFrame : public CBaseDragFrame, public Widgetry::CWidgetSizeFactory
{
    Q_OBJECT

public:
    explicit CAuxiliaryDragFrame(QWidget *pParent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CAuxiliaryDragFrame() override;

    CAuxiliaryWindowTitle *GetWindowTitle() const { return m_pWindowTitle; }

public slots:
    void OnWindowTitleClicked() {}

protected:
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    CAuxiliaryWindowTitle *m_pWindowTitle;
};

// The view's IsEnabled when the view registry has that view with a widget;
// false otherwise.
bool IsViewEnabled(const QString &strPluginName, const QString &strViewName);
// Shows or hides every host window filed with the window-layout keeper
// but the first.
void SetHostWindowsVisible(bool bVisible);
// The position of the pair among the plug-ins' views of the view element
// registry; the list's length when it is absent.
int GetPluginViewIndex(const QString &strViewName, const QString &strPluginName);

} // namespace Talvix
