#pragma once
// The focus of a control that draws no focus of its own (a picture that
// covers its face, a tile, a clickable label, a segmented button): a frame
// two pixels wide laid over the control while it has the focus. Its colour
// is white, near black, the fields' focus red or the outlines' grey,
// whichever stands out more from the control's face and from the panel on
// every side of it, as the buttons show the focus: white on the dark
// panels, dark on the light ones, red or grey between light and dark. It is
// chosen each time the control takes the focus, from what shows there then;
// a colour set on the edge (qproperty-edgeColour in a style sheet) is kept
// instead. The frame paints nothing else. GUI thread only.
#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>

namespace Widgetry {

class CFocusEdge : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor edgeColour READ GetEdgeColour WRITE SetEdgeColour)

public:
    // Lays the edge over pControl; a control has one at most.
    static void Attach(QWidget *pControl);
    // The edge over pControl; null for none.
    static CFocusEdge *Of(const QWidget *pControl);

    // Of those colours, the one whose least contrast with the colours
    // around it (the face, the panel's sides) is the greatest.
    static QColor ColourAgainst(const QList<QColor> &around);
    // The colour that covers the most of the picture's pixels inside rect
    // (all of it when rect is empty), leaving out those inside leftOut.
    static QColor MostOf(const QImage &picture, const QRect &rect = QRect(), const QRect &leftOut = QRect());

    QColor GetEdgeColour() const { return m_edgeColour; }
    void SetEdgeColour(const QColor &colour);

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void paintEvent(QPaintEvent *pEvent) override;

private:
    explicit CFocusEdge(QWidget *pControl);
    // The colour against what the control and its panel show now, the edge
    // hidden.
    void ChooseColour();

    QColor m_edgeColour{Qt::white};
    bool m_bColourGiven = false;
};

} // namespace Widgetry
