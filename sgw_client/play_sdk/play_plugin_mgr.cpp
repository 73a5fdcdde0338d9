/*
 * Loads the play library, the stream client library and the configured device plug-ins at run
 * time, and forwards calls to them. LoadRunTimeLibraries finds the folder and has the manager fill
 * its tables of entry addresses; a library that fails to load does not stop the others. The
 * Tapline_ and SPLAY_ functions look their entry up in those tables on each call and fail with a
 * last error when it is absent. CDeviceObject instead copies the entries of one plug-in when it is
 * constructed. Unloading clears the tables, so the forwarding functions then report the libraries
 * as missing.
 */
#include "play_plugin_mgr.h"

#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "../sgw_client_frame.h"
#include "../sgw_log.h"
#include "../sgw_xml_doc.h"

using sgw::SetLastError;

const char kPlayLibFile[] = "libsgw_player.so";
const char kTaplineFile[] = "libtapline.so";
const char kDevicePluginsFile[] = "device_plugins_config.xml";

// The order must match the DEVOBJ_ constants: LoadDeviceSDK stores the address of name i at index
// i, and the callers read it back by constant. Swapping two names would call one function through
// the other's signature.
const char *const kDeviceObjectEntryNames[DEVOBJ_COUNT] = {
    "DeviceObject_SetLogCB",
    "DeviceObject_Init",
    "DeviceObject_Fini",
    "DeviceObject_SetLocalIP",
    "DeviceObject_CreateInstance",
    "DeviceObject_DestroyInstance",
    "DeviceObject_StartStream",
    "DeviceObject_StopStream",
    "DeviceObject_GetVideoParam",
    "DeviceObject_SetVideoParam",
    "DeviceObject_PTZControl",
    "DeviceObject_StartPlayBack",
    "DeviceObject_StopPlayBack",
    "DeviceObject_PauseStream",
    "DeviceObject_ResumeStream",
    "DeviceObject_SetStreamScale",
    "DeviceObject_SeekStreamByRelTime",
    "DeviceObject_SeekStreamByAbsTime",
    "DeviceObject_StartPlayBackByReverse",
    "DeviceObject_StopPlayBackByReverse",
    "DeviceObject_GetLastError",
};

namespace {

std::mutex g_folderMutex;
std::string g_folderForTest;

// Fn is deduced from the table field, so the address is cast to exactly the type it will be called
// with. A null address is stored as it is: the load still succeeds, and the guard for that one
// function reports it when called.
template <typename Fn>
void Resolve(VYR_DSO handle, const char *name, Fn &entry)
{
    entry = reinterpret_cast<Fn>(VYR_GetDsoSym(handle, name));
}

// A configured plug-in file name that stays inside the folder: relative,
// without a ".." part and without a zero inside. errno-style reason or 0.
int RefusedPluginName(const std::string &name, size_t folderLen)
{
    // A zero inside would end the C string early, so the file opened would differ from the name
    // checked here. A leading slash is refused because the name is meant to be appended to the
    // folder.
    if (name.find('\0') != std::string::npos || name.empty() || name[0] == '/')
        return EINVAL;
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        // Whole parts are compared, not substrings. In "a/../b.so" the first pass compares "a",
        // the second starts at 2 and finds "..", which is refused; "a/..b/c.so" passes because
        // "..b" is an ordinary name. The last part, with no slash after it, is compared to the end
        // of the string.
        if (name.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0)
            return EINVAL;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // PATH_MAX counts the terminating zero, so a joined length equal to it is already too long.
    if (folderLen + name.size() >= PATH_MAX)
        return ENAMETOOLONG;
    return 0;
}

} // namespace

// ---------------------------------------------------------------- manager

CPlaySDKMgr::~CPlaySDKMgr()
{
    UnloadLibraries();
}

void CPlaySDKMgr::SetLibraryFolderForTest(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_folderForTest = folder;
    // Callers append file names directly, so the folder must end in a slash. An empty folder is
    // left empty, which switches LibraryFolder back to the real lookup.
    if (!g_folderForTest.empty() && g_folderForTest.back() != '/')
        g_folderForTest += '/';
}

