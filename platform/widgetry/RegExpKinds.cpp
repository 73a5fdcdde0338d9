/*
 * Each pattern limits only which characters may occur and how many, starting from none, so an
 * empty or half-typed text passes. The form is not checked: "1..2" passes as IPv4 characters, and
 * the caller must still parse the address.
 */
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
    case kRegExpKindIPv4:
        out = QRegularExpression(QStringLiteral("^[0-9.]{0,15}$"));
        return true;
    case kRegExpKindAddress:
        out = QRegularExpression(QStringLiteral("^[A-Za-z0-9.:_-]{0,64}$"));
        return true;
    case kRegExpKindCode:
        out = QRegularExpression(QStringLiteral("^[A-Za-z0-9]{0,12}$"));
        return true;
    case kRegExpKindIPv6:
        out = QRegularExpression(QStringLiteral("^[0-9A-Fa-f:.]{0,45}$"));
        return true;
    default:
        return false;
    }
}

} // namespace Widgetry
