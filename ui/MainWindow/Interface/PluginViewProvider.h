#pragma once
// The view provider of an application plug-in, answered by
// IClientAppPluginAPI::GetViewProvider. The plug-in owns the provider and
// every view it hands out; the shell never deletes either. Slot-ordered.
#include <string>

#include <QPixmap>
#include <QString>

#include "AbstractWidget.h"

namespace talvix {

class IPluginViewProvider
{
public:
    virtual ~IPluginViewProvider() = default;                           // [0]
    // [1] the plug-in's main view, or null.
    virtual IAbstractWidget *GetMainView() = 0;
    // [2] the view of that name; an empty name asks for a further view (for
    // another screen), whose name the shell reads with GetName. Null when
    // the plug-in has none to give.
    virtual IAbstractWidget *CreateView(const std::string &strName) = 0;
    // [3] the text of a menu entry that opens the plug-in on another screen;
    // empty: no such entry.
    virtual QString GetScreenMenuText() = 0;
    virtual QPixmap GetScreenMenuIcon() = 0;                            // [4]
    // [5] the saved auxiliary windows have been restored at start.
    virtual void OnWindowsRestored() = 0;
    // [6] store the plug-in's current state (periodically and at quit).
    virtual void SaveState() = 0;
};

} // namespace talvix
