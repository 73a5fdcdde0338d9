#include "FocusEdge.h"

#include <QEvent>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Widgetry {

namespace {

const QColor kLight(0xf0, 0xf0, 0xf0);
const QColor kDark(0x1e, 0x1e, 0x1e);
// Between a light face and a dark panel (or the other way round): the
// fields' focus red stands out from both (3.4:1 and more).
const QColor kBetween(230, 70, 80);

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
    return pControl != nullptr ? pControl->findChild<CFocusEdge *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QColor CFocusEdge::ColourAgainst(const QColor &face, const QColor &panel)
{
    QColor best;
    double bestContrast = 0;
    for (const QColor &colour : {kLight, kDark, kBetween}) {
        const double contrast = std::min(Contrast(colour, face), Contrast(colour, panel));
        if (contrast > bestContrast) {
            bestContrast = contrast;
            best = colour;
        }
    }
    return best;
}

QColor CFocusEdge::MostOf(const QImage &picture, const QRect &rect, const QRect &leftOut)
{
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
    const bool shown = isVisible();
    hide();
    const QImage face = control->grab().toImage();
    // The face: what covers most of the control, its edges aside.
    const QColor faceColour = MostOf(face, face.rect().adjusted(3, 3, -3, -3));
    // The panel: what shows in a ring just around the control.
    QColor panelColour = faceColour;
    if (QWidget *holder = control->isWindow() ? nullptr : control->parentWidget()) {
        const QRect around = control->geometry().adjusted(-3, -3, 3, 3) & holder->rect();
        const QImage ring = holder->grab(around).toImage();
        const QRect inside(control->geometry().topLeft() - around.topLeft(), control->size());
        const QColor ringColour = MostOf(ring, QRect(), inside);
        if (ringColour.isValid())
            panelColour = ringColour;
    }
    if (faceColour.isValid())
        m_edgeColour = ColourAgainst(faceColour, panelColour);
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
    painter.fillRect(all.x(), all.bottom() - 1, all.width(), 2, m_edgeColour);
    painter.fillRect(all.x(), all.y(), 2, all.height(), m_edgeColour);
    painter.fillRect(all.right() - 1, all.y(), 2, all.height(), m_edgeColour);
}

} // namespace Widgetry
