#pragma once
// An auxiliary live-view window: a frameless window that shows one further
// view of the live-view plug-in, with a title strip (product name, "Main
// View ( n )", lock, size and close buttons) and a content frame holding the
// view's widget. Closing it takes the view's widget out of it (the widget
// belongs to the plug-in), tells the view, removes the window from the
// layout keeper's map and deletes the window. GUI thread only.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <vector>

#include "TALVIXString.h"
#include "ui_AuxiliaryWin.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WidgetSizeFactory.h"

namespace Talvix {

class CResolutionMenu;

class CAuxiliaryWin : public QFrame, public Widgetry::CWidgetSizeFactory, public CTALVIXString
{
    Q_OBJECT

public:
    CAuxiliaryWin(QWidget *pParent, Qt::WindowFlags flags);
    ~CAuxiliaryWin() override;

    // Puts the view's widget (null: none) into the content frame and sets
    // the title and the window number of the frame ID.
    void SetContent(QWidget *pWidget, const QString &strFrameID);
    // Takes the view's widget out of the window (it has no parent after);
    // answers it.
    QWidget *DetachContent();
    QWidget *GetContent() const { return m_pContent.data(); }

    void SetFrameID(QString strFrameID) { m_strFrameID = std::move(strFrameID); }
    QString GetFrameID() const { return m_strFrameID; }
    void SetPluginPID(QString strPluginPID) { m_strPluginPID = std::move(strPluginPID); }
    QString GetPluginPID() const { return m_strPluginPID; }
    CResolutionMenu *GetResolutionMenu() const { return m_pResolutionMenu; }

    // "SecondLiveView" 2, "ThirdLiveView" 3, "FourthLiveView" 4, else 2.
    static int GetScreenIndex(const QString &strFrameID);

    bool event(QEvent *event) override;

public slots:
    // The close button: a busy view is asked about first; a view that is
    // gone does not keep the window open.
    void OnClose();
    void OnUpdateIconSizeBtn();
    void OnLockSoft();

protected:
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    // The width of the frames on either side of the title strip.
    static constexpr int kTitleFrameWidth = 350;
    void FitTitleStrip();

    CResolutionMenu *m_pResolutionMenu;
    int m_nStripWidth = 0;
    QString m_strFrameID;
    QString m_strPluginPID;
    QPointer<QWidget> m_pContent;
    Ui::AuxiliaryWin ui;
};

// Kept for the form of the program: nothing creates it; the auxiliary
// windows are tracked by the layout keeper's map.
class CAuxiliaryWinMgr : public QObject, public Widgetry::CUiSingleton<CAuxiliaryWinMgr>
{
    Q_OBJECT

public:
    CAuxiliaryWinMgr() = default;
    ~CAuxiliaryWinMgr() override = default;

    void AddWindow(CAuxiliaryWin *pWindow) { m_windows.push_back(pWindow); }
    const std::vector<CAuxiliaryWin *> &GetWindows() const { return m_windows; }

private:
    std::vector<CAuxiliaryWin *> m_windows;
};

} // namespace Talvix
