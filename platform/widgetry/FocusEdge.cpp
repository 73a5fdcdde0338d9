/*
 * Draws a focus frame as a child widget on top of a control and picks its colour from what is
 * shown there. Attach creates the edge, which filters the control's events: a resize refits it,
 * gaining the focus chooses a colour and shows it, losing the focus hides it. For the colour,
 * ChooseColour grabs the control and its surroundings, MostOf reduces each picture to its
 * commonest colour, and ColourAgainst picks among four candidates.
 */
#include "FocusEdge.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Widgetry {

namespace {

const QColor kLight(0xf0, 0xf0, 0xf0);
const QColor kDark(0x1e, 0x1e, 0x1e);
// Between light and dark (a light face on a dark panel, a light panel on
// one side and a dark one on another): the fields' focus red, or the grey of
// the outlines, stands out from both (3:1 and more).
const QColor kRed(230, 70, 80);
const QColor kGrey(0x76, 0x76, 0x76);

double Channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor &colour)
{
    return 0.2126 * Channel(colour.red()) + 0.7152 * Channel(colour.green()) + 0.0722 * Channel(colour.blue());
}

double Contrast(const QColor &a, const QColor &b)
{
    // Runs from 1 for equal colours to 21 for white on black: 1.05 / 0.05.
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

CFocusEdge::CFocusEdge(QWidget *pControl) : QWidget(pControl)
{
    setObjectName(QStringLiteral("FocusEdge"));
    // Only seen: the pointer and the keys go to the control beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(pControl->rect());
    if (pControl->hasFocus())
        ChooseColour();
    setVisible(pControl->hasFocus());
    pControl->installEventFilter(this);
}

void CFocusEdge::Attach(QWidget *pControl)
{
    if (pControl != nullptr && Of(pControl) == nullptr)
        new CFocusEdge(pControl);
}

CFocusEdge *CFocusEdge::Of(const QWidget *pControl)
{
    // Direct children only, so the edge of a control nested inside this one is not taken for its
    // own.
    return pControl != nullptr ? pControl->findChild<CFocusEdge *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QColor CFocusEdge::ColourAgainst(const QList<QColor> &around)
{
    QColor best = kLight;
    double bestContrast = 0;
    for (const QColor &colour : {kLight, kDark, kRed, kGrey}) {
        // 21 is the greatest contrast there is, so with no valid colour around, the first
        // candidate, light, is kept. Between white and black, light and dark drop to about 1.1 and
        // 1.3, red to 3.9 and grey to 4.5, so grey wins.
        double contrast = 21;
        for (const QColor &other : around)
            if (other.isValid())
                contrast = std::min(contrast, Contrast(colour, other));
        if (contrast > bestContrast) {
            bestContrast = contrast;
            best = colour;
        }
    }
    return best;
}

QColor CFocusEdge::MostOf(const QImage &picture, const QRect &rect, const QRect &leftOut)
{
    // A rect that lies outside the picture leaves an empty area, and the result is an invalid
    // colour. For 400 by 300 pixels the step is 3, giving 134 by 100 samples.
    const QRect area = rect.isEmpty() ? picture.rect() : rect & picture.rect();
    // A sample of some ten thousand pixels tells a large control's colours.
    const int step = std::max(1, static_cast<int>(std::sqrt(area.width() * double(area.height()) / 10000.0)));
    QHash<QRgb, int> counts;
    QRgb most = 0;
    int mostCount = 0;
    for (int y = area.top(); y <= area.bottom(); y += step)
        for (int x = area.left(); x <= area.right(); x += step) {
            if (leftOut.contains(x, y))
                continue;
            const QRgb pixel = picture.pixel(x, y) | 0xff000000u;
            const int count = ++counts[pixel];
            if (count > mostCount) {
                mostCount = count;
                most = pixel;
            }
        }
    return mostCount > 0 ? QColor(most) : QColor();
}

void CFocusEdge::ChooseColour()
{
    if (m_bColourGiven)
        return;
    QWidget *control = parentWidget();
    // The edge must not be in the pictures, or its old colour would count as part of the face.
    const bool shown = isVisible();
    hide();
    const QImage face = control->grab().toImage();
    // The face: what covers most of the control, its edges aside; the
    // panel: what shows on each side just around it, as its window shows.
    QList<QColor> colours{MostOf(face, face.rect().adjusted(3, 3, -3, -3))};
    if (!control->isWindow()) {
        QWidget *top = control->window();
        const QRect at(control->mapTo(top, QPoint(0, 0)), control->size());
        const QRect around = at.adjusted(-3, -3, 3, 3) & top->rect();
        const QImage ring = top->grab(around).toImage();
        const QRect inside = at.translated(-around.topLeft());
        // Each side is judged by itself, so a dark strip on one side is not outvoted by light ones
        // on the others. Where the window ends at the control, that side is empty and is skipped.
        const QRect sides[] = {QRect(0, 0, ring.width(), inside.top()),
                               QRect(0, inside.bottom() + 1, ring.width(), ring.height() - inside.bottom() - 1),
                               QRect(0, 0, inside.left(), ring.height()),
                               QRect(inside.right() + 1, 0, ring.width() - inside.right() - 1, ring.height())};
        for (const QRect &side : sides)
            if (!side.isEmpty())
                colours << MostOf(ring, side);
    }
    // Set directly, since SetEdgeColour would mark the colour as given and stop later choices.
    // Without a face colour the former one stays.
    if (colours.first().isValid())
        m_edgeColour = ColourAgainst(colours);
    setVisible(shown);
}

bool CFocusEdge::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == parent()) {
        switch (pEvent->type()) {
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            break;
        case QEvent::FocusIn:
            ChooseColour();
            raise();
            show();
            break;
        case QEvent::FocusOut:
            hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CFocusEdge::SetEdgeColour(const QColor &colour)
{
    m_edgeColour = colour;
    m_bColourGiven = true;
    update();
}

void CFocusEdge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all.x(), all.y(), all.width(), 2, m_edgeColour);
    // bottom() is the last row inside: at a height of 30 it is 29, so rows 28 and 29 are filled.
    painter.fillRect(all.x(), all.bottom() - 1, all.width(), 2, m_edgeColour);
    painter.fillRect(all.x(), all.y(), 2, all.height(), m_edgeColour);
    painter.fillRect(all.right() - 1, all.y(), 2, all.height(), m_edgeColour);
}

} // namespace Widgetry
