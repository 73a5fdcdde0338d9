#pragma once
// The host of the plug-ins. Init reads "Plugin.xml" of the program folder,
// loads, initialises and starts the manager plug-ins, has the group manager
// load the stored groups and binds them to the devices the device manager
// has, and then loads the application plug-ins. Uninit stops and releases
// the application plug-ins, then the manager plug-ins. Init and Uninit run
// on the GUI thread; the getters may be called from any thread.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BaseManager.h"
#include "PluginInterface.h"
#include "PluginListInfo.h"

namespace talvix {

class CSystemManagerDelegate;
class CLocalDataManagerDelegate;
class CGroupManagerDeletage;
class CViewManagerDelegate;

class CPluginManager final : public CBaseManager
{
public:
    typedef std::function<void(int, int)> ProgressCallback;
    typedef std::map<std::string, IAbstractDBOperation *> DBOperationMap;

    CPluginManager();
    // Frees the manager's own members only; plug-ins are neither stopped
    // nor released here.
    ~CPluginManager();

    // Called with the progress range (from, to) in percent after each plug-in.
    void SetProgressCallback(const ProgressCallback &callback);

    void GetAppPlugins(std::vector<IClientAppPluginAPI *> &plugins,
                       std::vector<PluginAppParam> &params);
    void GetManagerPlugins(std::vector<IClientManagerPluginAPI *> &plugins);
    IAbstractDeviceManager *GetDeviceManager();
    IAbstractUpgradeServerManager *GetUpgradeServerManager();
    IGroupManager *GetGroupManager();

    void GetDBOperationMap(DBOperationMap &operations);
    IAbstractDBOperation *GetDBOperation(const std::string &name);
    void GetDBOperationNames(std::vector<std::string> &names);

    IClientAppPluginAPI *FindAppPlugin(const std::string &name);
    IClientManagerPluginAPI *FindManagerPlugin(const std::string &name);

    // A manager plug-in (its file name as "Plugin.xml" lists it) that the
    // last Init could not load or start, and why when the plug-in named a
    // place of the program folder it refuses (else empty: the log says why).
    struct FailedManagerPlugin
    {
        std::string file;
        std::string refusal;
    };
    // In list order: without them their devices are missing, which the user
    // must be told.
    std::vector<FailedManagerPlugin> GetFailedManagerPlugins();

protected:
    void InitPrivate() override;
    void UninitPrivate() override;

private:
    void LoadManagerPlugins(const std::vector<std::string> &files);
    void LoadAppPlugins(const std::vector<std::string> &files,
                        const std::vector<PluginAppParam> &params);
    void UnloadAppPlugins();
    void UnloadManagerPlugins();

    // False when the plug-in could not be loaded or started; refusal gets
    // what it noted of a place it refused.
    bool LoadManagerPlugin(const std::string &file, std::string &refusal);
    bool LoadAppPlugin(const std::string &file, const PluginAppParam &param);
    void TakeManager(IBaseAbstractDeviceManager *manager);
    void AddDBOperation(IAbstractDBOperation *operation);
    void BindStoredGroups(IAbstractDeviceManager *manager);
    // Devices the device manager keeps without a group get theirs, bound.
    void MakeMissingGroups(IAbstractDeviceManager *manager);
    // Enabled channels of the bound groups' devices that no camera carries.
    void MakeMissingCameras(IAbstractDeviceManager *manager);
    void ReportProgress();

    std::mutex m_mutex; // guards the members below; never held while calling out
    std::vector<IClientAppPluginAPI *> m_vecAppPlugins;
    std::vector<PluginAppParam> m_vecAppParams;
    std::vector<IClientManagerPluginAPI *> m_vecManagerPlugins;
    std::vector<FailedManagerPlugin> m_vecFailedManagerPlugins;
    CSystemManagerDelegate *m_pSystemManager = nullptr;
    CLocalDataManagerDelegate *m_pLocalDataManager = nullptr;
    CGroupManagerDeletage *m_pGroupManager = nullptr;
    CViewManagerDelegate *m_pViewManager = nullptr;
    IAbstractDeviceManager *m_pDeviceManager = nullptr;
    IAbstractUpgradeServerManager *m_pUpgradeServerManager = nullptr;
    DBOperationMap m_mapDBOperation;
    ProgressCallback m_progressCallback;
    int m_nTotal = 0;
    int m_nReportCount = 0;
};

} // namespace talvix
