/*
 * Builds a tile from two clickable labels and funnels both labels' clicks, and the tile's own
 * keys, through OnClicked into one signal. The layout value decides the grid cells and also who
 * owns the text label, which the destructor has to sort out.
 */
#include "PicWithTextWidget.h"

#include <QGridLayout>

#include "CustomShadowEffect.h"
#include "LabelWithClickedSignal.h"
#include "widgetry/KeyRules.h"

namespace DeviceWizzard {

CPicWithTextWidget::CPicWithTextWidget(const QPixmap &pixmap, const QString &strText, QWidget *pParent,
                                       int PicTextLayout)
    : QFrame(pParent)
{
    m_pLayout = new QGridLayout(this);
    // Has no parent yet; the grid gives it the tile as parent when it is placed. The picture label
    // belongs to the tile from the start.
    m_pTextLabel = new CLabelWithClickedSignal(strText);
    m_pPicLabel = new CLabelWithClickedSignal(this);
    m_pPicLabel->setPixmap(pixmap);
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    switch (PicTextLayout) {
    case 0:
        m_pPicLabel->setFixedHeight(200);
        m_pLayout->addWidget(m_pPicLabel, 0, 0, centred);
        m_pLayout->addWidget(m_pTextLabel, 1, 0, centred);
        break;
    case 1:
        m_pPicLabel->setFixedSize(30, 30);
        m_pLayout->addWidget(m_pPicLabel, 0, 1, centred);
        m_pLayout->addWidget(m_pTextLabel, 0, 0, centred);
        break;
    case 2:
        m_pLayout->addWidget(m_pPicLabel, 1, 0, centred);
        m_pLayout->addWidget(m_pTextLabel, 0, 0, centred);
        break;
    case 3:
        m_pLayout->addWidget(m_pPicLabel, 0, 0, centred);
        m_pLayout->addWidget(m_pTextLabel, 0, 1, centred);
        break;
    // Neither label is placed here, so the text label stays without a parent until the destructor
    // deletes it.
    default:
        break;
    }
    // The tile is one control, to the keys as to the mouse.
    m_pTextLabel->SetClickedByHolder();
    // Both labels are handed over before the connects below, since connecting to clicked() would
    // otherwise make each label a keyboard control of its own.
    m_pPicLabel->SetClickedByHolder();
    connect(m_pTextLabel, &CLabelWithClickedSignal::clicked, this, &CPicWithTextWidget::OnClicked);
    connect(m_pPicLabel, &CLabelWithClickedSignal::clicked, this, &CPicWithTextWidget::OnClicked);
    Widgetry::ClickByKeys(this, [this] { OnClicked(); });
}

CPicWithTextWidget::~CPicWithTextWidget()
{
    // Placed, the text label is the tile's child; otherwise it is ours alone.
    if (m_pTextLabel->parent() == nullptr)
        delete m_pTextLabel;
}

void CPicWithTextWidget::SetShadowEffect()
{
    auto *effect = new CustomShadowEffect;
    effect->SetBlurRadius(7.0);
    effect->SetDistance(3.0);
    effect->SetColor(QColor(0, 0, 0, 25));
    // The tile takes ownership of the effect and deletes an earlier one, so repeated calls do not
    // pile up.
    setGraphicsEffect(effect);
}

void CPicWithTextWidget::SetTextFontFamily(const QString &strFamily)
{
    m_pTextLabel->setFont(QFont(strFamily));
}

void CPicWithTextWidget::OnClicked()
{
    emit SignalClicked();
}

} // namespace DeviceWizzard
