#pragma once
// Helpers of the discovery dialogs.
#include <QString>

class QWidget;

namespace BrispCommDialog {

// Focuses the field and points at it with the toolkit's tool tip at its
// top-left corner.
void ShowFieldTip(QWidget *pField, const QString &strText);

// The UI data controller's text of a discovery library error (module 14);
// empty while there is no controller.
QString BrispErrorText(unsigned int uCode);

// A notice at the lower right of the screen.
void ShowNotice(const QString &strText, QWidget *pWidget);
// The same notice for a failure, which the log keeps too.
void ShowFailureNotice(const QString &strText, QWidget *pWidget);

} // namespace BrispCommDialog
