#pragma once
// A combination model that starts with one "Clear" row, for pickers whose
// first choice takes the selection away. Models added after it follow that
// row. GUI thread only.
#include "widgetry/Combination_Model.h"

class CCombinationModelWithClearItem : public Widgetry::CCombination_Model
{
    Q_OBJECT

public:
    // What the "Clear" row answers under kClearRole, whatever the language.
    static constexpr int kClearRole = Qt::UserRole + 1;

    explicit CCombinationModelWithClearItem(QObject *pParent = nullptr);
    ~CCombinationModelWithClearItem() override;
};
