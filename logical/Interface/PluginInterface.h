#pragma once
// Interfaces between the program and its plug-ins. A plug-in's root object
// implements one of the two plug-in interfaces and is reached through
// qt_metacast with the interface id below. The program calls every operation
// through these tables, so the declaration order is binding.
#include <string>
#include <vector>

#include <QtPlugin>

class QString;
class QWidget;

namespace talvix {

class ISystemManager;
class ILocalDataManager;
class IGroupManager;
class IViewManager;
class IBaseAbstractDeviceManager;
class IAbstractDeviceManager;
class IAbstractUpgradeServerManager;
class IPluginViewProvider;

// The databases a plug-in owns: it names them, and imports one from an
// unpacked configuration archive.
class IAbstractDBOperation
{
public:
    virtual ~IAbstractDBOperation() = default;                          // [0]
    virtual bool ImportDB(const QString &file) = 0;                     // [1]
    virtual void GetDBNames(std::vector<std::string> &names) = 0;       // [2]
};

// A plug-in that supplies a manager object (the device manager or the
// upgrade-server manager).
class IClientManagerPluginAPI
{
public:
    virtual ~IClientManagerPluginAPI() = default;                       // [0]
    virtual std::string GetPluginName() = 0;                            // [1]
    virtual void SetSystemManager(ISystemManager *manager) = 0;         // [2]
    virtual void SetLocalDataManager(ILocalDataManager *manager) = 0;   // [3]
    virtual void SetGroupManager(IGroupManager *manager) = 0;           // [4]
    virtual bool Init() = 0;                                            // [5]
    virtual void Uninit() = 0;                                          // [6]
    // [7] null when the plug-in has no manager object.
    virtual IBaseAbstractDeviceManager *GetDeviceManager() = 0;
    // [8] null when the plug-in has no database of its own.
    virtual IAbstractDBOperation *GetDBOperation() = 0;
    virtual void Start() = 0;                                           // [9]
    virtual void Stop() = 0;                                            // [10]
    // [11] null when the plug-in offers nothing more; the device plug-in
    // answers its IDeviceManagementObject.
    virtual void *GetAuxiliaryObject() = 0;
};

// What the device plug-in's GetAuxiliaryObject points at. The first (and
// only) operation gives the plug-in's device management widget, made on the
// GUI thread at the first call and owned by the plug-in; the program never
// deletes it, nor the object.
class IDeviceManagementObject
{
public:
    virtual QWidget *GetDeviceManagementWidget() = 0;                  // [0]

protected:
    ~IDeviceManagementObject() = default;
};

// A plug-in that adds pages and functions to the program.
class IClientAppPluginAPI
{
public:
    virtual ~IClientAppPluginAPI() = default;                           // [0]
    virtual std::string GetPluginName() = 0;                            // [1]
    virtual void SetGroupManager(IGroupManager *manager) = 0;           // [2]
    virtual void SetSystemManager(ISystemManager *manager) = 0;         // [3]
    virtual void SetLocalDataManager(ILocalDataManager *manager) = 0;   // [4]
    virtual void SetViewManager(IViewManager *manager) = 0;             // [5]
    // [6] the pointer may be null: no manager plug-in supplied one.
    virtual void SetDeviceManager(IAbstractDeviceManager *manager) = 0;
    // [7] the pointer may be null: no manager plug-in supplied one.
    virtual void SetUpgradeServerManager(IAbstractUpgradeServerManager *manager) = 0;
    // [8] null when the plug-in has no database of its own.
    virtual IAbstractDBOperation *GetDBOperation() = 0;
    virtual bool Init() = 0;                                            // [9]
    virtual void Uninit() = 0;                                          // [10]
    virtual void Start() = 0;                                           // [11]
    virtual void Stop() = 0;                                            // [12]
    // [13] the object the program builds the plug-in's pages through, or
    // null; the program never deletes it.
    virtual IPluginViewProvider *GetViewProvider() = 0;
};

} // namespace talvix

#define TALVIX_CLIENT_MANAGER_PLUGIN_IID "com.talvix.IClientManagerPluginAPI/1.1.3"
#define TALVIX_CLIENT_APP_PLUGIN_IID "com.talvix.IClientAppPluginAPI/1.1.3"

Q_DECLARE_INTERFACE(talvix::IClientManagerPluginAPI, "com.talvix.IClientManagerPluginAPI/1.1.3")
Q_DECLARE_INTERFACE(talvix::IClientAppPluginAPI, "com.talvix.IClientAppPluginAPI/1.1.3")
