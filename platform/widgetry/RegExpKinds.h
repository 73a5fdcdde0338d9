#pragma once
// The rules of the toolkit's regular-expression validator, by kind (the
// number the validator is built with).
#include <QRegularExpression>

namespace Widgetry {

// Kind 32, names: at most 32 characters, none of them a control character.
constexpr int kRegExpKindName = 32;

// The expression of a kind; false, with out untouched, for a kind that has
// no rule here.
bool RegExpForKind(int nKind, QRegularExpression &out);

} // namespace Widgetry
