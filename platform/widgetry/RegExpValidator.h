#pragma once
// The toolkit's input rules, chosen by kind when the validator is built.
#include <QValidator>

namespace Widgetry {

class CRegExpValidator : public QValidator
{
    Q_OBJECT

public:
    enum EKind {
        // A password: at most 16 characters (UTF-16 units, as a line edit
        // counts them), no control characters.
        kPassword = 16,
        // A name: at most 32 characters, no control characters
        // (RegExpKinds.h).
        kName = 32,
    };
    // Other kinds follow the expressions of RegExpKinds.h (names 32, IPv4
    // characters 39, IPv6 characters 128, addresses 64, codes 12).

    CRegExpValidator(int nKind, QObject *pParent = nullptr);

    int GetKind() const { return m_nKind; }
    // A kind the toolkit has no rule for refuses nothing.
    State validate(QString &input, int &pos) const override;

    // Whether text passes the rule of that kind as a whole.
    static bool IsAcceptable(int nKind, const QString &text);

private:
    int m_nKind;
};

} // namespace Widgetry
