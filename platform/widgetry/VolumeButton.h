#pragma once
// The toolkit's sound button: a tool button that shows a volume (0 to
// 65535) and whether the sound is open. A click asks to open or close the
// sound (SignalSoundOpened with the wanted state); the mouse wheel over it
// changes the volume by a twentieth of the range (SignalVolumeValueChanged).
// Whoever owns the sound sets the state shown. GUI thread only.
#include <QToolButton>

namespace Widgetry {

class CVolumeButton : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int kMaxVolume = 65535;
    static constexpr int kWheelStep = kMaxVolume / 20;

    explicit CVolumeButton(QWidget *pParent = nullptr);

    void SetVolumeValue(int nVolume);
    int GetVolumeValue() const { return m_nVolume; }
    void SetSoundOpened(bool bOpened);
    bool IsSoundOpened() const { return m_bSoundOpened; }

signals:
    void SignalVolumeValueChanged(int nVolume);
    void SignalSoundOpened(bool bOpened);

protected:
    void wheelEvent(QWheelEvent *pEvent) override;

private:
    int m_nVolume = 0;
    bool m_bSoundOpened = false;
};

} // namespace Widgetry
