/*
 * Draws the caption and the camera picture through one routine, used twice: on the widget when it
 * paints, and on a clear image at each resize. The drawn part of that image becomes the window's
 * mask, so the shape follows the same layout as the painting.
 */
#include "TransparentLabel.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>

namespace {
const char kCameraPicture[] = ":/images/MainView/Preview/Switchcamera.png";
const int kTextIndent = 35;
} // namespace

CTransparentLabel::CTransparentLabel(QWidget *pParent)
    : QLabel(pParent, Qt::Dialog | Qt::FramelessWindowHint)
{
}

void CTransparentLabel::DrawContent(QPainter *pPainter)
{
    pPainter->setPen(QColor(88, 166, 220));
    pPainter->setFont(font());
    pPainter->drawText(rect().adjusted(kTextIndent, 0, 0, 0), static_cast<int>(alignment()), text());
    const QPixmap picture{QLatin1String(kCameraPicture)};
    if (!picture.isNull())
        pPainter->drawPixmap(0, 0, picture);
}

void CTransparentLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DrawContent(&painter);
}

void CTransparentLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // An empty size would give a null image, which no painter can draw on.
    if (size().isEmpty())
        return;
    QImage shape(size(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        DrawContent(&painter);
    }
    setMask(QBitmap::fromImage(shape.createAlphaMask()));
}
