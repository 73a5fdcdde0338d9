#include "RegExpKinds.h"

namespace Widgetry {

bool RegExpForKind(int nKind, QRegularExpression &out)
{
    switch (nKind) {
    case kRegExpKindName:
        // Counted in characters, so a character outside the basic plane
        // counts once.
        out = QRegularExpression(QStringLiteral("^\\P{Cc}{0,32}$"));
        return true;
    default:
        return false;
    }
}

} // namespace Widgetry
