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

    CRegExpValidator(int nKind, QObject *pParent = nullptr);

    int GetKind() const { return m_nKind; }
    // A kind the toolkit does not know refuses nothing.
    State validate(QString &input, int &pos) const override;

    // Whether text passes the rule of that kind as a whole.
    static bool IsAcceptable(int nKind, const QString &text);

private:
    int m_nKind;
};

} // namespace Widgetry
