/*
 * Starts a combination model with one read-only "Clear" row; its label is translated, while
 * kClearRole holds fixed text that identifies the row in any language.
 */
#include "CombinationModelWithClearItem.h"

#include <QStandardItem>
#include <QStandardItemModel>

CCombinationModelWithClearItem::CCombinationModelWithClearItem(QObject *pParent) : CCombination_Model(pParent)
{
    auto *pClearModel = new QStandardItemModel(this);
    auto *pItem = new QStandardItem(tr("Clear"));
    pItem->setEditable(false);
    pItem->setData(QStringLiteral("Clear"), kClearRole);
    pClearModel->appendRow(pItem);
    AddModel(pClearModel);
}

CCombinationModelWithClearItem::~CCombinationModelWithClearItem() = default;
