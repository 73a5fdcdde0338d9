#pragma once
// A thumbnail strip: pictures side by side between a left and a right
// scroll button, the pressed one framed in yellow with the caption window
// below it while the button is held. By keys: Tab stops at the strip, the
// arrows frame the picture before or after the framed one (scrolling it into
// view), and the caption shows while Space is held. Nothing in the program
// shows it yet. GUI thread only.
#include <QFrame>
#include <QList>
#include <QPixmap>

namespace Widgetry {
class CPushButton;
}
class CTransparentLabel;

class CPhotoBrowser : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kThumbWidth = 240;
    static constexpr int kThumbHeight = 120;
    static constexpr int kThumbGap = 3;
    static constexpr int kButtonWidth = 27;

    explicit CPhotoBrowser(QWidget *pParent = nullptr);

    // Appends the picture at thumbnail size; shown at the next scroll,
    // press or resize.
    void AddPhoto(const QPixmap &photo);
    void SetText(const QString &strText);
    // Empties the strip as it was built.
    void Clear();

    Widgetry::CPushButton *GetLeftButton() const { return m_pLeftBtn; }
    Widgetry::CPushButton *GetRightButton() const { return m_pRightBtn; }
    CTransparentLabel *GetCaption() const { return m_pCaption; }

public slots:
    // Shows more of the left, or of the right, by one thumbnail at most.
    void MoveLeft();
    void MoveRight();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // Frames the picture nStep pictures after (before, for a negative step)
    // the framed one, and scrolls until it shows whole.
    void MarkNeighbour(int nStep);
    // Shows up to one thumbnail more of the left (or the right) side.
    void Scroll(bool bLeft);
    void Redraw();

    QPixmap m_buffer;
    QList<QPixmap> m_photos;
    int m_nLeftHidden = 0;
    int m_nRightHidden = 0;
    int m_nVisibleWidth = 0;
    int m_nContentWidth = 0;
    int m_nMarkX = 0;
    Widgetry::CPushButton *m_pLeftBtn;
    Widgetry::CPushButton *m_pRightBtn;
    CTransparentLabel *m_pCaption;
};
