#pragma once
// The wizard's soft drop shadow: the source drawn grown by twice the
// distance, blurred, in one colour, below the source itself.
#include <QColor>
#include <QGraphicsEffect>

class CustomShadowEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    explicit CustomShadowEffect(QObject *pParent = nullptr);

    // The rectangle grown by distance plus blur radius on every side.
    QRectF boundingRectFor(const QRectF &rect) const override;

    void SetDistance(double dDistance);
    double GetDistance() const { return m_dDistance; }
    void SetBlurRadius(double dBlurRadius);
    double GetBlurRadius() const { return m_dBlurRadius; }
    void SetColor(const QColor &color) { m_color = color; }
    QColor GetColor() const { return m_color; }

protected:
    void draw(QPainter *painter) override;

private:
    double m_dDistance = 4.0;
    double m_dBlurRadius = 10.0;
    QColor m_color{0, 0, 0, 18};
};
