#pragma once
// The toolkit's item model of items, the base of the models the windows keep
// their own rows in.
#include <QStandardItemModel>

namespace Widgetry {

class CStandardItemModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit CStandardItemModel(QObject *pParent = nullptr);
    CStandardItemModel(int nRows, int nColumns, QObject *pParent = nullptr);
    ~CStandardItemModel() override;
};

} // namespace Widgetry
