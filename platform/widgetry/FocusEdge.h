#pragma once
// The focus of a control whose style sheet paints a picture over its whole
// face (a border image takes the place of the sheet's edge, so no edge of
// the control's own can show the focus): a frame two pixels wide laid over
// the control while it has the focus. The style sheets give its colour, as
// the buttons' focus colours, by "QWidget#FocusEdge { qproperty-edgeColour:
// ...; }": the frame paints nothing else, whatever background the sheets
// around give their widgets. GUI thread only.
#include <QColor>
#include <QWidget>

namespace Widgetry {

class CFocusEdge : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor edgeColour READ GetEdgeColour WRITE SetEdgeColour)

public:
    // Lays the edge over pControl; a control has one at most.
    static void Attach(QWidget *pControl);

    QColor GetEdgeColour() const { return m_edgeColour; }
    void SetEdgeColour(const QColor &colour);

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void paintEvent(QPaintEvent *pEvent) override;

private:
    explicit CFocusEdge(QWidget *pControl);

    QColor m_edgeColour{Qt::white};
};

} // namespace Widgetry
