#include "CheckboxDelegate.h"

#include <QCheckBox>

namespace DeviceWizzard {

QWidget *CCheckboxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QCheckBox(parent);
    editor->setMinimumWidth(0);
    return editor;
}

void CCheckboxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QCheckBox *>(editor))
        box->setText(index.data(Qt::EditRole).toString());
}

void CCheckboxDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const {}

void CCheckboxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

} // namespace DeviceWizzard
