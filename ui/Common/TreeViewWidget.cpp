/*
 * Wraps the group tree in a panel: it passes the caller's model, current index and expansion on to
 * the view, and turns the view's double clicks and selection changes into the panel's own signals.
 * A model has to be set before there is a selection to read or follow. An index with a valid
 * parent counts as a camera and one without as a group, which decides both the double-click signal
 * and the menu shown. The two menus are built at the first right click and kept.
 */
#include "TreeViewWidget.h"

#include <QAction>
#include <QCursor>
#include <QIcon>

#include "widgetry/Menu.h"

namespace {
const char kModifyIcon[] = ":/images/button/Modify.png";
const char kRemoveIcon[] = ":/images/button/Remove.png";
const char kCheckedIcon[] = ":/images/public/CheckBox/checkbox.png";
const char kUncheckedIcon[] = ":/images/public/CheckBox/uncheckbox.png";
} // namespace

CTreeViewWidget::CTreeViewWidget(QWidget *pParent) : QWidget(pParent)
{
    ui.setupUi(this);
    // The panel's border picture comes from its style sheet.
    setAttribute(Qt::WA_StyledBackground);
    ui.m_pGroupView->setHeaderHidden(true);
    connect(ui.m_pGroupView, &ViewBroker::CExpandTreeView::SignalDoubleClicked, this,
            &CTreeViewWidget::GroupDoubleClicked);
    ui.m_pLocationViewWidget->SetView(ui.m_pGroupView);
}

CTreeViewWidget::~CTreeViewWidget() = default;

void CTreeViewWidget::SetModel(QAbstractItemModel *pModel)
{
    // The old selection model is let go before the null check, so a null model also ends the
    // reports. It also keeps the connection single when the same model is set twice.
    if (QItemSelectionModel *pSelection = ui.m_pGroupView->selectionModel())
        disconnect(pSelection, &QItemSelectionModel::selectionChanged, this,
                   &CTreeViewWidget::OnSlotSelectionChanged);
    m_pModel = pModel;
    if (pModel == nullptr)
        return;
    // Taken before setModel, since the view forgets its old selection model there without deleting
    // it.
    QItemSelectionModel *pOldSelection = ui.m_pGroupView->selectionModel();
    ui.m_pGroupView->setModel(pModel);
    // The view makes a new selection model for each model and keeps the old.
    if (pOldSelection != nullptr && pOldSelection != ui.m_pGroupView->selectionModel())
        pOldSelection->deleteLater();
    // Connected anew at each call, because a new model brings a new selection model.
    connect(ui.m_pGroupView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CTreeViewWidget::OnSlotSelectionChanged);
    // Comes after the connection, so a selection made here is signalled too. An empty model gives
    // an invalid index, which leaves no row current.
    ui.m_pGroupView->setCurrentIndex(pModel->index(0, 0));
}

QAbstractItemModel *CTreeViewWidget::GetModel() const
{
    return m_pModel;
}

void CTreeViewWidget::SetLabelName(const QString &strName)
{
    ui.m_pLabelName->setText(strName);
}

void CTreeViewWidget::SetLabelVisible(bool bVisible)
{
    ui.m_pLabelName->setVisible(bVisible);
}

void CTreeViewWidget::SetExpanded(const QModelIndex &index, bool bExpanded)
{
    ui.m_pGroupView->setExpanded(index, bExpanded);
}

QModelIndex CTreeViewWidget::GetCurrentIndex() const
{
    return ui.m_pGroupView->currentIndex();
}

// The view has no selection model until it has a model, hence the null check here and in
// SelectedRowCount.
QModelIndexList CTreeViewWidget::GetSelectedIndexes() const
{
    const QItemSelectionModel *pSelection = ui.m_pGroupView->selectionModel();
    return pSelection != nullptr ? pSelection->selectedIndexes() : QModelIndexList();
}

void CTreeViewWidget::SetCurrentIndex(const QModelIndex &index)
{
    ui.m_pGroupView->setCurrentIndex(index);
}

void CTreeViewWidget::SetCurrentIndexIfValid(const QModelIndex &index)
{
    if (index.isValid())
        SetCurrentIndex(index);
}

// An empty icon path gives an action with text alone, as AddEditActions asks for with its third
// entry.
QAction *CTreeViewWidget::AddAction(Widgetry::CMenu *pMenu, const QString &strText, const QString &strIcon)
{
    QAction *pAction = strIcon.isEmpty() ? pMenu->addAction(strText) : pMenu->addAction(QIcon(strIcon), strText);
    pAction->setEnabled(true);
    return pAction;
}

