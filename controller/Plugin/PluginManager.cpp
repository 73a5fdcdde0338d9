#include "PluginManager.h"

#include <stdlib.h>

#include <set>

#include <QLibrary>
#include <QPluginLoader>
#include <QString>

#include "Camera.h"
#include "EntityErrors.h"
#include "GroupManager.h"
#include "GroupManagerDelegate.h"
#include "HubTransaction.h"
#include "InterfaceSet.h"
#include "LocalDataManagerDelegate.h"
#include "SystemManagerDelegate.h"
#include "TimePrint.h"
#include "UnsavedCameras.h"
#include "ViewDelegate.h"
#include "viewbroker/PlaceRefusal.h"
#include "zezoz/Error.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {

const char kLogger[] = "talvix.PluginManager";
#define kSource "controller/Plugin/PluginManager"
#define kSignatureLoadManager \
    "void talvix::CPluginManager::LoadManagerPlugins(const std::vector<std::string> &)"
#define kSignatureLoadApp                                                                  \
    "void talvix::CPluginManager::LoadAppPlugins(const std::vector<std::string> &,const " \
    "std::vector<talvix::PluginAppParam> &)"

const char kTimeTag[] = "PluginManager";
const int kTimeThreshold = 5;

// The progress range that the plug-ins share on the splash screen.
const int kProgressBase = 40;
const int kProgressSpan = 50;

CGroupManager *GM() { return Zezoz::CSingleton<CGroupManager>::Instance(); }
CInterfaceSet *Registry() { return Zezoz::CSingleton<CInterfaceSet>::Instance(); }
Zezoz::CLog *Log() { return Zezoz::CSingleton<Zezoz::CLog>::Instance(); }

bool RealPath(const std::string &path, std::string &real)
{
    char *resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return false;
    real = resolved;
    free(resolved);
    return true;
}

// File names come from a file that anyone who can write the program folder
// controls: only names that stay inside the folder may load code. The name
// is checked as written and again after links are followed, against the
// folder's own real path; without a known program folder nothing loads.
// A name that resolves to no file leaves path empty.
bool GetPluginPath(const std::string &fileName, std::string &path)
{
    path.clear();
    if (fileName.empty() || fileName[0] == '/')
        return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = fileName.find('/', start);
        const size_t end = slash == std::string::npos ? fileName.size() : slash;
        if (fileName.compare(start, end - start, "..") == 0)
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // A folder that is not absolute is FileUtil's stand-in for one it could
    // not find, and would make the current folder the program folder.
    const std::string dir = Zezoz::FileUtil::GetCurExeDirUtf8();
    if (dir.empty() || dir[0] != '/')
        return false;
    std::string base;
    if (!RealPath(dir, base))
        return false;
    if (base.back() != '/')
        base += '/';
    std::string real;
    if (!RealPath(dir + fileName, real))
        return true;
    if (real.compare(0, base.size(), base) != 0)
        return false;
    path = real;
    return true;
}

// A plug-in that is dropped must really leave the process, so the loader's
// default of keeping libraries mapped is switched off. An empty path (a name
// that resolved to no file) loads nothing: the loader would search its own
// library folders for it.
QObject *LoadInstance(QPluginLoader &loader, const std::string &path)
{
    if (path.empty())
        return nullptr;
    loader.setLoadHints(QLibrary::LoadHints());
    loader.setFileName(QString::fromUtf8(path.c_str()));
    return loader.instance();
}

} // namespace

CPluginManager::CPluginManager() = default;

CPluginManager::~CPluginManager()
{
    delete m_pViewManager;
    delete m_pGroupManager;
    delete m_pLocalDataManager;
    delete m_pSystemManager;
}

void CPluginManager::SetProgressCallback(const ProgressCallback &callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progressCallback = callback;
}

void CPluginManager::GetAppPlugins(std::vector<IClientAppPluginAPI *> &plugins,
                                   std::vector<PluginAppParam> &params)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    plugins = m_vecAppPlugins;
    params = m_vecAppParams;
}

