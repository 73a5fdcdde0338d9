#pragma once
// Run-time libraries: the play library, the stream client library and the
// device plug-ins, loaded from the library's own folder at start. Every call
// into them goes through a guard below, so that a missing library or entry
// is an error code, never a call through a null pointer.
#include <cstdint>
#include <map>
#include <string>

#include "../sgw_client_handle.h"
#include "play_sdk_interface.h"
#include "vyr/vyr.h"

// File names in the library's folder.
extern const char kPlayLibFile[];       // "libsgw_player.so"
extern const char kTaplineFile[];       // "libtapline.so"
extern const char kDevicePluginsFile[]; // "device_plugins_config.xml"

struct TaplineEntries
{
    std::string path;
    VYR_DSO handle = nullptr;
    PFN_Tapline_SetLogCB SetLogCB = nullptr; // resolved, never called
    PFN_Tapline_InitLib InitLib = nullptr;
    PFN_Tapline_FiniLib FiniLib = nullptr;
    PFN_Tapline_CreateSession CreateSession = nullptr;
    PFN_Tapline_DestroySession DestroySession = nullptr;
    PFN_Tapline_StartStream StartStream = nullptr;
    PFN_Tapline_StopStream StopStream = nullptr;
    PFN_Tapline_GetVideoParam GetVideoParam = nullptr;
    PFN_Tapline_SetVideoParam SetVideoParam = nullptr;
    PFN_Tapline_BindLocalIP BindLocalIP = nullptr;
    PFN_Tapline_Pause Pause = nullptr;
    PFN_Tapline_Resume Resume = nullptr;
    PFN_Tapline_SeekByAbsTime SeekByAbsTime = nullptr;
    PFN_Tapline_SeekByRelTime SeekByRelTime = nullptr;
    PFN_Tapline_SetScale SetScale = nullptr;
};

struct PlayLibEntries
{
    std::string path;
    VYR_DSO handle = nullptr;
    PFN_SPLAY_Init Init = nullptr;
    PFN_SPLAY_Fini Fini = nullptr;
    PFN_SPLAY_GetPlayHandle GetPlayHandle = nullptr;
    PFN_SPLAY_FreePlayHandle FreePlayHandle = nullptr;
    PFN_SPLAY_OpenStream OpenStream = nullptr;
    PFN_SPLAY_InputStreamData InputStreamData = nullptr;
    PFN_SPLAY_Play Play = nullptr;
    PFN_SPLAY_Stop Stop = nullptr;
};

// Positions in a device plug-in's entry table.
enum DeviceObjectEntry {
    DEVOBJ_SetLogCB,
    DEVOBJ_Init,
    DEVOBJ_Fini,
    DEVOBJ_SetLocalIP,
    DEVOBJ_CreateInstance,
    DEVOBJ_DestroyInstance,
    DEVOBJ_StartStream,
    DEVOBJ_StopStream,
    DEVOBJ_GetVideoParam,
    DEVOBJ_SetVideoParam,
    DEVOBJ_PTZControl,
    DEVOBJ_StartPlayBack,
    DEVOBJ_StopPlayBack,
    DEVOBJ_PauseStream,
    DEVOBJ_ResumeStream,
    DEVOBJ_SetStreamScale,
    DEVOBJ_SeekStreamByRelTime,
    DEVOBJ_SeekStreamByAbsTime,
    DEVOBJ_StartPlayBackByReverse,
    DEVOBJ_StopPlayBackByReverse,
    DEVOBJ_GetLastError,
    DEVOBJ_COUNT
};
// The exported names, by position.
extern const char *const kDeviceObjectEntryNames[DEVOBJ_COUNT];

struct DevicePluginEntry
{
    VYR_DSO handle = nullptr;
    std::string id;
    std::string fileName; // as written in the configuration file
    void *entries[DEVOBJ_COUNT] = {};
};

class CPlaySDKMgr : public singleton<CPlaySDKMgr>
{
public:
    ~CPlaySDKMgr() override;

    // 1 loaded, 0 failed (logged; last error 1312 or 1301).
    int LoadPlaySDK(const char *path);
    int LoadVtduSDK(const char *path);
    // Loads every plug-in of the configuration file from folder; always 1.
    int LoadDeviceSDK(const char *configPath, const char *folder);
    // Fills the plug-in table from the file: true when it was read and
    // holds "Plugins".
    bool LoadDevicePlugins(const char *configPath);
    // Copies the plug-in's entries: true when the id is known.
    bool FindDevicePlugin(const std::string &id, void *entries[DEVOBJ_COUNT]);

    // Between loading and unloading the tables are only read.
    const TaplineEntries &Tapline() const { return m_tapline; }
    const PlayLibEntries &PlayLib() const { return m_playLib; }

