#pragma once
// The toolkit's window-size class for frameless windows: a window that
// derives from it is shown normal at a size, maximised (its screen's
// available area) or full screen (its screen's whole area), and remembers
// its normal geometry to go back to. The state is kept here rather than
// asked of the window system, which leaves frameless windows alone (and an
// X server without a window manager does nothing with the requests).
// A window of fixed size keeps its fixed size, changed to the new size.
// GUI thread only.
#include <QRect>

class QWidget;

namespace Widgetry {

class CWidgetSizeFactory
{
public:
    enum EState {
        kNormal,
        kMaximized,
        kFullScreen,
    };

    // pWidget: the window itself (the deriving class passes this).
    explicit CWidgetSizeFactory(QWidget *pWidget);
    virtual ~CWidgetSizeFactory();

    // Normal at that size; the top-left corner stays where it is (where it
    // was before the window was maximised or went full screen).
    void ShowNormal(int nWidth, int nHeight);
    // Back to the normal geometry kept before maximising; a normal window
    // stays as it is.
    void RestoreNormal();
    void ShowMaximized();
    void ShowFullScreen();

    // A maximised window takes that available area, a full-screen one that
    // screen, as their screen changed under them or they went to another;
    // a normal window stays as it is.
    void FillAgain(const QRect &available, const QRect &screen);

    bool IsMaximized() const { return m_eState == kMaximized; }
    bool IsFullScreen() const { return m_eState == kFullScreen; }
    EState GetSizeState() const { return m_eState; }

    // The area of the screen the window is on (its centre, else the
    // primary screen): available, or whole.
    static QRect AvailableAreaOf(const QWidget *pWidget);
    static QRect ScreenAreaOf(const QWidget *pWidget);

private:
    void SetArea(const QRect &area);
    // Maximised or full screen over the area, keeping the normal geometry.
    void Fill(EState eState, const QRect &area);

    QWidget *m_pSizeWidget;
    EState m_eState = kNormal;
    QRect m_normalGeometry;
};

} // namespace Widgetry