void CPluginManager::GetManagerPlugins(std::vector<IClientManagerPluginAPI *> &plugins)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    plugins = m_vecManagerPlugins;
}

IAbstractDeviceManager *CPluginManager::GetDeviceManager()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pDeviceManager;
}

IAbstractUpgradeServerManager *CPluginManager::GetUpgradeServerManager()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pUpgradeServerManager;
}

IGroupManager *CPluginManager::GetGroupManager()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pGroupManager;
}

void CPluginManager::GetDBOperationMap(DBOperationMap &operations)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    operations = m_mapDBOperation;
}

IAbstractDBOperation *CPluginManager::GetDBOperation(const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapDBOperation.find(name);
    return it == m_mapDBOperation.end() ? nullptr : it->second;
}

void CPluginManager::GetDBOperationNames(std::vector<std::string> &names)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    names.clear();
    for (const auto &entry : m_mapDBOperation)
        names.push_back(entry.first);
}

IClientAppPluginAPI *CPluginManager::FindAppPlugin(const std::string &name)
{
    std::vector<IClientAppPluginAPI *> plugins;
    std::vector<PluginAppParam> params;
    GetAppPlugins(plugins, params);
    for (IClientAppPluginAPI *plugin : plugins)
        if (plugin->GetPluginName() == name)
            return plugin;
    return nullptr;
}

IClientManagerPluginAPI *CPluginManager::FindManagerPlugin(const std::string &name)
{
    std::vector<IClientManagerPluginAPI *> plugins;
    GetManagerPlugins(plugins);
    for (IClientManagerPluginAPI *plugin : plugins)
        if (plugin->GetPluginName() == name)
            return plugin;
    return nullptr;
}

void CPluginManager::InitPrivate()
{
    comm_method::CTimePrint timer("talvix::CPluginManager::InitPrivate", kTimeTag, kTimeThreshold);

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pSystemManager = new CSystemManagerDelegate;
        m_pLocalDataManager = new CLocalDataManagerDelegate;
        m_pGroupManager = new CGroupManagerDeletage;
        m_pViewManager = new CViewManagerDelegate;
    }

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vecFailedManagerPlugins.clear();
    }
    const PluginListInfo list(Zezoz::FileUtil::GetCurExeDirUtf8() + "Plugin.xml");
    std::vector<std::string> appFiles, managerFiles;
    std::vector<PluginAppParam> appParams;
    list.GetPluginListInfo(appFiles, appParams, managerFiles);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nTotal = static_cast<int>(managerFiles.size() + appFiles.size());
    }

    LoadManagerPlugins(managerFiles);
    LoadAppPlugins(appFiles, appParams);
}

std::vector<CPluginManager::FailedManagerPlugin> CPluginManager::GetFailedManagerPlugins()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vecFailedManagerPlugins;
}

void CPluginManager::UninitPrivate()
{
    comm_method::CTimePrint timer("talvix::CPluginManager::UninitPrivate", kTimeTag, kTimeThreshold);

    UnloadAppPlugins();
    UnloadManagerPlugins();

    std::lock_guard<std::mutex> lock(m_mutex);
    delete m_pViewManager;
    m_pViewManager = nullptr;
    delete m_pGroupManager;
    m_pGroupManager = nullptr;
    delete m_pLocalDataManager;
    m_pLocalDataManager = nullptr;
    delete m_pSystemManager;
    m_pSystemManager = nullptr;
    // A later Init starts from an empty list and a fresh progress range.
    m_nTotal = 0;
    m_nReportCount = 0;
}

void CPluginManager::ReportProgress()
{
    ProgressCallback callback;
    int from = 0;
    int to = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int step = m_nTotal > 0 ? kProgressSpan / m_nTotal : 0;
        from = kProgressBase + m_nReportCount * step;
        to = kProgressBase + (m_nReportCount + 1) * step;
        ++m_nReportCount;
        callback = m_progressCallback;
    }
    if (callback)
        callback(from, to);
}

