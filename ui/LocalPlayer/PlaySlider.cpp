/*
 * Turns the absolute ranks of a seven-tick slider into slower or faster steps.
 */
#include "PlaySlider.h"

CPlaySlider::CPlaySlider(QWidget *pParent) : Widgetry::CRankSlider(pParent)
{
    setFixedSize(155, 30);
    setOrientation(Qt::Horizontal);
    SetTextPosition(0);
    SetTickStrings({QStringLiteral("1/8"), QStringLiteral("1/4"), QStringLiteral("1/2"), QStringLiteral("1"),
                    QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8")});
    connect(this, &Widgetry::CRankSlider::SignalRankChanged, this, &CPlaySlider::OnValueChanged);
    OnSetRankValue(kNormalRank);
}

void CPlaySlider::Reset()
{
    // Set first, so that a rank change signalled by the next call finds no difference and emits no
    // steps.
    m_nCurrentRank = kNormalRank;
    OnSetRankValue(kNormalRank);
}

void CPlaySlider::OnValueChanged(int nRank)
{
    // Rank 3 to 5 emits SignalFast(5, 2); an unchanged rank emits nothing.
    if (nRank < m_nCurrentRank)
        emit SignalSlow(nRank, m_nCurrentRank - nRank);
    else if (nRank > m_nCurrentRank)
        emit SignalFast(nRank, nRank - m_nCurrentRank);
    m_nCurrentRank = nRank;
}
