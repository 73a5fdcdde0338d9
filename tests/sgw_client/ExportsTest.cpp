// The shared library as a host sees it: the SGW_ functions under their
// plain names, and nothing else.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

// Lists the names the shared library has to offer, and checks them by loading the library at run
// time the way a host program would. The test looks up every name, makes sure some internal ones
// cannot be found, and then starts and stops the library through the looked-up pointers.
const char *const kExports[] = {
    "SGW_Init", "SGW_InitEx", "SGW_Fini", "SGW_GetLastError", "SGW_BindLocalIP", "SGW_Login", "SGW_Logout",
    "SGW_DownloadResource", "SGW_QueryResource", "SGW_NextResource", "SGW_QueryResVal", "SGW_QueryResStatus",
    "SGW_QueryResStatusBatch", "SGW_QueryDeviceWorkStatus", "SGW_QueryDeviceWorkStatusEx", "SGW_GetDeviceAbility",
    "SGW_StartStream", "SGW_StartStreamEx", "SGW_StopStream", "SGW_GetVideoParam", "SGW_SetVideoParam",
    "SGW_StartDeviceStream", "SGW_StartDeviceStreamEx", "SGW_StopDeviceStream", "SGW_StartPlayBackEx",
    "SGW_StopPlayBack", "SGW_PausePlayBack", "SGW_ResumePlayBack", "SGW_SetPlayBackScale",
    "SGW_SeekPlayBackByRelTime", "SGW_SeekPlayBackByAbsTime", "SGW_StartPlayBackByReverse",
    "SGW_StopPlayBackByReverse", "SGW_FindRecordFiles", "SGW_SmartSearchRecordFiles", "SGW_FindNextRecordFile",
    "SGW_SmartSearchNextRecordFile", "SGW_CloseFindRecord", "SGW_CloseSmartSearchRecord", "SGW_GetRecordConfig",
    "SGW_SetRecordConfig", "SGW_ControlPtz", "SGW_GetPtzConfig", "SGW_SetPtzConfig", "SGW_GetDevConfigParam",
    "SGW_SetDevConfigParam", "SGW_GetConfigTransparent", "SGW_SetConfigTransparent", "SGW_StartDeviceTalk",
    "SGW_StopDeviceTalk", "SGW_SendTalkData", "SGW_SubscribeEvent", "SGW_DeSubscribeEvent", "SGW_SubscribeGps",
    "SGW_DeSubscribeGps", "SGW_CaptureImg", "SGW_CapturePicSave", "SGW_SetIOStatus", "SGW_GetIOStatus",
    "SGW_SetDeviceTime", "SGW_SetDeviceTimeEx", "SGW_SendWithWaitRSP",
};

} // namespace

TEST(SgwExports, AllSixtyTwoUnderPlainNamesAndNothingElse)
{
    // RTLD_NOW resolves functions at load time, so an unresolved one fails here and not at a later
    // call. RTLD_LOCAL keeps the library's names out of the global lookup.
    void *lib = ::dlopen(SGW_CLIENT_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << ::dlerror();
    // Guards the list itself, so that a name dropped from it by accident is noticed.
    EXPECT_EQ(62u, sizeof(kExports) / sizeof(kExports[0]));
    for (const char *name : kExports)
        EXPECT_NE(nullptr, ::dlsym(lib, name)) << name;
    // Both names must lead to one address, so a change to one close function changes the other.
    EXPECT_EQ(::dlsym(lib, "SGW_CloseFindRecord"), ::dlsym(lib, "SGW_CloseSmartSearchRecord"));
    // These cover internal functions, a decorated stdcall name and a mangled C++ member.
    for (const char *hidden : {"VYR_Init", "SgwLogPrint", "_SGW_SetDeviceTime@12", "Base64Encode",
                               "_ZN9SgwXmlDoc7SetTextEPKc"})
        EXPECT_EQ(nullptr, ::dlsym(lib, hidden)) << hidden;

    // A host's first calls through the loaded library.
    auto init = reinterpret_cast<int (*)()>(::dlsym(lib, "SGW_Init"));
    auto fini = reinterpret_cast<int (*)()>(::dlsym(lib, "SGW_Fini"));
    auto lastError = reinterpret_cast<int (*)()>(::dlsym(lib, "SGW_GetLastError"));
    // Outside a start the answer is 1000; between start and stop it is 0.
    EXPECT_EQ(1000, lastError());
    ASSERT_EQ(0, init());
    EXPECT_EQ(0, lastError());
    EXPECT_EQ(0, fini());
    EXPECT_EQ(1000, lastError());
    ::dlclose(lib);
}
