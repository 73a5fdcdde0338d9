#pragma once
// The toolkit's segmented button: a row of labelled segments of which one
// is selected; a click on a segment selects it. Tab stops at it (it shows
// the focus by an edge, KeyRules.h), and the arrows select the segment
// before or after the selected one, Home and End the first and the last.
#include <QStringList>
#include <QWidget>

namespace Widgetry {

class CSelfDrawnButton : public QWidget
{
    Q_OBJECT

public:
    explicit CSelfDrawnButton(QWidget *pParent = nullptr);

    // How the segments are drawn (1: side by side); kept as given.
    void SetDrawType(int nType) { m_nDrawType = nType; }
    int GetDrawType() const { return m_nDrawType; }
    // nCount segments with empty texts; the selection is cleared.
    void SetSegmentCount(int nCount);
    int GetSegmentCount() const { return m_texts.size(); }
    // Nothing outside 0 to count - 1.
    void SetSegmentText(int nIndex, const QString &strText);
    QString GetSegmentText(int nIndex) const { return m_texts.value(nIndex); }
    // Nothing outside 0 to count - 1; -1 while nothing is selected.
    void SetCurrentIndex(int nIndex);
    int GetCurrentIndex() const { return m_nCurrent; }
    // Where segment nIndex is drawn.
    QRect SegmentRect(int nIndex) const;

signals:
    void SignalCurrentIndexChanged(int nIndex);

protected:
    void paintEvent(QPaintEvent *pEvent) override;
    void mousePressEvent(QMouseEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;
    QSize sizeHint() const override;

private:
    int m_nDrawType = 0;
    QStringList m_texts;
    int m_nCurrent = -1;
};

} // namespace Widgetry
