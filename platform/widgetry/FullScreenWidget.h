#pragma once
// The toolkit's full-screen widget: a view that can fill its screen. Views
// that the software lock watches carry the object name
// "_quillon_MainView_Lock"; the lock asks them whether they are in full
// screen now.
#include <QWidget>

namespace Widgetry {

class CFullScreenWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CFullScreenWidget(QWidget *pParent = nullptr);

    // Enters (true) or leaves (false) full screen: a window takes the full
    // screen window state or its normal one.
    void SetFullScreen(bool bFullScreen);
    bool IsFullScreen() const { return m_bFullScreen; }

private:
    bool m_bFullScreen = false;
};

} // namespace Widgetry