std::string CPlaySDKMgr::LibraryFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_folderForTest.empty())
            return g_folderForTest;
    }
    // The folder of the file this code was loaded from.
    Dl_info info;
    // The address of a function in this file makes dladdr report the module that contains it,
    // which may be a shared library and not the main program.
    if (::dladdr(reinterpret_cast<void *>(&LoadRunTimeLibraries), &info) == 0 || !info.dli_fname)
        return std::string();
    char resolved[PATH_MAX];
    // Symbolic links are resolved, so the libraries are looked for beside the real file and not
    // beside a link to it.
    if (!::realpath(info.dli_fname, resolved))
        return std::string();
    std::string path(resolved);
    const size_t slash = path.rfind('/');
    // The slash is kept: "/opt/app/libx.so" gives "/opt/app/". An empty result tells the caller
    // that the folder is unknown.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Returns 1 once the library is open, even if some entries were not found, and 0 with the last
// error set when it cannot be opened. On failure the table is left as it was.
int CPlaySDKMgr::LoadPlaySDK(const char *path)
{
    VYR_DSO handle = VYR_LoadDSo(path);
    if (!handle) {
        SGWLOG(1, "CPlaySDKMgr::LoadPlaySDK", "LoadPlaySDK %s fail, errcrcode:%d!", kPlayLibFile, VYR_GetLastError());
        SetLastError(SGW_ERR_PLAY_LIB_MISSING);
        return 0;
    }
    PlayLibEntries &p = m_playLib;
    p.path = path;
    p.handle = handle;
    Resolve(handle, "SPLAY_Init", p.Init);
    Resolve(handle, "SPLAY_Fini", p.Fini);
    Resolve(handle, "SPLAY_GetPlayHandle", p.GetPlayHandle);
    Resolve(handle, "SPLAY_FreePlayHandle", p.FreePlayHandle);
    Resolve(handle, "SPLAY_OpenStream", p.OpenStream);
    Resolve(handle, "SPLAY_InputStreamData", p.InputStreamData);
    Resolve(handle, "SPLAY_Play", p.Play);
    Resolve(handle, "SPLAY_Stop", p.Stop);
    return 1;
}

// Works like LoadPlaySDK but fills the stream client's table and sets a different last error. The
// handle stored here is also what TaplineEntry tests before it hands out an entry.
int CPlaySDKMgr::LoadVtduSDK(const char *path)
{
    VYR_DSO handle = VYR_LoadDSo(path);
    if (!handle) {
        SGWLOG(1, "CPlaySDKMgr::LoadVtduSDK", "LoadVtduSDK %s fail, errcrcode:%d!", kTaplineFile, VYR_GetLastError());
        SetLastError(SGW_ERR_STREAM_LIB_MISSING);
        return 0;
    }
    TaplineEntries &t = m_tapline;
    t.path = path;
    t.handle = handle;
    Resolve(handle, "Tapline_SetLogCB", t.SetLogCB);
    Resolve(handle, "Tapline_InitLib", t.InitLib);
    Resolve(handle, "Tapline_FiniLib", t.FiniLib);
    Resolve(handle, "Tapline_CreateSession", t.CreateSession);
    Resolve(handle, "Tapline_DestroySession", t.DestroySession);
    Resolve(handle, "Tapline_StartStream", t.StartStream);
    Resolve(handle, "Tapline_StopStream", t.StopStream);
    Resolve(handle, "Tapline_GetVideoParam", t.GetVideoParam);
    Resolve(handle, "Tapline_SetVideoParam", t.SetVideoParam);
    Resolve(handle, "Tapline_BindLocalIP", t.BindLocalIP);
    Resolve(handle, "Tapline_Pause", t.Pause);
    Resolve(handle, "Tapline_Resume", t.Resume);
    Resolve(handle, "Tapline_SeekByAbsTime", t.SeekByAbsTime);
    Resolve(handle, "Tapline_SeekByRelTime", t.SeekByRelTime);
    Resolve(handle, "Tapline_SetScale", t.SetScale);
    return 1;
}

// Only records what the configuration names; LoadDeviceSDK opens the files afterwards. A Plugin
// element with id "7" and the text "dev/liba.so" becomes m_plugins["7"] with that file name. False
// means that the document could not be loaded or its Plugins element not entered; a list without
// plug-ins still gives true.
bool CPlaySDKMgr::LoadDevicePlugins(const char *configPath)
{
    SgwXmlDoc doc;
    if (!doc.LoadFile(configPath) || !doc.FindSibling("Plugins") || !doc.EnterElement())
        return false;
    while (doc.FindSibling("Plugin")) {
        DevicePluginEntry entry;
        entry.id = doc.ElementAttribute("id");
        entry.fileName = doc.ElementData();
        m_plugins[entry.id] = entry; // a later one with the same id replaces it
    }
    return true;
}

