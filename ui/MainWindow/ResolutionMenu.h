#pragma once
// The window-size menu of a window (the main window and each auxiliary
// window own one): "1024*768", "1280*1024", "1440*900", "1680*1050" show the
// window normal at that size, "Maximize" maximises it (full screen in the
// toolkit's maximise mode 1); one entry is checked at a time, "1024*768" at
// first. Each entry, once done, emits SignalSizeChanged. The window is the
// nearest window above the menu that is a Widgetry::CWidgetSizeFactory; a
// menu without one does nothing. GUI thread only.
//
// A size that the available area of the window's screen cannot hold is
// disabled while the menu (or a menu showing its entries) is open, and is
// never applied larger than that area: a window larger than its screen has
// its title strip and buttons out of reach. A size applied leaves the
// window within that area.
#include <QActionGroup>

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
    // Checks the entry of the window's size now ("Maximize" while it is
    // maximised or full screen).
    void OnUpdateResolution();
    // One of the four sizes: that size and its entry; -1 x -1: "Maximize";
    // any other pair nothing.
    void OnShowResolution(int nWidth, int nHeight);
    void OnChangedSize();
    void OnChangSizeTo1024();
    void OnChangSizeTo1280();
    void OnChangSizeTo1440();
    void OnChangSizeTo1680();
    void OnChangSizeToFull();

private:
    Widgetry::CWidgetSizeFactory *Window() const;
    // The available area of the screen the window is on; empty without a
    // window.
    QRect WindowArea() const;
    void ShowNormal(int nWidth, int nHeight);
    QAction *ActionOfWidth(int nWidth) const;

    QActionGroup *m_pGroup;
    QAction *m_pMaximize;
};

} // namespace Talvix
