#pragma once
// The client's general settings: the current values and the copy last loaded
// or written. Setters change the current values only; Save writes the row and
// tells the observers what changed. Getters and setters may be called from
// any thread (plug-ins read the settings on threads of their own); Load, Save
// and RestoreDefault run on the GUI thread.
#include <atomic>
#include <mutex>
#include <string>

#include "ObserverList.h"
#include "SettingsInterface.h"
#include "SystemConfigParam.h"
#include "zezoz/RunnableMethod.h"

namespace talvix {

class CSystemConfig : public ISystemConfig
{
public:
    CSystemConfig();
    ~CSystemConfig() override;
    CSystemConfig(const CSystemConfig &) = delete;
    CSystemConfig &operator=(const CSystemConfig &) = delete;

    // ISystemConfig
    void SetAutoLoginToDB(bool enable) override;
    bool GetAutoLoginFromDB() override;
    bool CheckReservedOption(int value) override;
    int GetDisplayScale() override;
    int GetReservedValueA() override;
    int GetNetworkPerformance() override;
    int GetPlayPerformance() override;
    bool IsEnableToolBar() override;
    bool IsEnableAutoLogin() override;
    bool IsEnableResumePreview() override;
    bool IsEnableAutoChangeStreamType() override;
    bool IsEnableAutoSyncTime() override;
    std::string GetSyncTime() override;
    int GetSnapshotPicType() override;
    bool IsEnableHighlightShow() override;
    bool IsReservedOptionA() override;
    bool IsEnableRuleShow() override;
    bool IsEnableDisconnectMultiStreams() override;
    bool IsEnablePwdSafeTip() override;
    int GetReservedValueB() override;
    bool IsEnableWheelControlZoom() override;
    int GetApplicationMaximizationType() override;
    bool IsReservedOptionB() override;
    bool IsHardDecodeEnabled() override;
    int GetDownloadFileMode() override;
    int GetReservedValueC() override;
    int GetReservedValueD() override;
    unsigned short GetDefaultServicePort() override;
    bool IsEnableDeviceAutoUpgrade() override;
    unsigned short GetUpgradeServerPort() override;
    std::string GetVideoSavedPath() override;
    std::string GetPictureSavedPath() override;
    std::string GetProfileSavedPath() override;
    bool AddObserver(ISystemConfigObserver *observer) override;
    bool RemoveObserver(ISystemConfigObserver *observer) override;
    bool RemoveObserverSync(ISystemConfigObserver *observer) override;

    // [37], after the interface's slots.
    virtual bool IsEnableHardDecode();

    // Setters: the current values only; nothing is written or sent until Save.
    bool SetDisplayScale(int value);
    bool SetNetworkPerformance(int value);
    bool SetPlayPerformance(int value);
    bool SetEnableToolBar(bool value);
    bool SetEnableAutoLogin(bool value);
    bool SetEnableResumePreview(bool value);
    bool SetEnableAutoChangeStreamType(bool value);
    bool SetEnableAutoSyncTime(bool value);
    // False and no change unless the text is exactly 8 characters long.
    bool SetSyncTime(const std::string &value);
    bool SetSnapshotPicType(int value);
    bool SetEnableHighlightShow(bool value);
    bool SetEnableRuleShow(bool value);
    bool SetEnableDisconnectMultiStreams(bool value);
    bool SetEnablePwdSafeTip(bool value);
    bool SetEnableWheelControlZoom(bool value);
    bool SetApplicationMaximizationType(int value);
    bool SetEnableHardDecode(bool value);
    bool SetDownloadFileMode(int value);
    void SetEnableDeviceAutoUpgrade(bool value);
    void SetUpgradeServerPort(unsigned short value);
    // False and no change when the path is longer than 260 characters.
    bool SetVideoSavedPath(const std::string &value);
    bool SetPictureSavedPath(const std::string &value);
    bool SetProfileSavedPath(const std::string &value);

    // Counterparts of the constant slots: they keep nothing.
    void SetReservedOption(int value);
    bool SetReservedValueA(int value);
    bool SetReservedOptionA(bool value);
    bool SetReservedValueB(int value);
    bool SetReservedValueC(int value);
    bool SetReservedValueD(int value);
    static void SetDefaultServicePort(unsigned short port);

    // The whole current record, as one consistent copy.
    SystemConfigParam GetSystemConfigParam();

    // Reads the table into the current record; a table of another shape
    // leaves the current values as they are. Then the saved copy follows. A
    // row keeps every value it holds; what it lacks (an empty save folder,
    // see StoreAutoLoginForFirstStart, or a column without a value) takes
    // its default (the folders this user's) and the row is written back.
    void Load();
    // Turns automatic login on for a program folder set up by someone else
    // (the password tool): a row already there changes only that flag; into
    // an empty table goes a row of the defaults without save folders, which
    // the program's first load fills from its own user's home.
    static bool StoreAutoLoginForFirstStart();
    void Unload();
    // Writes the current record when it differs from the saved copy and,
    // once written, tells the observers. A failed write keeps the old row,
    // and the current values go back to it: the program goes on with what
    // the next start reads.
    void Save();
    // Save with its answer: true when the current values are on disk (also
    // when nothing needed writing), false when the write failed.
    bool TrySave();
    // Back to the defaults, written even when nothing changed. A failed
    // write keeps the old row and the values as stored.
    void RestoreDefault();
    bool TryRestoreDefault();

    void PostNotification(const ISystemConfigObserver::Param &param);
    bool DeleteSystemTable();

    static const int kColumnCount = 23;
    static const size_t kMaxPathLength = 260;
    static const size_t kSyncTimeLength = 8;

private:
    // Answers whether the record set had a row; pbFilledIn tells a row that
    // lacked a value and got its default.
    bool ReadTable(bool *pbFilledIn = nullptr);
    static bool WriteRow(const SystemConfigParam &record);
    // Writes the record. Written, it becomes the saved values (and, when
    // restoring, the current ones too) and the changes are announced; not
    // written, the saved values become current again.
    bool Write(const SystemConfigParam &record, bool bRestore);
    void PostChanges(const SystemConfigParam &before, const SystemConfigParam &after);
    void NotifyObservers(const ISystemConfigObserver::Param &param);

    template <class T> T Get(T SystemConfigParam::*field)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_current.*field;
    }
    template <class T> void Set(T SystemConfigParam::*field, const T &value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_current.*field = value;
    }

    std::mutex m_mutex; // guards both records
    SystemConfigParam m_current;
    SystemConfigParam m_saved;
    Zezoz::CScopedRunnableMethodFactory<CSystemConfig> m_factory;
    CObserverList<ISystemConfigObserver> m_observers;

    static std::atomic<unsigned short> s_defaultServicePort;
};

} // namespace talvix
