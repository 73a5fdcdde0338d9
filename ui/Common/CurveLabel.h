#pragma once
// The usage monitor's curve: the last 101 values, each in pixels above the
// bottom edge, scrolling in from the right over a green grid. GUI thread
// only.
#include <QLabel>
#include <QPoint>

class CCurveLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr int kPointCount = 101;
    static constexpr int kGridLines = 10;

    explicit CCurveLabel(QWidget *pParent = nullptr);

    // Moves the curve one place left and puts the value (0 for a negative
    // one) at its right end.
    void AddValue(int nValue);
    // Moves the curve one place left without a new value.
    void MoveLeft();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_nValue = 1;
    QPoint m_horizontalPoints[kGridLines];
    QPoint m_verticalPoints[kGridLines];
    QPoint m_curvePoints[kPointCount];
};
