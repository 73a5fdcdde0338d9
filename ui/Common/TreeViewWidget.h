#pragma once
// A titled panel with a location bar over an expandable tree of groups and
// their cameras. The explorer windows give it their model and read back the
// current index to find the chosen camera. The model is not owned. GUI
// thread only.
#include <QItemSelection>
#include <QModelIndex>
#include <QWidget>

#include "ui_TreeViewWidget.h"

class QAction;
class QAbstractItemModel;

namespace Widgetry {
class CMenu;
}

class CTreeViewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CTreeViewWidget(QWidget *pParent = nullptr);
    ~CTreeViewWidget() override;

    // Shows the model, follows its selection and makes its first row
    // current. Null only forgets the model: the tree keeps showing the old
    // one, no longer followed.
    void SetModel(QAbstractItemModel *pModel);
    QAbstractItemModel *GetModel() const;
    void SetLabelName(const QString &strName);
    void SetLabelVisible(bool bVisible);
    void SetExpanded(const QModelIndex &index, bool bExpanded);
    QModelIndex GetCurrentIndex() const;
    // None before a model is set.
    QModelIndexList GetSelectedIndexes() const;
    void SetCurrentIndex(const QModelIndex &index);
    void SetCurrentIndexIfValid(const QModelIndex &index);
    // Builds each context menu not built yet.
    void InitMenu();

signals:
    void SignalCurrentIndexChanged(QModelIndex miIndex);
    void SignalItemDoubleClicked(QModelIndex miIndex);

public slots:
    // Reports a camera double-clicked while it is the one row selected.
    void GroupDoubleClicked(QModelIndex index);
    void OnDrop(int iChild, int iParent);
    void OnSlotSelectionChanged(QItemSelection selected, QItemSelection deselected);
    // Runs the camera or the group menu at the cursor.
    void ItemRightClicked(QModelIndex &index);
    void OnMenuTriggered();
    // The menus' "Modify" and "Delete" land here; the panel leaves both to
    // the window that shows it.
    void OnModifyGroupBtnClicked();
    void OnDelSelectedRows();

private:
    int SelectedRowCount() const;
    QAction *AddAction(Widgetry::CMenu *pMenu, const QString &strText, const QString &strIcon);
    // "Modify", "Delete" and "Update Camera Name", connected.
    void AddEditActions(Widgetry::CMenu *pMenu, QAction *&pModify, QAction *&pDelete, QAction *&pUpdateName);

    Ui::CTreeViewWidgetClass ui;
    QAbstractItemModel *m_pModel = nullptr;
    Widgetry::CMenu *m_pCameraMenu = nullptr;
    QAction *m_pCameraModifyAction = nullptr;
    QAction *m_pCameraDeleteAction = nullptr;
    QAction *m_pCameraUpdateNameAction = nullptr;
    Widgetry::CMenu *m_pGroupMenu = nullptr;
    QAction *m_pExpandAction = nullptr;
    QAction *m_pShrinkAction = nullptr;
    QAction *m_pGroupModifyAction = nullptr;
    QAction *m_pGroupDeleteAction = nullptr;
    QAction *m_pGroupUpdateNameAction = nullptr;
};
