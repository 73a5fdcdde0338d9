#include "OnlineDeviceSelectWidget.h"

#include <QHeaderView>
#include <QLayout>
#include <QScrollBar>
#include <QStyle>

#include "OnlineDeviceWidget.h"
#include "ShortSerialNo.h"
#include "ui_OnlineDeviceSelectWidget.h"
#include "widgetry/TableView.h"
#include "widgetry/WindowUtil.h"

namespace BrispCommDialog {

COnlineDeviceSelectWidget::COnlineDeviceSelectWidget(QWidget *pParent)
    : QFrame(pParent, Qt::Popup | Qt::FramelessWindowHint), m_pUi(new Ui::UiOnlineDeviceSelectWidget)
{
    m_pUi->setupUi(this);
    m_pOnlineDeviceWidget = new COnlineDeviceWidget(this, 0);
    m_pOnlineDeviceWidget->hide();

    // Set apart from the panel it opens over, which may have its colour.
    setStyleSheet(QStringLiteral("#UiOnlineDeviceSelectWidget { border: 1px solid rgb(118, 118, 118); }"));
    // The title whole, on as many lines as the width needs.
    m_pUi->label->setWordWrap(true);

    Widgetry::CTableView *view = m_pUi->m_pTableViewDevice;
    view->setModel(m_pOnlineDeviceWidget->GetModel());
    view->horizontalHeader()->hide();
    // The one column shown takes the list's width, and the pop-up widens
    // when a label needs more: the type and serial tell the devices apart.
    view->horizontalHeader()->setSectionResizeMode(COnlineDeviceWidget::COL_LABEL, QHeaderView::Stretch);
    view->setTextElideMode(Qt::ElideNone);
    connect(view->model(), &QAbstractItemModel::rowsInserted, this, &COnlineDeviceSelectWidget::FitLabels);
    connect(view->model(), &QAbstractItemModel::dataChanged, this, &COnlineDeviceSelectWidget::FitLabels);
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
    FitLabels();
}

int COnlineDeviceSelectWidget::WidthForLabels() const
{
    const Widgetry::CTableView *view = m_pUi->m_pTableViewDevice;
    const QAbstractItemModel *model = view->model();
    int widest = 0;
    for (int row = 0; model != nullptr && row < model->rowCount(); ++row)
        widest = qMax(widest, view->sizeHintForIndex(model->index(row, COnlineDeviceWidget::COL_LABEL)).width());
    // The grid line takes a pixel of its column.
    if (view->showGrid())
        widest += 1;
    // What the pop-up shows beside the labels' room: its margins and frame,
    // the list's frame, row header and scroll bar (with room for one that
    // a longer list brings).
    const int around = width() - view->viewport()->width();
    const QScrollBar *bar = view->verticalScrollBar();
    const int scrollBar = bar->isVisible() ? 0 : view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    return widest + around + scrollBar;
}

void COnlineDeviceSelectWidget::FitLabels()
{
    // Rows come only while it is shown, laid out.
    if (!isVisible())
        return;
    const int needed = WidthForLabels();
    if (needed <= width())
        return;
    // Wider to the left: the pop-up hangs from the right edge of what
    // opened it. Never wider than the screen.
    QRect place = geometry();
    place.setLeft(place.right() + 1 - needed);
    place = Widgetry::GetAvailableGeometry(place, this);
    setFixedWidth(place.width());
    move(place.topLeft());
    // The list takes its new width now, before the next row is measured.
    layout()->activate();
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
