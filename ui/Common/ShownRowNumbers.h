#pragma once
// A proxy model whose rows are numbered 1, 2, ... as they show. Qt's proxies
// give a row the number it has in the model behind them, so that a table
// filtered to one device would read "16" beside its first row.
#include <QVariant>

namespace Talvix {

template <class Proxy>
class CShownRowNumbers : public Proxy
{
public:
    using Proxy::Proxy;

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation == Qt::Vertical && role == Qt::DisplayRole)
            return section + 1;
        return Proxy::headerData(section, orientation, role);
    }
};

} // namespace Talvix
