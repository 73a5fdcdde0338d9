#pragma once
// The general settings record: one row of table System, held in memory.
#include <string>

namespace talvix {

// The default save folders: the user's home folder followed by "/video/",
// "/capture/" and "/config/". Read anew on every call.
struct DefaultSaveFolders
{
    std::string video;
    std::string picture;
    std::string profile;
};
DefaultSaveFolders MakeDefaultSaveFolders();

struct SystemConfigParam
{
    // A fresh record holds the defaults, its folders computed now.
    SystemConfigParam();

    int DisplayScale = 0;
    int NetworkPerformance = 0;
    int PlayPerformance = 1;
    bool EnableToolBar = true;
    bool EnableAutoLogin = false;
    bool EnableResumePreview = true;
    bool EnableAutoChangeStreamType = true;
    bool EnableAutoSyncTime = false;
    std::string SyncTime = "00:00:00";
    int SnapshotPicType = 0;
    bool EnableHighlightShow = false;
    bool EnableRuleShow = true;
    bool EnableDisconnectMultiStreams = false;
    bool EnablePwdSafeTip = true;
    bool EnableWheelControlZoom = false;
    int ApplicationMaximizationType = 0;
    bool EnableDeviceAutoUpgrade = true;
    unsigned short UpgradeServerPort = 15200;
    std::string VideoSavedPath;
    std::string PictureSavedPath;
    std::string ProfileSavedPath;
    int DownloadFileMode = 0;
    bool EnableHardDecode = false;
};

// Equal when all 23 fields are equal, texts by content.
bool operator==(const SystemConfigParam &a, const SystemConfigParam &b);
inline bool operator!=(const SystemConfigParam &a, const SystemConfigParam &b)
{
    return !(a == b);
}

} // namespace talvix