// Device plug-ins are optional: the result is 1 even when the configuration is absent or a plug-in
// cannot be opened. Each failure is logged and the loop goes on with the next plug-in.
int CPlaySDKMgr::LoadDeviceSDK(const char *configPath, const char *folder)
{
    if (!configPath || !folder || !LoadDevicePlugins(configPath))
        return 1;
    const std::string dir(folder);
    for (auto &item : m_plugins) {
        // A reference, not a copy, because the handle and entries set below must end up in the map
        // for FindDevicePlugin and UnloadLibraries.
        DevicePluginEntry &plugin = item.second;
        // Only a name in a sub-folder is a plug-in file.
        if (plugin.fileName.find('/') == std::string::npos)
            continue;
        const std::string path = dir + plugin.fileName;
        // The check runs on the configured name before the file is opened, since opening a library
        // already runs its initialisers. A refused name is logged with its errno value in place of
        // the loader's error code.
        const int refused = RefusedPluginName(plugin.fileName, dir.size());
        VYR_DSO handle = refused ? nullptr : VYR_LoadDSo(path.c_str());
        if (!handle) {
            SGWLOG(1, "CPlaySDKMgr::LoadDeviceSDK", "LoadDeviceSDK:%s fail, errcrcode:%d!", path.c_str(),
                   refused ? refused : VYR_GetLastError());
            continue;
        }
        plugin.handle = handle;
        for (int i = 0; i < DEVOBJ_COUNT; ++i)
            plugin.entries[i] = VYR_GetDsoSym(handle, kDeviceObjectEntryNames[i]);
        auto init = reinterpret_cast<PFN_DeviceObject_Init>(plugin.entries[DEVOBJ_Init]);
        if (init) {
            // The log callback is set before Init so that messages written during initialisation
            // reach the log. A plug-in without an Init entry gets no callback either.
            if (auto setLog = reinterpret_cast<PFN_DeviceObject_SetLogCB>(plugin.entries[DEVOBJ_SetLogCB]))
                setLog(pfnDeviceSdkLogCB);
            DeviceInitParam param;
            // Zeroed so that the plug-in never reads uninitialised fields.
            std::memset(&param, 0, sizeof(param));
            init(&param);
        }
    }
    return 1;
}

// Copies the whole entry table into the caller's array while the lock is held. True means only
// that the id is configured: a plug-in whose file was skipped or failed to open stays in the map,
// so callers must still test each entry before use. When the id is unknown the array is not
// touched.
bool CPlaySDKMgr::FindDevicePlugin(const std::string &id, void *entries[DEVOBJ_COUNT])
{
    VYR_Guard guard(m_mutex);
    auto it = m_plugins.find(id);
    if (it == m_plugins.end())
        return false;
    std::memcpy(entries, it->second.entries, sizeof(it->second.entries));
    return true;
}

// Runs from both UnloadAll and the destructor; a second run finds an empty map and cleared tables
// and does nothing. Of the libraries' own shutdown functions only those of the plug-ins are called
// here, so the stream client and play libraries must be shut down through Tapline_FiniLib and
// SPLAY_Fini beforehand.
void CPlaySDKMgr::UnloadLibraries()
{
    for (auto &item : m_plugins) {
        DevicePluginEntry &plugin = item.second;
        // Fini must come before the unload, because its code lies in the library being unloaded.
        if (auto fini = reinterpret_cast<PFN_DeviceObject_Fini>(plugin.entries[DEVOBJ_Fini]))
            fini();
        if (plugin.handle)
            VYR_UnloadDSo(plugin.handle);
    }
    m_plugins.clear();
    if (m_tapline.handle)
        VYR_UnloadDSo(m_tapline.handle);
    // The addresses lead into the library just unloaded; resetting the table keeps the guards from
    // handing them out.
    m_tapline = TaplineEntries();
    if (m_playLib.handle)
        VYR_UnloadDSo(m_playLib.handle);
    m_playLib = PlayLibEntries();
}

// Empties the manager but leaves it in place, unlike Destroy. Without a manager there is nothing
// to unload, so none is asked for.
void CPlaySDKMgr::UnloadAll()
{
    if (Exists())
        Instance()->UnloadLibraries();
}

