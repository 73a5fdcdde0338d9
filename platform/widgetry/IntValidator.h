#pragma once
// The toolkit's integer input rule: a QIntValidator. As Qt's, it lets a
// number outside the range stand while it is typed (Intermediate); a
// caller that needs a number in range asks for Acceptable.
#include <QIntValidator>

namespace Widgetry {

class CIntValidator : public QIntValidator
{
    Q_OBJECT

public:
    explicit CIntValidator(QObject *pParent = nullptr) : QIntValidator(pParent) {}
    CIntValidator(int nBottom, int nTop, QObject *pParent = nullptr) : QIntValidator(nBottom, nTop, pParent) {}
};

} // namespace Widgetry
