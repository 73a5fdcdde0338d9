#pragma once
// A tile of the wizard: a picture and a text, either of which a left click
// turns into SignalClicked; Tab stops at the tile, and Space or Return
// clicks it. The layout value places the two labels: 0
// picture above text, 1 text left of a 30 x 30 picture, 2 text above
// picture, 3 picture left of text; any other value places neither.
#include <QFrame>
#include <QPixmap>
#include <QString>

class QGridLayout;

namespace DeviceWizzard {

class CLabelWithClickedSignal;

class CPicWithTextWidget : public QFrame
{
    Q_OBJECT

public:
    CPicWithTextWidget(const QPixmap &pixmap, const QString &strText, QWidget *pParent, int PicTextLayout);
    ~CPicWithTextWidget() override;

    // The wizard's tile shadow: blur 7, distance 3, black with alpha 25.
    void SetShadowEffect();
    // The text label's font: that family, default size and weight.
    void SetTextFontFamily(const QString &strFamily);

signals:
    void SignalClicked();

public slots:
    void OnClicked();

private:
    QGridLayout *m_pLayout;
    CLabelWithClickedSignal *m_pTextLabel;
    CLabelWithClickedSignal *m_pPicLabel;
};

} // namespace DeviceWizzard
