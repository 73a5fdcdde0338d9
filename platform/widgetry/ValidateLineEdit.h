#pragma once
// The toolkit's line edit for fields that carry a validator: typing and
// pasting that the validator refuses never reach the text, and
// hasAcceptableInput tells whether the whole text passes (text set from code
// is taken as it is).
#include <QLineEdit>

namespace Widgetry {

class CValidateLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CValidateLineEdit(QWidget *pParent = nullptr);
    ~CValidateLineEdit() override;
};

} // namespace Widgetry