void CPluginManager::LoadManagerPlugins(const std::vector<std::string> &files)
{
    comm_method::CTimePrint timer("talvix::CPluginManager::LoadManagerPlugins", kTimeTag,
                                  kTimeThreshold);
    for (const std::string &file : files) {
        {
            comm_method::CTimePrint pluginTimer("talvix::CPluginManager::LoadManagerPlugins",
                                                kTimeTag, kTimeThreshold);
            std::string refusal;
            if (!LoadManagerPlugin(file, refusal)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_vecFailedManagerPlugins.push_back(FailedManagerPlugin{file, refusal});
            }
        }
        ReportProgress();
    }

    IAbstractDeviceManager *deviceManager = nullptr;
    IAbstractUpgradeServerManager *upgradeServerManager = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        deviceManager = m_pDeviceManager;
        upgradeServerManager = m_pUpgradeServerManager;
    }
    Registry()->SetDeviceManager(deviceManager);
    Registry()->SetUpgradeServerManager(upgradeServerManager);

    GM()->Load();
    BindStoredGroups(deviceManager);
}

bool CPluginManager::LoadManagerPlugin(const std::string &file, std::string &refusal)
{
    std::string path;
    if (!GetPluginPath(file, path)) {
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Refused plugin file name outside the program folder, %s",
                                          file.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignatureLoadManager));
        return false;
    }
    QPluginLoader loader;
    QObject *object = LoadInstance(loader, path);
    if (!object) {
        Log()->Fatal(kLogger, Zezoz::FormatLogText("Failed to load library,  %s", file.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignatureLoadManager));
        return false;
    }
    auto *plugin =
        static_cast<IClientManagerPluginAPI *>(object->qt_metacast(TALVIX_CLIENT_MANAGER_PLUGIN_IID));
    if (!plugin) {
        loader.unload();
        Log()->Fatal(kLogger,
                     Zezoz::FormatLogText("Failed to cast to IClientManagerPluginAPI, %s", file.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignatureLoadManager));
        return false;
    }

    IGroupManager *groupManager = nullptr;
    ISystemManager *systemManager = nullptr;
    ILocalDataManager *localDataManager = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        systemManager = m_pSystemManager;
        localDataManager = m_pLocalDataManager;
        groupManager = m_pGroupManager;
    }
    plugin->SetSystemManager(systemManager);
    plugin->SetLocalDataManager(localDataManager);
    plugin->SetGroupManager(groupManager);
    ViewBroker::TakePluginRefusal(); // nothing another step noted is this plug-in's
    if (!plugin->Init()) {
        refusal = ViewBroker::TakePluginRefusal().toStdString();
        loader.unload();
        Log()->Fatal(kLogger, Zezoz::FormatLogText("Failed to initialize plugin, %s", file.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignatureLoadManager));
        return false;
    }

    // A plug-in without a manager object still runs.
    if (IBaseAbstractDeviceManager *manager = plugin->GetDeviceManager())
        TakeManager(manager);
    AddDBOperation(plugin->GetDBOperation());
    plugin->Start();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecManagerPlugins.push_back(plugin);
    return true;
}

void CPluginManager::TakeManager(IBaseAbstractDeviceManager *manager)
{
    const bool upgradeServer =
        manager->GetManagerType() == IBaseAbstractDeviceManager::UPGRADE_SERVER_MANAGER;
    IAbstractUpgradeServerManager *upgradeServerManager =
        upgradeServer ? dynamic_cast<IAbstractUpgradeServerManager *>(manager) : nullptr;
    IAbstractDeviceManager *deviceManager =
        upgradeServer ? nullptr : dynamic_cast<IAbstractDeviceManager *>(manager);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (upgradeServer)
        m_pUpgradeServerManager = upgradeServerManager;
    else
        m_pDeviceManager = deviceManager;
}

void CPluginManager::AddDBOperation(IAbstractDBOperation *operation)
{
    if (!operation)
        return;
    std::vector<std::string> names;
    operation->GetDBNames(names);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string &name : names)
        m_mapDBOperation.insert(std::make_pair(name, operation)); // the first claim stays
}