void CPlaySDKMgr::Destroy()
{
    DestroyInstance();
}

// Fills the manager's tables from the folder of this module. The three results are ignored on
// purpose of independence: a missing library shows up later, when a function that needs it is
// called. Without a folder nothing is loaded, as bare file names would leave the choice of file to
// the loader's search path.
void LoadRunTimeLibraries()
{
    CPlaySDKMgr *mgr = CPlaySDKMgr::Instance();
    const std::string folder = CPlaySDKMgr::LibraryFolder();
    if (folder.empty()) {
        SGWLOG(1, "LoadRunTimeLibraries", "Get sgw client module path fail!");
        return;
    }
    mgr->LoadPlaySDK((folder + kPlayLibFile).c_str());
    mgr->LoadDeviceSDK((folder + kDevicePluginsFile).c_str(), folder.c_str());
    mgr->LoadVtduSDK((folder + kTaplineFile).c_str());
}

// Handed to each plug-in as its log callback. Null texts become empty because %s needs a string:
// 5, "open" and null are logged as "5-open-".
void pfnDeviceSdkLogCB(int value, const char *text1, const char *text2)
{
    SGWLOG(1, "pfnDeviceSdkLogCB", "%d-%s-%s", value, text1 ? text1 : "", text2 ? text2 : "");
}

// ---------------------------------------------------------------- guards

namespace {

// The entry when the stream client library and the entry are both there;
// else last error 1301 and null. Without a manager (before the first start,
// after the last stop) every library counts as missing.
template <typename Fn>
Fn TaplineEntry(Fn TaplineEntries::*member)
{
    // Stays null both without a manager and without a library, so a single test below covers every
    // cause.
    Fn entry = nullptr;
    if (CPlaySDKMgr::Exists()) {
        const TaplineEntries &t = CPlaySDKMgr::Instance()->Tapline();
        entry = t.handle ? t.*member : nullptr;
    }
    if (!entry)
        SetLastError(SGW_ERR_STREAM_LIB_MISSING);
    return entry;
}

// The play library's entry, else last error 1312 and null.
template <typename Fn>
Fn PlayEntry(Fn PlayLibEntries::*member)
{
    // No handle test is needed here: the table is filled only after a successful open and reset on
    // unload, so the entry itself tells whether it can be called.
    Fn entry = CPlaySDKMgr::Exists() ? CPlaySDKMgr::Instance()->PlayLib().*member : nullptr;
    if (!entry)
        SetLastError(SGW_ERR_PLAY_LIB_MISSING);
    return entry;
}

} // namespace

// The pattern of the forwarding functions below: the guard sets the last error when the entry is
// missing and -1 is returned. Otherwise the library's own result is passed through unchanged, so a
// -1 that comes from the library leaves the last error as the library call left it.
int Tapline_InitLib(const uint16_t values[4])
{
    auto f = TaplineEntry(&TaplineEntries::InitLib);
    return f ? f(values) : -1;
}

// The entry's result is not used, so 0 means only that the call was made. DestroySession,
// StopStream, GetVideoParam, SetVideoParam and BindLocalIP below follow the same rule.
int Tapline_FiniLib()
{
    auto f = TaplineEntry(&TaplineEntries::FiniLib);
    if (!f)
        return -1;
    f();
    return 0;
}

// Sessions are handles and not status codes, so a missing entry gives 0 instead of -1.
uintptr_t Tapline_CreateSession()
{
    auto f = TaplineEntry(&TaplineEntries::CreateSession);
    return f ? f() : 0;
}

int Tapline_DestroySession(uintptr_t session)
{
    auto f = TaplineEntry(&TaplineEntries::DestroySession);
    if (!f)
        return -1;
    f(session);
    return 0;
}

int Tapline_StartStream(uintptr_t session, const TaplineStreamParam *param)
{
    auto f = TaplineEntry(&TaplineEntries::StartStream);
    return f ? f(session, param) : -1;
}

int Tapline_StopStream(uintptr_t session)
{
    auto f = TaplineEntry(&TaplineEntries::StopStream);
    if (!f)
        return -1;
    f(session);
    return 0;
}

// When the entry is missing, param is not written, so its contents count only after a result of 0.
int Tapline_GetVideoParam(uintptr_t session, TaplineVideoParam *param)
{
    auto f = TaplineEntry(&TaplineEntries::GetVideoParam);
    if (!f)
        return -1;
    f(session, param);
    return 0;
}

