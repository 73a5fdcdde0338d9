#pragma once
// The thumbnail strip's caption window: its text in light blue beside a
// camera picture, shaped so that only the text and the picture show. GUI
// thread only.
#include <QLabel>

class CTransparentLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CTransparentLabel(QWidget *pParent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The text and the picture, as the window shows them and as its shape.
    void DrawContent(QPainter *pPainter);
};
