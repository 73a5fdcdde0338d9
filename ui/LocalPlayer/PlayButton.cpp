/*
 * Turns the ranks chosen in a speed popup into button text and step counts. The popup reports a
 * rank with its distance from the previous one; the button writes the rank as its text and passes
 * on only the steps. Mouse and keys both end in TogglePopup, which works out the popup's place
 * anew at each opening.
 */
#include "PlayButton.h"

#include <QMouseEvent>

#include "SliderFrame.h"
#include "widgetry/KeyRules.h"
#include "widgetry/WindowUtil.h"

CPlayButton::CPlayButton(QWidget *pParent) : QToolButton(pParent)
{
    m_pSliderFrame = new CSliderFrame(parentWidget());
    connect(m_pSliderFrame, &CSliderFrame::SignalSlow, this, &CPlayButton::OnSlow);
    connect(m_pSliderFrame, &CSliderFrame::SignalFast, this, &CPlayButton::OnFast);
    connect(m_pSliderFrame, &CSliderFrame::SignalNormal, this, &CPlayButton::OnNormal);
    Widgetry::ClickByKeys(this, [this] {
        // The popup's keys go to its slider.
        m_pSliderFrame->GetSlider()->setFocus(Qt::PopupFocusReason);
        TogglePopup();
    });
}

QString CPlayButton::SpeedText(int nRank)
{
    static const char *const kTexts[] = {"1/8x", "1/4x", "1/2x", "1x", "2x", "4x", "8x"};
    return nRank >= 0 && nRank < 7 ? QString::fromLatin1(kTexts[nRank]) : QString();
}

void CPlayButton::HidePopup()
{
    m_pSliderFrame->hide();
}

void CPlayButton::ResetPopup()
{
    m_pSliderFrame->Reset();
}

void CPlayButton::OnSlow(int nRank, int nSteps)
{
    setText(SpeedText(nRank));
    emit SignalSlow(nSteps);
}

void CPlayButton::OnFast(int nRank, int nSteps)
{
    setText(SpeedText(nRank));
    emit SignalFast(nSteps);
}

void CPlayButton::OnNormal()
{
    // Changes the text only; no steps are emitted.
    setText(QStringLiteral("1x"));
}

void CPlayButton::mousePressEvent(QMouseEvent *pEvent)
{
    QToolButton::mousePressEvent(pEvent);
    TogglePopup();
}

void CPlayButton::TogglePopup()
{
    if (m_pSliderFrame->isVisible()) {
        m_pSliderFrame->hide();
        return;
    }
    // Centred on the button, with the popup's height above its top: a button 60 wide and a popup
    // 160 wide give x = -50.
    const QPoint local(rect().left() + (width() - m_pSliderFrame->width()) / 2,
                       rect().top() - m_pSliderFrame->height());
    QRect wanted(mapToGlobal(local), m_pSliderFrame->size());
    const QRect available = Widgetry::GetAvailableGeometry(wanted, this);
    // Only the position is taken over; the popup keeps its own size.
    if (available.topLeft() != wanted.topLeft())
        wanted.moveTopLeft(available.topLeft());
    m_pSliderFrame->move(wanted.topLeft());
    m_pSliderFrame->show();
}
