#include "viewbroker/InformationMgr.h"

#include <mutex>

#include <QWidget>

#include "callrecorder/CallRecorder.h"
#include "widgetry/InformationDlg.h"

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
std::vector<QString> &Events()
{
    static auto *events = new std::vector<QString>;
    return *events;
}

void ShowAtRightBottom(const QString &strText, QWidget *pParent)
{
    if (QWidget *notice = Widgetry::CInformationDlg::PopUpAtScreenRightBottom(strText, pParent))
        notice->setObjectName(QStringLiteral("ViewBrokerNotice"));
}

} // namespace

void CInformationMgr::ShowInformationAtScreenRightBottom(const QString &strText, QWidget *pParent,
                                                         bool bFlag1, bool bFlag2, bool bFlag3)
{
    CallRecorder::Record("ViewBroker", "CInformationMgr::ShowInformationAtScreenRightBottom",
                         CallRecorder::Quote(strText.toStdString()) + (bFlag1 ? ", true" : ", false") +
                             (bFlag2 ? ", true" : ", false") + (bFlag3 ? ", true" : ", false"));
    ShowAtRightBottom(strText, pParent);
}

void CInformationMgr::ShowInfoAtRightBottomANDAddEvent(const QString &strText, QWidget *pParent)
{
    CallRecorder::Record("ViewBroker", "CInformationMgr::ShowInfoAtRightBottomANDAddEvent",
                         CallRecorder::Quote(strText.toStdString()));
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Events().push_back(strText);
    }
    ShowAtRightBottom(strText, pParent);
}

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

std::vector<QString> CInformationMgr::GetEvents()
{
    std::lock_guard<std::mutex> lock(Mutex());
    return Events();
}

void CInformationMgr::ClearShownNotices()
{
    std::lock_guard<std::mutex> lock(Mutex());
    Notices().clear();
    Events().clear();
}

} // namespace ViewBroker
