#pragma once
// The speed button's popup: the speed slider in a small popup window. Its
// arrows move the slider; Return or Enter, as Escape, closes it, the speed
// kept.
#include <QFrame>

#include "ui_SliderFrame.h"

class CSliderFrame : public QFrame
{
    Q_OBJECT

public:
    explicit CSliderFrame(QWidget *pParent = nullptr);

    // The slider back at "1"; then SignalNormal.
    void Reset();
    CPlaySlider *GetSlider() const { return ui.pSlider; }

signals:
    void SignalSlow(int nRank, int nSteps);
    void SignalFast(int nRank, int nSteps);
    void SignalNormal();

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;

private:
    Ui::CSliderFrame ui;
};
