/*
 * Leaves construction, and the validating itself, to QLineEdit.
 */
#include "ValidateLineEdit.h"

namespace Widgetry {

CValidateLineEdit::CValidateLineEdit(QWidget *pParent) : QLineEdit(pParent) {}

CValidateLineEdit::~CValidateLineEdit() = default;

} // namespace Widgetry
