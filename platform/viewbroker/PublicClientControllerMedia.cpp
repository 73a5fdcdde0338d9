// The public controller's part for the local media windows.
#include "viewbroker/PublicClientController.h"

#include <QDateTime>
#include <QFileInfo>

#include "EntityInfo.h"
#include "LocalDataManagerInterface.h"
#include "LocalFileInterface.h"
#include "callrecorder/CallRecorder.h"
#include "widgetry/TextConvert.h"

namespace ViewBroker {

// Adds a picture already on disk to the local file index; nothing is written or copied here, and a
// missing path or a directory gives false.
bool CPublicClientController::SavePictureFile(const talvix::CameraStruct &camera,
                                              const std::string &strPicturePath)
{
    CallRecorder::Record("ViewBroker", "CPublicClientController::SavePictureFile",
                         std::to_string(camera.cameraID) + ", " + CallRecorder::Quote(strPicturePath));
    // Read once, so the null check and the call use the same manager.
    talvix::ILocalDataManager *manager = m_pLocalDataManager.load();
    talvix::ILocalFile *index = manager != nullptr ? manager->GetLocalFile() : nullptr;
    const QFileInfo info(Widgetry::ConvertToUnicode(strPicturePath));
    if (index == nullptr || !info.isFile())
        return false;
    // Rounds up to whole KB: 1 byte gives 1, 1024 gives 1, 1025 gives 2, and an empty file gives
    // 0.
    const int sizeKB = static_cast<int>((info.size() + 1023) / 1024);
    // A negative result from the index is its refusal and becomes false.
    return index->AddPictureFile(camera.cameraID, Widgetry::ConvertFromUnicode(info.fileName()), strPicturePath,
                                 QDateTime::currentSecsSinceEpoch(), sizeKB) >= 0;
}

} // namespace ViewBroker
