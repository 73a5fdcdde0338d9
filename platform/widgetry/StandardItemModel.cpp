/*
 * Passes construction through to QStandardItemModel; the second constructor starts with a grid of
 * the given size.
 */
#include "StandardItemModel.h"

namespace Widgetry {

CStandardItemModel::CStandardItemModel(QObject *pParent) : QStandardItemModel(pParent) {}

CStandardItemModel::CStandardItemModel(int nRows, int nColumns, QObject *pParent)
    : QStandardItemModel(nRows, nColumns, pParent)
{
}

CStandardItemModel::~CStandardItemModel() = default;

} // namespace Widgetry
