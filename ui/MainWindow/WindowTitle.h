#pragma once
// The 30-pixel title bars of the frameless drag frames: logo, lock,
// minimise, size and close buttons and the window-size menu. The main
// title adds the menus, two clock frames and the status widget; the
// auxiliary title is the plainer one. The layout manager's title object
// places the parts. GUI thread only.
#include <QPointer>

#include "TALVIXString.h"
#include "widgetry/FancyTitle.h"
#include "widgetry/WidgetSizeFactory.h"

class QAction;
class QLabel;
class QToolButton;

namespace Talvix {

class CFileMenu;
class CResolutionMenu;
class CToolMenu;
class CViewMenu;

class CWindowTitle : public Widgetry::CFancyTitle, public Widgetry::CWidgetSizeFactory, public CTALVIXString
{
    Q_OBJECT

public:
    explicit CWindowTitle(QWidget *pParent = nullptr);
    ~CWindowTitle() override;

    // The text in place of the logo, white on the black-red skin.
    void SetTitleText(const QString &strText);

    CResolutionMenu *GetResolutionMenu() const { return m_pResolutionMenu; }
    QLabel *GetLogoLabel() const { return m_pLogoLabel; }
    QAction *GetExitAction() const { return m_pExitAction; }
    QAction *GetLockAction() const { return m_pLockAction; }
    QToolButton *GetCloseButton() const { return m_pCloseBtn; }
    QToolButton *GetMinimizeButton() const { return m_pMinimizeBtn; }
    QToolButton *GetSizeButton() const { return m_pSizeBtn; }
    // The lock, minimise, size and close buttons in their row; held by the
    // layout once placed.
    QWidget *GetButtonGroup() const { return m_pButtonGroup.data(); }

signals:
    void SignalShowSize(int iWidth, int iHeight);
    void SignalCloseApp();
    void SignalChangeSystem(int iSystemType);
    void SignalShowMinSize();

public slots:
    void OnLockUser();
    void OnShowSmall();
    void OnCloseWindow();
    void OnUpdateResolutionBtn();
    void OnOpenPlayer();
    void OnShowActiveStatus();

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    // The parentless button row of the subclasses.
    QWidget *CreateButtonGroup();

    CResolutionMenu *m_pResolutionMenu;
    QLabel *m_pLogoLabel;
    QAction *m_pExitAction;
    QAction *m_pLockAction;
    QToolButton *m_pLockBtn;
    QToolButton *m_pMinimizeBtn;
    QToolButton *m_pCloseBtn;
    QToolButton *m_pSizeBtn;

private:
    QPointer<QWidget> m_pButtonGroup;
};

class CMainWindowTitle : public CWindowTitle
{
    Q_OBJECT

public:
    explicit CMainWindowTitle(QWidget *pParent = nullptr);

    CFileMenu *GetFileMenu() const { return m_pFileMenu; }
    CViewMenu *GetViewMenu() const { return m_pViewMenu; }
    CToolMenu *GetToolMenu() const { return m_pToolMenu; }

private:
    CFileMenu *m_pFileMenu;
    CViewMenu *m_pViewMenu;
    CToolMenu *m_pToolMenu;
};

class CAuxiliaryWindowTitle : public CWindowTitle
{
    Q_OBJECT

public:
    explicit CAuxiliaryWindowTitle(QWidget *pParent = nullptr);
};

} // namespace Talvix