int Tapline_SetVideoParam(uintptr_t session, const TaplineVideoParam *param)
{
    auto f = TaplineEntry(&TaplineEntries::SetVideoParam);
    if (!f)
        return -1;
    f(session, param);
    return 0;
}

int Tapline_BindLocalIP(uintptr_t session, const SgwLocalAddress *address)
{
    auto f = TaplineEntry(&TaplineEntries::BindLocalIP);
    if (!f)
        return -1;
    f(session, address);
    return 0;
}

int Tapline_Pause(uintptr_t session)
{
    auto f = TaplineEntry(&TaplineEntries::Pause);
    return f ? f(session) : -1;
}

int Tapline_Resume(uintptr_t session)
{
    auto f = TaplineEntry(&TaplineEntries::Resume);
    return f ? f(session) : -1;
}

int Tapline_SetScale(uintptr_t session, double scale)
{
    auto f = TaplineEntry(&TaplineEntries::SetScale);
    return f ? f(session, scale) : -1;
}

int Tapline_SeekByRelTime(uintptr_t session, int32_t first, int32_t second)
{
    auto f = TaplineEntry(&TaplineEntries::SeekByRelTime);
    return f ? f(session, first, second) : -1;
}

int Tapline_SeekByAbsTime(uintptr_t session, const SgwAbsTime *begin, const SgwAbsTime *end)
{
    auto f = TaplineEntry(&TaplineEntries::SeekByAbsTime);
    return f ? f(session, begin, end) : -1;
}

int SPLAY_Init()
{
    auto f = PlayEntry(&PlayLibEntries::Init);
    return f ? f() : -1;
}

int SPLAY_Fini()
{
    auto f = PlayEntry(&PlayLibEntries::Fini);
    return f ? f() : -1;
}

// The port returned here is what the other play calls take; a missing entry gives -1, the same
// value as their failure result.
int SPLAY_GetPlayHandle(const char *kind)
{
    auto f = PlayEntry(&PlayLibEntries::GetPlayHandle);
    return f ? f(kind) : -1;
}

int SPLAY_FreePlayHandle(int port)
{
    auto f = PlayEntry(&PlayLibEntries::FreePlayHandle);
    return f ? f(port) : -1;
}

int SPLAY_OpenStream(int port, const uint8_t *header, int length, int bufferSize, int reserved)
{
    auto f = PlayEntry(&PlayLibEntries::OpenStream);
    return f ? f(port, header, length, bufferSize, reserved) : -1;
}

// The length is 64 bits wide here, while SPLAY_OpenStream takes its header length as an int.
int SPLAY_InputStreamData(int port, const uint8_t *data, int64_t length)
{
    auto f = PlayEntry(&PlayLibEntries::InputStreamData);
    return f ? f(port, data, length) : -1;
}

int SPLAY_Play(int port, uintptr_t window)
{
    auto f = PlayEntry(&PlayLibEntries::Play);
    return f ? f(port, window) : -1;
}

int SPLAY_Stop(int port)
{
    auto f = PlayEntry(&PlayLibEntries::Stop);
    return f ? f(port) : -1;
}

// ---------------------------------------------------------------- device object

CDeviceObject::CDeviceObject(const std::string &pluginId) : m_pluginId(pluginId)
{
    // The entries are copied into the object, so later calls do not go back to the manager. They
    // still point into the plug-in, so the object must be destroyed before the libraries are
    // unloaded.
    if (!CPlaySDKMgr::Exists() || !CPlaySDKMgr::Instance()->FindDevicePlugin(pluginId, m_entries))
        return;
    // A plug-in without this entry yields no instance; construction itself reports no failure.
    if (auto create = Entry<PFN_DeviceObject_CreateInstance>(DEVOBJ_CreateInstance))
        m_instance = create();
}

CDeviceObject::~CDeviceObject()
{
    DestroyInstance();
}

// Like the calls below, this returns -1 when InstanceEntry gives no function, and otherwise the
// plug-in's own result.
int CDeviceObject::SetLocalIP(const DeviceLocalAddress *address)
{
    auto f = InstanceEntry<PFN_DeviceObject_SetLocalIP>(DEVOBJ_SetLocalIP);
    return f ? f(m_instance, address) : -1;
}

int CDeviceObject::StartStream(const DeviceStreamParam *param, DEVICE_DATA_CB callback, void *user)
{
    auto f = InstanceEntry<PFN_DeviceObject_StartStream>(DEVOBJ_StartStream);
    return f ? f(m_instance, param, callback, user) : -1;
}