void CPluginManager::BindStoredGroups(IAbstractDeviceManager *manager)
{
    // Without a device manager nothing can be found: the stored groups stay
    // as they are rather than being deleted.
    if (!manager)
        return;
    std::vector<GroupRef> groups;
    GM()->GetGroups(groups);
    std::vector<ID> missingGroups;
    for (const GroupRef &group : groups) {
        if (!group)
            continue;
        const StrGUID deviceGUID = group->GetDeviceGUID();
        // A plain group (made without a device, its GUID empty) has no
        // device to find: it stays, and only its cameras are reconciled.
        IAbstractDevice *device = deviceGUID.empty() ? nullptr : manager->FindDevice(deviceGUID);
        if (!device && !deviceGUID.empty()) {
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("Failed to find IAbstractDevice from plugin, "
                                              "IAbstractDevice guid: %s",
                                              deviceGUID.c_str()),
                         ZEZOZ_LOCATION(kSource, kSignatureLoadManager));
            missingGroups.push_back(group->GetID());
            continue;
        }
        // A group that is bound already keeps its device; this handle is not kept.
        if (device && !group->BindDevice(device))
            manager->ReleaseDevice(device);

        std::vector<CameraRef> cameras;
        group->GetCameras(cameras);
        std::vector<ID> missingCameras;
        for (const CameraRef &camera : cameras) {
            if (!camera)
                continue;
            const StrGUID channelGUID = camera->GetChannelGUID();
            IAbstractChannel *channel = manager->FindChannel(channelGUID);
            if (channel && channel->IsEnabled()) {
                // A camera that is bound already keeps its channel.
                if (!camera->BindChannel(channel))
                    manager->ReleaseChannel(channel);
                continue;
            }
            // The device manager keeps count of the channels it hands out.
            if (channel)
                manager->ReleaseChannel(channel);
            const std::string elementName = camera->GetDeviceElementName();
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("Failed to find IAbstractChannel from plugin, "
                                              "IAbstractChannel guid: %s, plugin id: %s",
                                              channelGUID.c_str(), elementName.c_str()),
                         ZEZOZ_LOCATION(kSource, kSignatureLoadManager));
            missingCameras.push_back(camera->GetID());
        }
        // A camera whose row stays is kept in memory, unbound, until the
        // next start removes it.
        bool removed = true;
        for (ID camera : missingCameras)
            removed = group->DeleteCamera(camera) && removed;
        if (removed)
            continue;
        const std::string name = group->GetName();
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Failed to delete the cameras of group [%s] whose channels are gone: "
                                          "they are deleted at the next start.",
                                          name.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignatureLoadManager));
        UnsavedCameras::Tell({name}, UnsavedCameras::What::kGoneChannelCameras);
    }
    for (ID id : missingGroups) {
        const GroupRef group = GM()->FindGroup(id);
        if (!group || GM()->DeleteGroup(id))
            continue;
        const std::string name = group->GetName();
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Failed to delete group [%s], whose device is gone: it is deleted at "
                                          "the next start.",
                                          name.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignatureLoadManager));
        UnsavedCameras::Tell({name}, UnsavedCameras::What::kGoneDeviceGroup);
    }
    MakeMissingGroups(manager);
    MakeMissingCameras(manager);
}

