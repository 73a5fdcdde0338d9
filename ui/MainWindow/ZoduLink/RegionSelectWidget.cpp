/*
 * Lets the operator choose a cloud region and signals when the choice is confirmed. The form class
 * builds the label, combo and button; the area list member fetches the regions and fills the
 * combo, storing each id as item data. OK and GetSelectedAreaId both read that data from the
 * current item, so the combo is the only place the choice is kept.
 */
#include "RegionSelectWidget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "widgetry/ComboBox.h"
#include "widgetry/PushButton.h"

void UiRegionSelectWidget::setupUi(QFrame *pWidget)
{
    if (pWidget->objectName().isEmpty())
        pWidget->setObjectName(QStringLiteral("UiRegionSelectWidget"));
    pWidget->resize(220, 106);
    verticalLayout = new QVBoxLayout(pWidget);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pLabelInfo = new QLabel(pWidget);
    m_pLabelInfo->setObjectName(QStringLiteral("m_pLabelInfo"));
    m_pLabelInfo->setMinimumWidth(200);
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(false);
    font.setWeight(50);
    m_pLabelInfo->setFont(font);
    m_pLabelInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pLabelInfo->setWordWrap(true);
    verticalLayout->addWidget(m_pLabelInfo);
    m_pComboBoxRegion = new Widgetry::CComboBox(pWidget);
    m_pComboBoxRegion->setObjectName(QStringLiteral("m_pComboBoxRegion"));
    m_pComboBoxRegion->setMinimumHeight(21);
    m_pComboBoxRegion->setMaximumHeight(21);
    verticalLayout->addWidget(m_pComboBoxRegion);
    // Made without a parent; addLayout below hands it to the vertical layout.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // The expanding spacer takes the free width and pushes the OK button to the right.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pBtnOK = new Widgetry::CPushButton(pWidget);
    m_pBtnOK->setObjectName(QStringLiteral("m_pBtnOK"));
    m_pBtnOK->setMinimumSize(80, 26);
    m_pBtnOK->setMaximumSize(80, 26);
    horizontalLayout->addWidget(m_pBtnOK);
    verticalLayout->addLayout(horizontalLayout);
    retranslateUi(pWidget);
}

void UiRegionSelectWidget::retranslateUi(QFrame *pWidget)
{
    pWidget->setWindowTitle(QString());
    m_pLabelInfo->setText(QCoreApplication::translate("UiRegionSelectWidget", "Select the region to login"));
    m_pBtnOK->setText(QCoreApplication::translate("UiRegionSelectWidget", "OK"));
}

namespace Talvix {

CRegionSelectWidget::CRegionSelectWidget(QWidget *pParent)
    : QFrame(pParent, Qt::Popup | Qt::FramelessWindowHint), m_pUi(new UiRegionSelectWidget)
{
    m_pUi->setupUi(this);
    connect(m_pUi->m_pBtnOK, SIGNAL(clicked()), this, SLOT(OnOKBtnClicked()));
}

CRegionSelectWidget::~CRegionSelectWidget() = default;

// A filled list is left alone, so reopening the popup keeps the region chosen before. After a
// failed load the list is still empty and the next opening tries again.
void CRegionSelectWidget::LoadRegions()
{
    if (!m_areaList.areas.empty())
        return;
    m_areaList.Load(m_pUi->m_pComboBoxRegion, this);
}

int CRegionSelectWidget::GetSelectedAreaId()
{
    // An empty combo gives an invalid variant and so -1. Ids are stored unsigned, so an item
    // carrying 4294967295 comes out as -1 as well.
    const QVariant data = m_pUi->m_pComboBoxRegion->currentData();
    return data.isValid() ? static_cast<int>(data.toUInt()) : -1;
}

void CRegionSelectWidget::FetchAreaList()
{
    m_areaList.FetchAreaList();
}

Widgetry::CComboBox *CRegionSelectWidget::RegionCombo() const
{
    return m_pUi->m_pComboBoxRegion;
}

void CRegionSelectWidget::OnOKBtnClicked()
{
    const QVariant data = m_pUi->m_pComboBoxRegion->currentData();
    // Both forms of "no region" are refused here: no data at all, and the unsigned value that
    // GetSelectedAreaId would turn into -1.
    if (data.isValid() && data.toUInt() != 4294967295u)
        emit SignalOK();
    // Reached with or without a valid choice. A slot connected directly to SignalOK has already
    // returned by now, so a login started by it runs before the popup is hidden.
    hide();
}

} // namespace Talvix
