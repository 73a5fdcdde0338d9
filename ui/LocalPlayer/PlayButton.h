#pragma once
// The player's speed button: a click opens the speed popup above it (or
// hides it when open); the button shows the chosen speed and tells the
// number of single steps slower or faster. By keys, Space or Return opens
// the popup with the focus on its slider, whose arrows change the speed.
#include <QToolButton>

class CSliderFrame;

class CPlayButton : public QToolButton
{
    Q_OBJECT

public:
    explicit CPlayButton(QWidget *pParent = nullptr);

    void HidePopup();
    void ResetPopup();
    CSliderFrame *GetPopup() const { return m_pSliderFrame; }
    // "1/8x" to "8x" for ranks 0 to 6; empty for any other rank.
    static QString SpeedText(int nRank);

signals:
    void SignalSlow(int nSteps);
    void SignalFast(int nSteps);

public slots:
    void OnSlow(int nRank, int nSteps);
    void OnFast(int nRank, int nSteps);
    void OnNormal();

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;

private:
    // Opens the popup above the button, or hides it when open.
    void TogglePopup();

    CSliderFrame *m_pSliderFrame;
};
