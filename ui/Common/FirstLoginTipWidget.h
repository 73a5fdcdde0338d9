#pragma once
// The first-login tip bubbles that invite a new operator to open the device
// wizard. A press on a tip is taken by it and reaches nothing behind it.
// GUI thread only.
#include <QFrame>
#include <QPoint>

#include "ui_FirstLoginTipWidgetForDeviceWizzard.h"
#include "ui_MenuFirstLoginTipWidget.h"

class QGridLayout;

namespace DeviceWizzard {
class CLabelWithClickedSignal;
}

namespace Talvix {

// The main window's tip: a bubble whose arrow points up from the middle of
// its top edge. "Open" hides it and asks for the wizard; the close label
// only hides it.
class CFirstLoginTipWidgetForDeviceWizzard : public QFrame
{
    Q_OBJECT

public:
    explicit CFirstLoginTipWidgetForDeviceWizzard(QWidget *pParent = nullptr);

    // Where the arrow points, in the tip's own coordinates.
    QPoint ArrowPoint() const { return m_arrowPoint; }

signals:
    void SignalEnterWizzard();

public slots:
    void OnGotIt();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::Form ui;
    QPoint m_arrowPoint;
    int m_nArrowSize = 5;
    DeviceWizzard::CLabelWithClickedSignal *m_pCloseLabel = nullptr;
};

// A tip with a content area for a caller's own widget, which can also offer
// the device wizard. Nothing in the program opens it yet.
class CMenuFirstLoginTipWidget : public QFrame
{
    Q_OBJECT

public:
    CMenuFirstLoginTipWidget(QWidget *pParent, bool bWizardOffer);

    // Adds the widget to the content area; a null widget is ignored.
    void AddContentWidget(QWidget *pWidget);
    // Sets the tip up to offer the device wizard: "Open", the close label
    // and the tip's text. Nothing without the offer flag.
    void InitWizardOffer();

signals:
    void SignalEnterWizzard();

public slots:
    void OnGotIt();

protected:
    bool event(QEvent *event) override;

private:
    Ui::CMenuFirstLoginTipWidget ui;
    QGridLayout *m_pContentLayout = nullptr;
    DeviceWizzard::CLabelWithClickedSignal *m_pCloseLabel = nullptr;
    bool m_bWizardOffer;
};

} // namespace Talvix
