#pragma once
// The product's display name, mixed into the windows that show it. An empty
// base: it adds no data and no virtual table to the classes deriving from it.
#include <QString>

namespace Talvix {

class CTALVIXString
{
public:
    // "Wardline Ruda" for the OEM edition (version type 1), else
    // "TalvixRuda". Read anew at each call, so a change shows at once.
    static QString GetProductName();
    // The same text as GetProductName.
    QString GetWindowTitle() const;
};

} // namespace Talvix
