#include "OnlineDeviceSelectWidget.h"

#include <QHeaderView>

#include "OnlineDeviceWidget.h"
#include "ShortSerialNo.h"
#include "ui_OnlineDeviceSelectWidget.h"
#include "widgetry/TableView.h"

namespace BrispCommDialog {

COnlineDeviceSelectWidget::COnlineDeviceSelectWidget(QWidget *pParent)
    : QFrame(pParent, Qt::Popup | Qt::FramelessWindowHint), m_pUi(new Ui::UiOnlineDeviceSelectWidget)
{
    m_pUi->setupUi(this);
    m_pOnlineDeviceWidget = new COnlineDeviceWidget(this, 0);
    m_pOnlineDeviceWidget->hide();

    Widgetry::CTableView *view = m_pUi->m_pTableViewDevice;
    view->setModel(m_pOnlineDeviceWidget->GetModel());
    view->horizontalHeader()->hide();
    // A click picks a whole row.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int column = 0; column < COnlineDeviceWidget::COL_COUNT; ++column)
        view->setColumnHidden(column, column != COnlineDeviceWidget::COL_LABEL);
    connect(view->selectionModel(), SIGNAL(selectionChanged(const QItemSelection &, const QItemSelection &)), this,
            SLOT(OnSelectionChanged(const QItemSelection &, const QItemSelection &)));
}

COnlineDeviceSelectWidget::~COnlineDeviceSelectWidget()
{
    m_pOnlineDeviceWidget->StopSearch();
    delete m_pOnlineDeviceWidget;
    delete m_pUi;
}

void COnlineDeviceSelectWidget::showEvent(QShowEvent *pEvent)
{
    QFrame::showEvent(pEvent);
    m_pOnlineDeviceWidget->StartSearch();
}

void COnlineDeviceSelectWidget::hideEvent(QHideEvent *pEvent)
{
    m_pOnlineDeviceWidget->StopSearch();
    QFrame::hideEvent(pEvent);
}

void COnlineDeviceSelectWidget::OnSelectionChanged(const QItemSelection &selected, const QItemSelection &)
{
    const QModelIndexList indexes = selected.indexes();
    // One whole row of the table.
    if (indexes.size() != COnlineDeviceWidget::COL_COUNT)
        return;
    const std::string serial = indexes.at(COnlineDeviceWidget::COL_SERIAL).data().toString().toStdString();
    hide();
    emit SignalSelectOnlieDevice(GetShortSerialNo(serial));
}

} // namespace BrispCommDialog