// A device is added in two writes: the device manager's of the device, then
// the group's. Parted (the group refused and the device's removal refused
// too, or the program ended between them), the device would be kept, logged
// in and listed with no group, no camera and no way to add it again. Its
// group is made here under the device's name (with a number after it when
// another group has that name), bound to it; its cameras then come as those
// of any channel without one do, from MakeMissingCameras. A group whose
// save is refused is told and made at the next start.
void CPluginManager::MakeMissingGroups(IAbstractDeviceManager *manager)
{
#define kSignatureMissingGroups "void talvix::CPluginManager::MakeMissingGroups(talvix::IAbstractDeviceManager *)"
    std::vector<StrGUID> devices;
    if (!manager->GetDeviceGUIDs(devices))
        return;
    for (const StrGUID &guid : devices) {
        if (guid.empty() || GM()->FindGroupByDeviceGUID(guid))
            continue;
        IAbstractDevice *device = manager->FindDevice(guid);
        if (!device)
            continue;
        const std::string deviceName = device->GetDeviceName();
        GroupRef group;
        std::string name;
        // Each name a group has is tried once at most.
        for (int n = 0; !group && n <= GM()->GetGroupCount(); ++n) {
            name = CGroupManager::MakeSuffixedName(deviceName, n);
            group = GM()->CreateGroup(name, guid, -1);
            const Zezoz::ErrorCode why = Zezoz::Error::GetLastError();
            if (!group && (why.module != Zezoz::Error::kModuleProgram || why.code != EntityError::kGroupNameUsed))
                break;
        }
        if (!group) {
            const Zezoz::ErrorCode error = Zezoz::Error::GetLastError();
            manager->ReleaseDevice(device);
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("The device [%s] (guid %s) has no group, and its group could not be "
                                              "made, error %d/%d: it is made at the next start.",
                                              deviceName.c_str(), guid.c_str(), error.module, error.code),
                         ZEZOZ_LOCATION(kSource, kSignatureMissingGroups));
            UnsavedCameras::Tell({deviceName}, UnsavedCameras::What::kMissingDeviceGroup);
            continue;
        }
        if (!group->BindDevice(device))
            manager->ReleaseDevice(device);
        Log()->Warn(kLogger,
                    Zezoz::FormatLogText("The device [%s] (guid %s) had no group: its group [%s] is made, and its "
                                         "cameras with it.",
                                         deviceName.c_str(), guid.c_str(), name.c_str()),
                    ZEZOZ_LOCATION(kSource, kSignatureMissingGroups));
    }
}

// A camera whose row never reached "Entity" (the device's burst of new
// cameras failed to save, or the device reported a new channel while its
// group was not yet bound) is missing while its channel is in the device
// manager's store: a channel counts as new until a camera of it is saved.
// Cameras are kept for enabled channels only (the others are watched), and
// a camera moved to another group still counts.
void CPluginManager::MakeMissingCameras(IAbstractDeviceManager *manager)
{
    std::vector<GroupRef> groups;
    GM()->GetGroups(groups);
    std::set<StrGUID> carried;
    for (const GroupRef &group : groups) {
        std::vector<CameraRef> cameras;
        if (group)
            group->GetCameras(cameras);
        for (const CameraRef &camera : cameras)
            carried.insert(camera->GetChannelGUID());
    }
    for (const GroupRef &group : groups) {
        // A group whose device was not found has no channels to ask for.
        if (!group || group->GetDeviceGUID().empty())
            continue;
        std::vector<IAbstractChannel *> channels, missing;
        manager->GetChannels(channels, group->GetDeviceGUID());
        for (IAbstractChannel *channel : channels) {
            if (!channel)
                continue;
            if (channel->IsEnabled() && carried.insert(channel->GetChannelGUID()).second)
                missing.push_back(channel);
            else
                manager->ReleaseChannel(channel);
        }
        if (missing.empty())
            continue;
        std::vector<ID> ids;
        const bool saved = group->CreateCameras(ids, missing);
        // A channel that got a camera belongs to it (also one let go again
        // after a failed save, which handed it back).
        for (size_t i = 0; i < missing.size(); ++i)
            if (i >= ids.size() || ids[i] == INVALID_ID)
                manager->ReleaseChannel(missing[i]);
        if (saved)
            continue;
        const std::string name = group->GetName();
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Failed to save the missing cameras of group [%s]: they "
                                          "are made again at the next start.",
                                          name.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignatureLoadManager));
        HubTransaction()->NoteUnsaved(group->GetID());
    }
}

void CPluginManager::LoadAppPlugins(const std::vector<std::string> &files,
                                    const std::vector<PluginAppParam> &params)
{
    comm_method::CTimePrint timer("talvix::CPluginManager::LoadAppPlugins", kTimeTag,
                                  kTimeThreshold);
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string &file = files[i];
        const PluginAppParam param = i < params.size() ? params[i] : PluginAppParam();
        comm_method::CTimePrint pluginTimer("talvix::CPluginManager::LoadAppPlugins", kTimeTag,
                                            kTimeThreshold);
        Log()->Info(kLogger, Zezoz::FormatLogText("Start load plugin [%s].", file.c_str()),
                    ZEZOZ_LOCATION(kSource, kSignatureLoadApp));
        if (LoadAppPlugin(file, param))
            ReportProgress();
        Log()->Info(kLogger, Zezoz::FormatLogText("load plugin [%s] finished.", file.c_str()),
                    ZEZOZ_LOCATION(kSource, kSignatureLoadApp));
    }
}

