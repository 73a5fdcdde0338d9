#pragma once
// The toolkit's menu class that the window's menus derive from and create,
// and the modal runs and file choices of the menus, which tests answer.
#include <functional>

#include "widgetry/Menu.h"

class QDialog;
class QWidget;

namespace Talvix {

using CMenuBase = Widgetry::CMenu;

// Runs the dialog modally (exec); a test's runner instead gets it shown.
int RunModal(QDialog &dialog);
using ModalRunner = std::function<int(QDialog *pDialog)>;
// An empty runner returns to exec.
void SetModalRunnerForTest(const ModalRunner &runner);

// The file dialog to open (bSave false) or save a file; a test's hook
// answers instead (gets the caption).
QString ChooseMenuFile(QWidget *pParent, bool bSave, const QString &strCaption, const QString &strFolder,
                       const QString &strFilter);
using MenuFileHook = std::function<QString(bool bSave, const QString &strCaption)>;
void SetMenuFileHookForTest(const MenuFileHook &hook);

} // namespace Talvix
