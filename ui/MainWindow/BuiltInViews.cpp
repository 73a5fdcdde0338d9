/*
 * Supplies the module entries for the system options and for the function editing dialog. Each
 * constructor hands its name, texts and picture paths to CBuiltInEntry, which answers the query
 * calls from them, so only the actions are written out here. Both Exec methods build their dialog
 * on the stack and pass it to RunModal.
 */
#include "BuiltInViews.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include "ManagerSeam.h"
#include "MenuSeam.h"
#include "SyncTimeSeam.h"
#include "SystemConfig.h"
#include "SystemOptionWidget.h"

namespace Talvix {

// QT_TRANSLATE_NOOP only marks the texts; CBuiltInEntry translates them at each call, so an entry
// made before the translators are installed still answers in the chosen language.
CSystemOptionInterface::CSystemOptionInterface()
    : CBuiltInEntry({"CSystemOptionInterface", "SystemOption", QT_TRANSLATE_NOOP("CSystemOptionInterface", "System Option"),
                     QT_TRANSLATE_NOOP("CSystemOptionInterface", "Configure the general parameters."),
                     ":/Talvix/ControlPanel/Images/ControlPanel/SystemOption.png",
                     ":/Talvix/Navigate/Images/Public/Component/Navigate/SystemOption.png",
                     ":/Talvix/Menu/Images/System/Menu/SystemOption.png"})
{
}

void CSystemOptionInterface::RunStartupAction()
{
    // The cast gives null when there is no configuration or it is of another type; the time check
    // is then not started.
    auto *settings = dynamic_cast<talvix::CSystemConfig *>(talvix::ManagerSeam::GetSystemConfig());
    if (settings != nullptr && settings->IsEnableAutoSyncTime())
        SyncTimeSeam::StartCheck();
}

void CSystemOptionInterface::Exec(QWidget *pParent)
{
    // The options window is a plain widget: a dialog carries it for the
    // modal run.
    QDialog dialog(pParent);
    dialog.setObjectName(QStringLiteral("SystemOptionDialog"));
    dialog.setWindowTitle(GetTitle());
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog is its parent and deletes it when the stack object goes.
    layout->addWidget(new CSystemOptionWidget(&dialog, Qt::WindowFlags()));
    RunModal(dialog);
}

CEditFunctionWidget::CEditFunctionWidget(QWidget *pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("CEditFunctionWidget"));
    setWindowTitle(tr("Edit Function"));
}

CEditFunctionInterface::CEditFunctionInterface()
    : CBuiltInEntry({"CEditFunctionInterface", "EditFunction", QT_TRANSLATE_NOOP("CEditFunctionInterface", "EditFunction"),
                     QT_TRANSLATE_NOOP("CEditFunctionInterface", "ADD/Delete common functions."),
                     ":/Talvix/ControlPanel/Images/ControlPanel/Disk.png",
                     ":/Talvix/Navigate/Images/Public/Component/Navigate/disk.png",
                     ":/Talvix/Menu/Images/System/Menu/disk.png"})
{
}

void CEditFunctionInterface::Exec(QWidget *pParent)
{
    CEditFunctionWidget dialog(pParent);
    RunModal(dialog);
}

} // namespace Talvix
