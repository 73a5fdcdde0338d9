#pragma once
// Module entries: a page or function that the shell can host in its main
// window, open in an auxiliary window or start from a menu. Plug-ins hand
// their views out as module entries through their view provider
// (PluginViewProvider.h); the shell calls every operation through these
// tables, so the declaration order is binding.
#include <QPixmap>
#include <QString>

class QWidget;

namespace talvix {

class IAbstractWidget
{
public:
    // [0] the shell deletes only the entries it made itself.
    virtual ~IAbstractWidget() = default;
    // [1] the entry's key; compared case-sensitively with requested names.
    virtual QString GetName() = 0;
    virtual QString GetTitle() = 0;                                     // [2]
    virtual QString GetDescription() = 0;                               // [3]
    virtual QPixmap GetPanelIcon() = 0;                                 // [4]
    virtual QString GetNavigateText() = 0;                              // [5]
    virtual QPixmap GetNavigateIcon() = 0;                              // [6]
    virtual QString GetMenuText() = 0;                                  // [7]
    virtual QPixmap GetMenuIcon() = 0;                                  // [8]
    // [9] null: the entry has no widget and is not hosted.
    virtual QWidget *GetWidget() = 0;
    // [10] once, right after the entry was first registered by the shell.
    virtual void Init() = 0;
    // [11] the widget is hosted only while this answers true.
    virtual bool IsEnabled() = 0;
    // [12] an auxiliary window that hosted the widget has closed; the widget
    // has no parent now.
    virtual void OnDetached() = 0;
    virtual void RunStartupAction() = 0;                                // [13]
    // [14] asked before a window hosting the entry closes.
    virtual bool IsBusy() = 0;
    // [15] the user agreed to stop the running work before closing.
    virtual void StopWork() = 0;
    // [16] what runs, as a sentence; the shell appends its own question.
    virtual QString GetBusyMessage() = 0;
    // [17] at shut-down, for the two main pages.
    virtual void Uninit() = 0;
};

} // namespace talvix

namespace Talvix {

// A module entry that is a dialog: the shell runs it instead of hosting a
// widget. Recognised by its dynamic type, never by its name.
class CAbstractDialog : public talvix::IAbstractWidget
{
public:
    // [18] opens the dialog modally on the parent and returns when it closes.
    virtual void Exec(QWidget *pParent) = 0;
};

} // namespace Talvix
