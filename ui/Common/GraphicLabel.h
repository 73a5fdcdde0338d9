#pragma once
// The usage monitor's bar gauge: ten bars from the bottom up, green, with
// the lit ones drawn again in red. GUI thread only.
#include <QLabel>
#include <QPoint>

class CGraphicLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr int kBarCount = 10;

    explicit CGraphicLabel(QWidget *pParent = nullptr);

    // Lights value / 10 + 1 bars, none below 0 and all ten from 90 on.
    void SetValue(int nValue);
    // Forgets the bars' places until the next painting.
    void ResetPoints();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPoint m_barPoints[kBarCount];
    int m_nLitBars = 1;
};