// With no result to return, a missing entry is passed over silently.
void CDeviceObject::StopStream()
{
    if (auto f = InstanceEntry<PFN_DeviceObject_StopStream>(DEVOBJ_StopStream))
        f(m_instance);
}

// The four outputs are written by the plug-in alone, so after a -1 for a missing entry they keep
// their old values.
int CDeviceObject::GetVideoParam(int32_t *v1, int32_t *v2, int32_t *v3, int32_t *v4)
{
    auto f = InstanceEntry<PFN_DeviceObject_GetVideoParam>(DEVOBJ_GetVideoParam);
    return f ? f(m_instance, v1, v2, v3, v4) : -1;
}

int CDeviceObject::SetVideoParam(int32_t v1, int32_t v2, int32_t v3, int32_t v4)
{
    auto f = InstanceEntry<PFN_DeviceObject_SetVideoParam>(DEVOBJ_SetVideoParam);
    return f ? f(m_instance, v1, v2, v3, v4) : -1;
}

// The callback and user pointer go to the plug-in untouched, so both must stay valid for as long
// as it may deliver data.
int CDeviceObject::StartPlayBack(const DevicePlayBackParam *param, DEVICE_DATA_CB callback, void *user)
{
    auto f = InstanceEntry<PFN_DeviceObject_StartPlayBack>(DEVOBJ_StartPlayBack);
    return f ? f(m_instance, param, callback, user) : -1;
}

int CDeviceObject::StopPlayBack()
{
    auto f = InstanceEntry<PFN_DeviceObject_StopPlayBack>(DEVOBJ_StopPlayBack);
    return f ? f(m_instance) : -1;
}

int CDeviceObject::PauseStream()
{
    auto f = InstanceEntry<PFN_DeviceObject_PauseStream>(DEVOBJ_PauseStream);
    return f ? f(m_instance) : -1;
}

int CDeviceObject::ResumeStream()
{
    auto f = InstanceEntry<PFN_DeviceObject_ResumeStream>(DEVOBJ_ResumeStream);
    return f ? f(m_instance) : -1;
}

int CDeviceObject::SetStreamScale(double scale)
{
    auto f = InstanceEntry<PFN_DeviceObject_SetStreamScale>(DEVOBJ_SetStreamScale);
    return f ? f(m_instance, scale) : -1;
}

int CDeviceObject::SeekStreamByRelTime(int32_t first, int32_t second)
{
    auto f = InstanceEntry<PFN_DeviceObject_SeekStreamByRelTime>(DEVOBJ_SeekStreamByRelTime);
    return f ? f(m_instance, first, second) : -1;
}

int CDeviceObject::SeekStreamByAbsTime(const SgwAbsTime *begin, const SgwAbsTime *end)
{
    auto f = InstanceEntry<PFN_DeviceObject_SeekStreamByAbsTime>(DEVOBJ_SeekStreamByAbsTime);
    return f ? f(m_instance, begin, end) : -1;
}

int CDeviceObject::StartPlayBackByReverse(const DevicePlayBackParam *param, DEVICE_DATA_CB callback, void *user)
{
    auto f = InstanceEntry<PFN_DeviceObject_StartPlayBackByReverse>(DEVOBJ_StartPlayBackByReverse);
    return f ? f(m_instance, param, callback, user) : -1;
}

int CDeviceObject::StopPlayBackByReverse()
{
    auto f = InstanceEntry<PFN_DeviceObject_StopPlayBackByReverse>(DEVOBJ_StopPlayBackByReverse);
    return f ? f(m_instance) : -1;
}

int CDeviceObject::DestroyInstance()
{
    if (auto f = InstanceEntry<PFN_DeviceObject_DestroyInstance>(DEVOBJ_DestroyInstance))
        f(m_instance);
    // Cleared even when no destroy entry was found, so the destructor, which calls this again,
    // does not pass on a handle that has already been destroyed.
    m_instance = 0;
    return 0;
}

// Uses Entry and not InstanceEntry because the plug-in's function takes no instance; the value is
// therefore not tied to this object. A missing entry gives -1.
int CDeviceObject::GetLastError()
{
    auto f = Entry<PFN_DeviceObject_GetLastError>(DEVOBJ_GetLastError);
    return f ? f() : -1;
}
