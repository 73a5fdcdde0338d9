#include "CustomShadowEffect.h"

#include <QImage>
#include <QPainter>

// Qt Widgets' exported image blur, the one its own drop shadow uses.
QT_BEGIN_NAMESPACE
extern Q_WIDGETS_EXPORT void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality,
                                          bool alphaOnly, int transposed = 0);
QT_END_NAMESPACE

CustomShadowEffect::CustomShadowEffect(QObject *pParent) : QGraphicsEffect(pParent) {}

QRectF CustomShadowEffect::boundingRectFor(const QRectF &rect) const
{
    const qreal delta = m_dBlurRadius + m_dDistance;
    return rect.united(rect.adjusted(-delta, -delta, delta, delta));
}

void CustomShadowEffect::SetDistance(double dDistance)
{
    m_dDistance = dDistance;
    updateBoundingRect();
}

void CustomShadowEffect::SetBlurRadius(double dBlurRadius)
{
    m_dBlurRadius = dBlurRadius;
    updateBoundingRect();
}

void CustomShadowEffect::draw(QPainter *painter)
{
    if (m_dDistance + m_dBlurRadius <= 0) {
        drawSource(painter);
        return;
    }
    // In device coordinates: the shadow is drawn with the identity transform,
    // so the offset must already hold where the source lies on the device.
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    const QTransform saved = painter->worldTransform();
    painter->setWorldTransform(QTransform());

    const QSize size(static_cast<int>(source.width() + 2 * m_dDistance),
                     static_cast<int>(source.height() + 2 * m_dDistance));
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter shadowPainter(&shadow);
    shadowPainter.setCompositionMode(QPainter::CompositionMode_Source);
    shadowPainter.drawPixmap(QPointF(-m_dDistance, -m_dDistance),
                             source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    shadowPainter.end();

    QImage blurred(size, QImage::Format_ARGB32_Premultiplied);
    blurred.fill(Qt::transparent);
    QPainter blurPainter(&blurred);
    qt_blurImage(&blurPainter, shadow, m_dBlurRadius, false, true);
    blurPainter.end();
    shadow = blurred;

    shadowPainter.begin(&shadow);
    shadowPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    shadowPainter.fillRect(shadow.rect(), m_color);
    shadowPainter.end();

    painter->drawImage(offset, shadow);
    painter->drawPixmap(offset, source);
    painter->setWorldTransform(saved);
}
