#pragma once
// The system and toolbar settings as the user interface, the plug-ins and the
// outside live-view and playback libraries see them. Outside plug-ins call
// these operations by position, so the slot order is binding. Getters answer
// from memory, never from the database, and may be called from any thread.
#include <string>

namespace talvix {

class ISystemConfigObserver
{
public:
    // type 0 display scale changed, 2 toolbar display flag changed, 4 device
    // auto-upgrade switch or upgrade-server port changed (1 and 3 are never
    // sent).
    struct Param
    {
        explicit Param(int t = -1) : type(t) {}
        Param(const Param &other) = default;
        Param &operator=(const Param &other) = default;

        int type;
    };
    virtual void UpdateSystemConfig(const Param &param) = 0;

protected:
    ~ISystemConfigObserver() = default;
};

class ISystemConfig
{
public:
    virtual ~ISystemConfig() = default;                                   // [0]
    virtual void SetAutoLoginToDB(bool enable) = 0;                       // [1] written at once
    virtual bool GetAutoLoginFromDB() = 0;                                // [2] read from the file
    virtual bool CheckReservedOption(int value) = 0;                      // [3] always false
    virtual int GetDisplayScale() = 0;                                    // [4]
    virtual int GetReservedValueA() = 0;                                  // [5] always 0
    virtual int GetNetworkPerformance() = 0;                              // [6]
    virtual int GetPlayPerformance() = 0;                                 // [7]
    virtual bool IsEnableToolBar() = 0;                                   // [8]
    virtual bool IsEnableAutoLogin() = 0;                                 // [9] memory value
    virtual bool IsEnableResumePreview() = 0;                             // [10]
    virtual bool IsEnableAutoChangeStreamType() = 0;                      // [11]
    virtual bool IsEnableAutoSyncTime() = 0;                              // [12]
    virtual std::string GetSyncTime() = 0;                                // [13]
    virtual int GetSnapshotPicType() = 0;                                 // [14]
    virtual bool IsEnableHighlightShow() = 0;                             // [15]
    virtual bool IsReservedOptionA() = 0;                                 // [16] always true
    virtual bool IsEnableRuleShow() = 0;                                  // [17]
    virtual bool IsEnableDisconnectMultiStreams() = 0;                    // [18]
    virtual bool IsEnablePwdSafeTip() = 0;                                // [19]
    virtual int GetReservedValueB() = 0;                                  // [20] always 0
    virtual bool IsEnableWheelControlZoom() = 0;                          // [21]
    virtual int GetApplicationMaximizationType() = 0;                     // [22]
    virtual bool IsReservedOptionB() = 0;                                 // [23] always true
    virtual bool IsHardDecodeEnabled() = 0;                               // [24]
    virtual int GetDownloadFileMode() = 0;                                // [25]
    virtual int GetReservedValueC() = 0;                                  // [26] always 0
    virtual int GetReservedValueD() = 0;                                  // [27] always 0
    virtual unsigned short GetDefaultServicePort() = 0;                   // [28]
    virtual bool IsEnableDeviceAutoUpgrade() = 0;                         // [29]
    virtual unsigned short GetUpgradeServerPort() = 0;                    // [30]
    virtual std::string GetVideoSavedPath() = 0;                          // [31]
    virtual std::string GetPictureSavedPath() = 0;                        // [32]
    virtual std::string GetProfileSavedPath() = 0;                        // [33]
    virtual bool AddObserver(ISystemConfigObserver *observer) = 0;        // [34]
    virtual bool RemoveObserver(ISystemConfigObserver *observer) = 0;     // [35]
    virtual bool RemoveObserverSync(ISystemConfigObserver *observer) = 0; // [36]
};

// The toolbar record: the tool shown at each slot and whether it is shown.
// Slots 0 to 7 make the live-view toolbar, 8 to 11 the playback toolbar.
struct ToolbarItemArray
{
    static const int kSlotCount = 12;

    // The default record: tool i at slot i; Snapshot, Record and Playback
    // shown in the live-view toolbar, Snapshot and Record in playback.
    ToolbarItemArray()
    {
        static const bool kShown[kSlotCount] = {false, true,  true, false, false, false,
                                                true,  false, true, true,  false, false};
        for (int i = 0; i < kSlotCount; ++i) {
            tool[i] = i;
            shown[i] = kShown[i];
        }
    }

    int tool[kSlotCount];
    bool shown[kSlotCount];
};
static_assert(sizeof(ToolbarItemArray) == 60, "the toolbar record keeps its byte size");

inline bool operator==(const ToolbarItemArray &a, const ToolbarItemArray &b)
{
    for (int i = 0; i < ToolbarItemArray::kSlotCount; ++i)
        if (a.tool[i] != b.tool[i] || a.shown[i] != b.shown[i])
            return false;
    return true;
}
inline bool operator!=(const ToolbarItemArray &a, const ToolbarItemArray &b) { return !(a == b); }

class IToolbarConfigObserver
{
public:
    // type is always 0: the record changed.
    struct Param
    {
        explicit Param(int t = 0) : type(t) {}
        Param(const Param &other) = default;
        Param &operator=(const Param &other) = default;

        int type;
    };
    virtual void UpdateToolbarConfig(const Param &param) = 0;

protected:
    ~IToolbarConfigObserver() = default;
};

class IToolbarConfig
{
public:
    virtual ~IToolbarConfig() = default;                                   // [0]
    // The current record; the pointer stays valid as long as the object
    // lives. Each field is stored whole, so a reader on another thread never
    // sees a torn value; a reader that needs one consistent record copies it
    // after the change notification.
    virtual const ToolbarItemArray *GetToolbarParam() = 0;                 // [1]
    virtual bool AddObserver(IToolbarConfigObserver *observer) = 0;        // [2]
    virtual bool RemoveObserver(IToolbarConfigObserver *observer) = 0;     // [3]
    virtual bool RemoveObserverSync(IToolbarConfigObserver *observer) = 0; // [4]
};

} // namespace talvix
