#pragma once
// The player's seven-step speed slider, "1/8" to "8", at rank 3 ("1")
// first. A move tells how many single steps slower or faster it went.
#include "widgetry/Slider.h"

class CPlaySlider : public Widgetry::CRankSlider
{
    Q_OBJECT

public:
    static constexpr int kNormalRank = 3;

    explicit CPlaySlider(QWidget *pParent = nullptr);

    // Back to rank 3 without telling a step.
    void Reset();
    int GetCurrentRank() const { return m_nCurrentRank; }

signals:
    // The new rank and the number of ranks moved.
    void SignalSlow(int nRank, int nSteps);
    void SignalFast(int nRank, int nSteps);

public slots:
    void OnValueChanged(int nRank);

private:
    int m_nCurrentRank = kNormalRank;
};
