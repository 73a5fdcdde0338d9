/*
 * Judges the text as a whole on each edit and answers Acceptable or Invalid, not Intermediate, so
 * a line edit refuses the change that breaks the rule.
 */
#include "widgetry/RegExpValidator.h"

#include "widgetry/RegExpKinds.h"

namespace Widgetry {

namespace {
const int kPasswordLength = 16;
} // namespace

CRegExpValidator::CRegExpValidator(int nKind, QObject *pParent) : QValidator(pParent), m_nKind(nKind) {}

QValidator::State CRegExpValidator::validate(QString &input, int &) const
{
    return IsAcceptable(m_nKind, input) ? Acceptable : Invalid;
}

bool CRegExpValidator::IsAcceptable(int nKind, const QString &text)
{
    if (nKind != kPassword) {
        QRegularExpression rule;
        // With no rule for the kind, the left side decides and the unset expression is not
        // matched.
        return !RegExpForKind(nKind, rule) || rule.match(text).hasMatch();
    }
    if (text.size() > kPasswordLength)
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace Widgetry
