/*
 * Builds a settings record with its defaults and compares two records field by field. The
 * constructor takes the three save folders from the user's home folder; the other defaults stand
 * in the header. Both comparison operators rest on the one field list in Fields.
 */
#include "SystemConfigParam.h"

#include <tuple>

#include <QStandardPaths>
#include <QString>

namespace talvix {

DefaultSaveFolders MakeDefaultSaveFolders()
{
    const std::string home =
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString();
    return DefaultSaveFolders{home + "/video/", home + "/capture/", home + "/config/"};
}

SystemConfigParam::SystemConfigParam()
{
    DefaultSaveFolders folders = MakeDefaultSaveFolders();
    VideoSavedPath = std::move(folders.video);
    PictureSavedPath = std::move(folders.picture);
    ProfileSavedPath = std::move(folders.profile);
}

namespace {
// The tuple holds references into the record, so no text is copied and the tuple must not outlive
// p.
auto Fields(const SystemConfigParam &p)
{
    return std::tie(p.DisplayScale, p.NetworkPerformance, p.PlayPerformance, p.EnableToolBar,
                    p.EnableAutoLogin, p.EnableResumePreview, p.EnableAutoChangeStreamType,
                    p.EnableAutoSyncTime, p.SyncTime, p.SnapshotPicType, p.EnableHighlightShow,
                    p.EnableRuleShow, p.EnableDisconnectMultiStreams, p.EnablePwdSafeTip,
                    p.EnableWheelControlZoom, p.ApplicationMaximizationType,
                    p.EnableDeviceAutoUpgrade, p.UpgradeServerPort, p.VideoSavedPath,
                    p.PictureSavedPath, p.ProfileSavedPath, p.DownloadFileMode, p.EnableHardDecode);
}
// The count is that of the members tied above, so a new field needs a place in Fields and a higher
// number here.
static_assert(std::tuple_size<decltype(Fields(std::declval<SystemConfigParam>()))>::value == 23,
              "every field takes part in the comparison");
} // namespace

bool operator==(const SystemConfigParam &a, const SystemConfigParam &b)
{
    return Fields(a) == Fields(b);
}

} // namespace talvix