    // Each plug-in's finish entry, then every library unloaded (on the
    // manager, when there is one).
    static void UnloadAll();
    // Deletes the manager (the end of the last SGW_Fini).
    static void Destroy();

    // Tests point the loading at a folder of their own in place of the
    // folder of the library's file (an empty text restores it).
    static void SetLibraryFolderForTest(const std::string &folder);
    // The folder the libraries are loaded from, with its trailing "/";
    // empty when it cannot be found.
    static std::string LibraryFolder();

private:
    friend class singleton<CPlaySDKMgr>;
    CPlaySDKMgr() = default;
    void UnloadLibraries();

    VYR_Mutex m_mutex; // the plug-in table during look-ups
    TaplineEntries m_tapline;
    PlayLibEntries m_playLib;
    std::map<std::string, DevicePluginEntry> m_plugins;
};

// Finds the library's folder and loads the play library, the device
// plug-ins and the stream client library, in that order.
void LoadRunTimeLibraries();

// The log callback given to every device plug-in.
void pfnDeviceSdkLogCB(int value, const char *text1, const char *text2);

// Guards of the stream client library: a missing library or entry sets last
// error 1301 and answers the failure value (0 for CreateSession, else -1).
int Tapline_InitLib(const uint16_t values[4]);
int Tapline_FiniLib();
uintptr_t Tapline_CreateSession();
int Tapline_DestroySession(uintptr_t session);
int Tapline_StartStream(uintptr_t session, const TaplineStreamParam *param);
int Tapline_StopStream(uintptr_t session);
int Tapline_GetVideoParam(uintptr_t session, TaplineVideoParam *param);
int Tapline_SetVideoParam(uintptr_t session, const TaplineVideoParam *param);
int Tapline_BindLocalIP(uintptr_t session, const SgwLocalAddress *address);
int Tapline_Pause(uintptr_t session);
int Tapline_Resume(uintptr_t session);
int Tapline_SetScale(uintptr_t session, double scale);
int Tapline_SeekByRelTime(uintptr_t session, int32_t first, int32_t second);
int Tapline_SeekByAbsTime(uintptr_t session, const SgwAbsTime *begin, const SgwAbsTime *end);

// Guards of the play library: a missing entry sets last error 1312 and
// answers -1.
int SPLAY_Init();
int SPLAY_Fini();
int SPLAY_GetPlayHandle(const char *kind);
int SPLAY_FreePlayHandle(int port);
int SPLAY_OpenStream(int port, const uint8_t *header, int length, int bufferSize, int reserved);
int SPLAY_InputStreamData(int port, const uint8_t *data, int64_t length);
int SPLAY_Play(int port, uintptr_t window);
int SPLAY_Stop(int port);

// One device plug-in instance, for one stream session. Operations answer
// -1 when the entry or the instance is missing, else the entry's result.
class CDeviceObject
{
public:
    explicit CDeviceObject(const std::string &pluginId);
    virtual ~CDeviceObject();
    CDeviceObject(const CDeviceObject &) = delete;
    CDeviceObject &operator=(const CDeviceObject &) = delete;

    const std::string &PluginId() const { return m_pluginId; }
    uintptr_t Instance() const { return m_instance; }

    int SetLocalIP(const DeviceLocalAddress *address);
    int StartStream(const DeviceStreamParam *param, DEVICE_DATA_CB callback, void *user);
    void StopStream();
    int GetVideoParam(int32_t *v1, int32_t *v2, int32_t *v3, int32_t *v4);
    int SetVideoParam(int32_t v1, int32_t v2, int32_t v3, int32_t v4);
    int StartPlayBack(const DevicePlayBackParam *param, DEVICE_DATA_CB callback, void *user);
    int StopPlayBack();
    int PauseStream();
    int ResumeStream();
    int SetStreamScale(double scale);
    int SeekStreamByRelTime(int32_t first, int32_t second);
    int SeekStreamByAbsTime(const SgwAbsTime *begin, const SgwAbsTime *end);
    int StartPlayBackByReverse(const DevicePlayBackParam *param, DEVICE_DATA_CB callback, void *user);
    int StopPlayBackByReverse();
    // Releases the instance (when there is one); always 0.
    int DestroyInstance();
    // The plug-in's last error; -1 without the entry.
    int GetLastError();

private:
    template <typename Fn>
    Fn Entry(DeviceObjectEntry index) const
    {
        return reinterpret_cast<Fn>(m_entries[index]);
    }
    // The instance entry of that position, or null when it or the instance
    // is missing.
    template <typename Fn>
    Fn InstanceEntry(DeviceObjectEntry index) const
    {
        return m_instance ? Entry<Fn>(index) : nullptr;
    }

    std::string m_pluginId;
    uintptr_t m_instance = 0;
    void *m_entries[DEVOBJ_COUNT] = {};
};