// Hands the three actions back through the reference parameters, so that the camera menu and the
// group menu each keep their own set and can enable them apart.
void CTreeViewWidget::AddEditActions(Widgetry::CMenu *pMenu, QAction *&pModify, QAction *&pDelete,
                                     QAction *&pUpdateName)
{
    pModify = AddAction(pMenu, tr("Modify"), kModifyIcon);
    pDelete = AddAction(pMenu, tr("Delete"), kRemoveIcon);
    pUpdateName = AddAction(pMenu, tr("Update Camera Name"), QString());
    connect(pModify, &QAction::triggered, this, &CTreeViewWidget::OnModifyGroupBtnClicked);
    connect(pDelete, &QAction::triggered, this, &CTreeViewWidget::OnDelSelectedRows);
    connect(pUpdateName, &QAction::triggered, this, &CTreeViewWidget::OnMenuTriggered);
}

// Each menu is tested by its own pointer, so a repeated call adds no second set of actions or
// connections.
void CTreeViewWidget::InitMenu()
{
    if (m_pCameraMenu == nullptr) {
        m_pCameraMenu = new Widgetry::CMenu(this);
        AddEditActions(m_pCameraMenu, m_pCameraModifyAction, m_pCameraDeleteAction, m_pCameraUpdateNameAction);
    }
    if (m_pGroupMenu == nullptr) {
        m_pGroupMenu = new Widgetry::CMenu(this);
        m_pExpandAction = AddAction(m_pGroupMenu, tr("All Expand"), kUncheckedIcon);
        m_pShrinkAction = AddAction(m_pGroupMenu, tr("All Shrink"), kUncheckedIcon);
        connect(m_pExpandAction, &QAction::triggered, this, &CTreeViewWidget::OnMenuTriggered);
        connect(m_pShrinkAction, &QAction::triggered, this, &CTreeViewWidget::OnMenuTriggered);
        m_pGroupMenu->addSeparator();
        AddEditActions(m_pGroupMenu, m_pGroupModifyAction, m_pGroupDeleteAction, m_pGroupUpdateNameAction);
    }
}

// Counts rows, not cells: a row selected across several columns counts once, while selectedIndexes
// would list each of its columns.
int CTreeViewWidget::SelectedRowCount() const
{
    const QItemSelectionModel *pSelection = ui.m_pGroupView->selectionModel();
    return pSelection != nullptr ? pSelection->selectedRows().size() : 0;
}

void CTreeViewWidget::GroupDoubleClicked(QModelIndex index)
{
    // A double click on a group, whose parent is invalid, gives no signal, nor does one made while
    // several rows are selected.
    if (SelectedRowCount() == 1 && index.parent().isValid())
        emit SignalItemDoubleClicked(index);
}

void CTreeViewWidget::OnDrop(int, int) {}

void CTreeViewWidget::OnSlotSelectionChanged(QItemSelection, QItemSelection)
{
    emit SignalCurrentIndexChanged(ui.m_pGroupView->currentIndex());
}

void CTreeViewWidget::ItemRightClicked(QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The action pointers used below are null until the menus have been built.
    InitMenu();
    // Modify works on one row, so it is greyed when several are selected; with three rows chosen,
    // Delete stays enabled and Modify does not.
    const bool bOneRow = SelectedRowCount() == 1;
    if (index.parent().isValid()) {
        m_pCameraModifyAction->setEnabled(bOneRow);
        m_pCameraDeleteAction->setEnabled(true);
        m_pCameraUpdateNameAction->setEnabled(true);
        // exec blocks until the menu closes, so the enabled states have to be set before it.
        m_pCameraMenu->exec(QCursor::pos());
        return;
    }
    m_pExpandAction->setIcon(QIcon(kCheckedIcon));
    m_pShrinkAction->setIcon(QIcon(kUncheckedIcon));
    m_pGroupModifyAction->setEnabled(bOneRow);
    m_pGroupDeleteAction->setEnabled(true);
    m_pGroupUpdateNameAction->setEnabled(true);
    m_pGroupMenu->exec(QCursor::pos());
}

void CTreeViewWidget::OnMenuTriggered() {}

void CTreeViewWidget::OnModifyGroupBtnClicked() {}

void CTreeViewWidget::OnDelSelectedRows() {}
