#pragma once
// The toolkit's sliders. CSlider: a QSlider over 0 to 1000 by default whose
// press on the groove moves the handle there at once, and which tells the
// value where the mouse was let go (SignalValueChangedReleased). CRankSlider:
// a CSlider of ranks 0 to n-1, each with a text mark under it, that tells
// every change of rank (SignalRankChanged). GUI thread only.
#include <QSlider>
#include <QStringList>

namespace Widgetry {

class CSlider : public QSlider
{
    Q_OBJECT

public:
    static constexpr int kDefaultMaximum = 1000;

    explicit CSlider(QWidget *pParent = nullptr);
    explicit CSlider(Qt::Orientation orientation, QWidget *pParent = nullptr);

    // Between a press of the mouse on the slider and its release.
    bool IsMousePressed() const { return m_bMousePressed; }
    // The mouse pressed, or a key moved the value and is not yet let go.
    bool IsBeingMoved() const { return m_bMousePressed || m_bMovedByKey; }

signals:
    void SignalMousePressed();
    // The value when the mouse was released on the slider, or when a key
    // that moved it was let go (a key that moved nothing, Tab's release
    // onto the slider among them, tells nothing).
    void SignalValueChangedReleased(int nValue);

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;
    void keyReleaseEvent(QKeyEvent *pEvent) override;
    // A value a key chose whose key is let go elsewhere is told as the focus
    // leaves.
    void focusOutEvent(QFocusEvent *pEvent) override;

private:
    void TellKeyMove();

    // The value under a point of the widget.
    int ValueAt(const QPoint &point) const;

    bool m_bMousePressed = false;
    // A key moved the value since it was last told.
    bool m_bMovedByKey = false;
};

class CRankSlider : public CSlider
{
    Q_OBJECT

public:
    explicit CRankSlider(QWidget *pParent = nullptr);

    // 0: the marks below the groove; 1: above it.
    void SetTextPosition(int nPosition);
    // One mark per rank: the slider's ranks become 0 to count - 1.
    void SetTickStrings(const QStringList &strings);
    QStringList GetTickStrings() const { return m_tickStrings; }

signals:
    void SignalRankChanged(int nRank);

public slots:
    void OnSetRankValue(int nRank);

protected:
    void paintEvent(QPaintEvent *pEvent) override;

private:
    int m_nTextPosition = 0;
    QStringList m_tickStrings;
};

} // namespace Widgetry
