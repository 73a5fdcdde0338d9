/*
 * Sends each modal run or file choice to a static hook when one is set, otherwise to the real
 * dialog.
 */
#include "MenuSeam.h"

#include <QDialog>

#include "FileChooser.h"

namespace Talvix {

namespace {
ModalRunner &Runner()
{
    static ModalRunner runner;
    return runner;
}
MenuFileHook &FileHook()
{
    static MenuFileHook hook;
    return hook;
}
} // namespace

int RunModal(QDialog &dialog)
{
    if (Runner()) {
        // Unlike exec, show returns at once; the runner's return value alone becomes the result,
        // whatever the dialog's own result code is.
        dialog.show();
        return Runner()(&dialog);
    }
    return dialog.exec();
}

void SetModalRunnerForTest(const ModalRunner &runner)
{
    Runner() = runner;
}

QString ChooseMenuFile(QWidget *pParent, bool bSave, const QString &strCaption, const QString &strFolder,
                       const QString &strFilter)
{
    if (FileHook())
        return FileHook()(bSave, strCaption);
    return ChooseFilePath(pParent, bSave ? FileChoice::Save : FileChoice::Open, strCaption, strFolder, strFilter);
}

void SetMenuFileHookForTest(const MenuFileHook &hook)
{
    FileHook() = hook;
}

} // namespace Talvix
