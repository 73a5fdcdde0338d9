#pragma once
// The window-size menu of a window (the main window and each auxiliary
// window own one): "1024*768", "1280*1024", "1440*900", "1680*1050" show the
// window normal at that size, "Maximize" maximises it (full screen in the
// toolkit's maximise mode 1); one entry at most is checked, "1024*768" at
// first. Each entry, once done, emits SignalSizeChanged. The window is the
// nearest window above the menu that is a Widgetry::CWidgetSizeFactory; a
// menu without one does nothing. GUI thread only.
//
// A size that the available area of the window's screen cannot hold is
// disabled while the menu (or a menu showing its entries) is open, and is
// never applied larger than that area: a window larger than its screen has
// its title strip and buttons out of reach. A size applied leaves the
// window within that area.
//
// The checked entry is the size the window has, decided by
// OnUpdateResolution whenever the window takes a new size, whatever gave it
// (an entry, its own size button, a restore, a screen that changed).
#include <QActionGroup>
#include <QPointer>

#include "MenuSeam.h"

namespace Widgetry {
class CWidgetSizeFactory;
}

namespace Talvix {

class CResolutionMenu : public CMenuBase
{
    Q_OBJECT

public:
    explicit CResolutionMenu(QWidget *pParent = nullptr);

    // Checks an entry without changing the window: 1024, 1280, 1440, 1680
    // the entry of that width, 1681 "Maximize"; any other width nothing.
    void SelectResolution(int nWidth);
    // The entries in order, for the menus that show them too.
    QList<QAction *> GetResolutionActions() const { return m_pGroup->actions(); }
    QAction *GetCheckedAction() const { return m_pGroup->checkedAction(); }

    // Enables the size entries that the window's screen can hold, disables
    // the others; "Maximize" stays. Run when the menu opens; a menu that
    // shows the entries too runs it when it opens.
    void EnableFittingSizes();

    // Moves the window, and makes it a normal window of the area's size
    // where it is larger, so that it lies within the area (a screen's
    // available area); an empty area changes nothing.
    static void KeepWithinArea(QWidget *pWindow, Widgetry::CWidgetSizeFactory *pSizes, const QRect &area);

    // The sheet of a window's size button: the "Normal" picture while the
    // window is maximised or full screen, else the "FullScreen" one.
    static QString SizeButtonStyleSheet(bool bMaximized);

signals:
    void SignalSizeChanged();

public slots:
    // Checks the entry of the window's size now: "Maximize" while it is
    // maximised or full screen, else the entry of its width and height, else
    // "Maximize" when it covers its screen's available area (a panel's
    // screen holds it smaller than the screen); any other size checks none.
    void OnUpdateResolution();
    // One of the four sizes: that size, as far as the screen holds it;
    // -1 x -1: maximised (or full screen); any other pair changes nothing.
    // The mark is then the window's size's (OnUpdateResolution); without a
    // window, the entry asked for.
    void OnShowResolution(int nWidth, int nHeight);
    void OnChangedSize();
    void OnChangSizeTo1024();
    void OnChangSizeTo1280();
    void OnChangSizeTo1440();
    void OnChangSizeTo1680();
    void OnChangSizeToFull();

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    Widgetry::CWidgetSizeFactory *Window() const;
    // The available area of the screen the window is on; empty without a
    // window.
    QRect WindowArea() const;
    void ShowNormal(int nWidth, int nHeight);
    QAction *ActionOfWidth(int nWidth) const;
    // Hears the window's resizes (the one found now).
    void FollowWindow();
    // The mark of the window's size; without a window, that entry's.
    void MarkSize(int nAskedWidth);
    // No entry checked.
    void ClearMark();

    QActionGroup *m_pGroup;
    QPointer<QWidget> m_pFollowed;
};

} // namespace Talvix
