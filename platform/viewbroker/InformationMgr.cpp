#include "viewbroker/InformationMgr.h"

#include <mutex>

#include "callrecorder/CallRecorder.h"

namespace ViewBroker {

namespace {
std::mutex &Mutex()
{
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}
std::vector<CInformationMgr::Notice> &Notices()
{
    static auto *notices = new std::vector<CInformationMgr::Notice>;
    return *notices;
}
} // namespace

void CInformationMgr::ShowLastErrorInfo(const QString &strErrorInfo, const QString &strName,
                                        const QString &strMessage, QWidget *)
{
    CallRecorder::Record("ViewBroker", "CInformationMgr::ShowLastErrorInfo",
                         CallRecorder::Quote(strErrorInfo.toStdString()) + ", " +
                             CallRecorder::Quote(strName.toStdString()) + ", " +
                             CallRecorder::Quote(strMessage.toStdString()));
    std::lock_guard<std::mutex> lock(Mutex());
    Notices().push_back(Notice{strErrorInfo, strName, strMessage});
}

std::vector<CInformationMgr::Notice> CInformationMgr::GetShownNotices()
{
    std::lock_guard<std::mutex> lock(Mutex());
    return Notices();
}

void CInformationMgr::ClearShownNotices()
{
    std::lock_guard<std::mutex> lock(Mutex());
    Notices().clear();
}

} // namespace ViewBroker
