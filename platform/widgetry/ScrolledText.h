#pragma once
// A text of any length in a window, word-wrapped: shown whole where the
// window has room for it, else scrolled inside its place, so that what
// stands beside it (a dialog's buttons) stays in sight. Every dialog that
// shows a text of variable length holds it in one of these: the message
// boxes and questions, and the tools' line of the devices they leave out.
// It takes the keyboard focus only while it scrolls, to be scrolled by the
// keys: a text shown whole is no stop of Tab.
#include <QScrollArea>
#include <QString>

class QLabel;

namespace Widgetry {

class CScrolledText : public QScrollArea
{
    // Its class name is the style sheets' to select.
    Q_OBJECT

public:
    explicit CScrolledText(const QString &strText = QString(), QWidget *pParent = nullptr);

    void SetText(const QString &strText);
    QString GetText() const;
    // The label that shows the text.
    QLabel *GetLabel() const { return m_pLabel; }
    // At most that many lines in sight at once, however much room there is
    // (0: as many as the text has): for a text beside what matters more,
    // such as a list, which keeps the room.
    void SetMostLines(int nLines);

    // The whole text (up to the most lines set): as wide as a word-wrapped
    // label takes for it, as high as it is at that width, or, once laid
    // out, at the width it was given.
    QSize sizeHint() const override;
    // A few lines of it (all of it when it has no more): the rest scrolls.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *pEvent) override;
    // A window whose size follows what it holds (a message box) takes, as
    // it first shows, the height the whole text needs, up to the available
    // area of its screen: Qt's own first size of a window stops at two
    // thirds of the screen. A window of fixed size keeps it.
    void showEvent(QShowEvent *pEvent) override;

private:
    // The focus as whether it scrolls now decides.
    void FollowScrolling();
    // The width the text wraps at: the one it was given, else its own.
    int TextWidth() const;
    // The height of that many lines of the text.
    int LinesHeight(int nLines) const;

    QLabel *m_pLabel;
    int m_nGivenWidth = 0;
    int m_nMostLines = 0;
    bool m_bWindowSized = false;
};

} // namespace Widgetry