bool CPluginManager::LoadAppPlugin(const std::string &file, const PluginAppParam &param)
{
    std::string path;
    if (!GetPluginPath(file, path)) {
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Refused plugin file name outside the program folder, %s",
                                          file.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignatureLoadApp));
        return false;
    }
    QPluginLoader loader;
    QObject *object = LoadInstance(loader, path);
    if (!object) {
        Log()->Fatal(kLogger, Zezoz::FormatLogText("Failed to load library,  %s", file.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignatureLoadApp));
        return false;
    }
    auto *plugin =
        static_cast<IClientAppPluginAPI *>(object->qt_metacast(TALVIX_CLIENT_APP_PLUGIN_IID));
    if (!plugin) {
        loader.unload();
        Log()->Fatal(kLogger,
                     Zezoz::FormatLogText("Failed to cast to IClientAppPluginAPI, %s", file.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignatureLoadApp));
        return true;
    }

    ISystemManager *systemManager = nullptr;
    ILocalDataManager *localDataManager = nullptr;
    IGroupManager *groupManager = nullptr;
    IViewManager *viewManager = nullptr;
    IAbstractDeviceManager *deviceManager = nullptr;
    IAbstractUpgradeServerManager *upgradeServerManager = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        systemManager = m_pSystemManager;
        localDataManager = m_pLocalDataManager;
        groupManager = m_pGroupManager;
        viewManager = m_pViewManager;
        deviceManager = m_pDeviceManager;
        upgradeServerManager = m_pUpgradeServerManager;
    }
    plugin->SetSystemManager(systemManager);
    plugin->SetLocalDataManager(localDataManager);
    plugin->SetGroupManager(groupManager);
    plugin->SetDeviceManager(deviceManager);
    plugin->SetViewManager(viewManager);
    plugin->SetUpgradeServerManager(upgradeServerManager);
    if (!plugin->Init()) {
        loader.unload();
        Log()->Fatal(kLogger, Zezoz::FormatLogText("Failed to initialize plugin, %s", file.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignatureLoadApp));
        return true;
    }
    AddDBOperation(plugin->GetDBOperation());
    plugin->Start();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecAppPlugins.push_back(plugin);
    m_vecAppParams.push_back(param);
    return true;
}

void CPluginManager::UnloadAppPlugins()
{
    comm_method::CTimePrint timer("talvix::CPluginManager::UnloadAppPlugins", kTimeTag,
                                  kTimeThreshold);
    std::vector<IClientAppPluginAPI *> plugins;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        plugins = m_vecAppPlugins;
    }
    for (IClientAppPluginAPI *plugin : plugins) {
        plugin->Stop();
        plugin->Uninit();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecAppPlugins.clear();
    m_vecAppParams.clear();
}

void CPluginManager::UnloadManagerPlugins()
{
    comm_method::CTimePrint timer("talvix::CPluginManager::UnloadManagerPlugins", kTimeTag,
                                  kTimeThreshold);
    // Entities let their devices and channels go while the device manager
    // is still running, and nobody reaches the managers once they stop.
    GM()->UnbindDevices();
    Registry()->SetDeviceManager(nullptr);
    Registry()->SetUpgradeServerManager(nullptr);
    std::vector<IClientManagerPluginAPI *> plugins;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pDeviceManager = nullptr;
        m_pUpgradeServerManager = nullptr;
        m_mapDBOperation.clear();
        plugins = m_vecManagerPlugins;
    }
    for (IClientManagerPluginAPI *plugin : plugins) {
        plugin->Stop();
        plugin->Uninit();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecManagerPlugins.clear();
}

} // namespace talvix
