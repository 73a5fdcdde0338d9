/*
 * Records a notice to the user, then shows it at the lower right of the screen. A Show call writes
 * the call recorder's entry, adds to process-wide lists under one mutex and asks for the popup
 * last, so the lists are filled even where nothing can be shown. A failure's text also goes to the
 * log before the popup, which is told so. The popup is made on the application's thread: a call
 * from there shows it directly, one from another thread queues it. The getters hand out copies of
 * the lists.
 */
#include "viewbroker/InformationMgr.h"

#include <mutex>
#include <thread>

#include <QApplication>
#include <QThread>
#include <QWidget>

#include "callrecorder/CallRecorder.h"
#include "widgetry/InformationDlg.h"
#include "widgetry/QueuedCall.h"

namespace ViewBroker {

namespace {
// One mutex guards the three lists below. Their accessors do not lock, so a caller must hold it
// for as long as it uses the reference. The mutex and the lists are allocated once and never
// freed, so a thread still giving notices while statics are destroyed at exit finds them intact.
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
std::vector<CInformationMgr::Record> &Records()
{
    static auto *records = new std::vector<CInformationMgr::Record>;
    return *records;
}

// The record and its event go in under one lock, so ClearShownNotices cannot fall between them and
// leave an event whose record is gone. The widget is stored as an address and not touched. Call it
// without the mutex held: std::mutex is not recursive.
void Keep(const char *kind, const QString &strText, const QWidget *pParent, bool bEvent)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Records().push_back(CInformationMgr::Record{QString::fromLatin1(kind), strText, pParent,
                                                std::this_thread::get_id()});
    if (bEvent)
        Events().push_back(strText);
}

// bLogged: the text is in the log already, as a failure told.
void ShowNow(const QString &strText, QWidget *pParent, bool bLogged)
{
    if (QWidget *notice = Widgetry::CInformationDlg::PopUpAtScreenRightBottom(strText, pParent, bLogged))
        notice->setObjectName(QStringLiteral("ViewBrokerNotice"));
}

void ShowAtRightBottom(const QString &strText, QWidget *pParent, bool bLogged = false)
{
    // Only a widget application can show anything, and only on its GUI
    // thread; another thread hands the notice over and goes on.
    QCoreApplication *app = QCoreApplication::instance();
    // The cast gives null both for a missing application object and for one without widgets, so
    // app is not null below.
    if (qobject_cast<QApplication *>(app) == nullptr)
        return;
    // The queued call passes no parent, since the widget could be destroyed before the call runs.
    // The text is captured by value, so it outlives the caller's string.
    if (QThread::currentThread() == app->thread())
        ShowNow(strText, pParent, bLogged);
    else
        Widgetry::PostQueuedCall(app, [strText, bLogged] { ShowNow(strText, nullptr, bLogged); });
}

void RecordAtScreenRightBottom(const QString &strText, QWidget *pParent, bool bFlag1, bool bFlag2, bool bFlag3)
{
    CallRecorder::Record("ViewBroker", "CInformationMgr::ShowInformationAtScreenRightBottom",
                         CallRecorder::Quote(strText.toStdString()) + (bFlag1 ? ", true" : ", false") +
                             (bFlag2 ? ", true" : ", false") + (bFlag3 ? ", true" : ", false"));
    Keep("ShowInformationAtScreenRightBottom", strText, pParent, false);
}

void RecordAndAddEvent(const QString &strText, QWidget *pParent)
{
    CallRecorder::Record("ViewBroker", "CInformationMgr::ShowInfoAtRightBottomANDAddEvent",
                         CallRecorder::Quote(strText.toStdString()));
    Keep("ShowInfoAtRightBottomANDAddEvent", strText, pParent, true);
}

} // namespace

// With the name "Cam 1", the message "offline" and the error "timeout", the result is "Cam 1:
// offline" with "timeout" on a second line. The line break is left out when nothing stands before
// it, so an error text alone comes back unchanged.
QString CInformationMgr::FailureText(const QString &strErrorInfo, const QString &strName,
                                     const QString &strMessage)
{
    QString text = strName.isEmpty() ? strMessage : strName + QStringLiteral(": ") + strMessage;
    if (!strErrorInfo.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + strErrorInfo;
    return text;
}

void CInformationMgr::ShowInformationAtScreenRightBottom(const QString &strText, QWidget *pParent,
                                                         bool bFlag1, bool bFlag2, bool bFlag3)
{
    RecordAtScreenRightBottom(strText, pParent, bFlag1, bFlag2, bFlag3);
    ShowAtRightBottom(strText, pParent);
}

void CInformationMgr::ShowInfoAtRightBottomANDAddEvent(const QString &strText, QWidget *pParent)
{
    RecordAndAddEvent(strText, pParent);
    ShowAtRightBottom(strText, pParent);
}

// The text is logged on the calling thread before the popup is asked for, so the log has it even
// where ShowAtRightBottom returns early for want of a widget application.
void CInformationMgr::ShowFailureAtScreenRightBottom(const QString &strText, QWidget *pParent)
{
    Widgetry::CInformationDlg::LogToldFailure(strText);
    RecordAtScreenRightBottom(strText, pParent, false, false, false);
    ShowAtRightBottom(strText, pParent, true);
}

void CInformationMgr::ShowFailureAndAddEvent(const QString &strText, QWidget *pParent)
{
    Widgetry::CInformationDlg::LogToldFailure(strText);
    RecordAndAddEvent(strText, pParent);
    ShowAtRightBottom(strText, pParent, true);
}

void CInformationMgr::ShowSnapshotAtScreenRightBottom(const QString &strPicturePath, QWidget *pParent)
{
    CallRecorder::Record("ViewBroker", "CInformationMgr::ShowSnapshotAtScreenRightBottom",
                         CallRecorder::Quote(strPicturePath.toStdString()));
    Keep("ShowSnapshotAtScreenRightBottom", strPicturePath, pParent, false);
    ShowAtRightBottom(strPicturePath, pParent);
}

void CInformationMgr::ShowEventInformation(const QString &strText)
{
    CallRecorder::Record("ViewBroker", "CInformationMgr::ShowEventInformation",
                         CallRecorder::Quote(strText.toStdString()));
    Keep("ShowEventInformation", strText, nullptr, true);
    ShowAtRightBottom(strText, nullptr);
}

void CInformationMgr::ShowLastErrorInfo(const QString &strErrorInfo, const QString &strName,
                                        const QString &strMessage, QWidget *pParent)
{
    CallRecorder::Record("ViewBroker", "CInformationMgr::ShowLastErrorInfo",
                         CallRecorder::Quote(strErrorInfo.toStdString()) + ", " +
                             CallRecorder::Quote(strName.toStdString()) + ", " +
                             CallRecorder::Quote(strMessage.toStdString()));
    // The record holds the message alone, the notice added next all three parts. Keep has released
    // the mutex before the block below takes it, so another thread's notice can come between and
    // the two lists need not agree in order.
    Keep("ShowLastErrorInfo", strMessage, pParent, false);
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Notices().push_back(Notice{strErrorInfo, strName, strMessage});
    }
    const QString text = FailureText(strErrorInfo, strName, strMessage);
    Widgetry::CInformationDlg::LogToldFailure(text);
    ShowAtRightBottom(text, pParent, true);
}

// The copy is made before the lock is released, so the caller can walk it while other threads add
// notices.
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

std::vector<CInformationMgr::Record> CInformationMgr::GetRecords()
{
    std::lock_guard<std::mutex> lock(Mutex());
    return Records();
}

// The call recorder's entries and popups already asked for are left as they are.
void CInformationMgr::ClearShownNotices()
{
    std::lock_guard<std::mutex> lock(Mutex());
    Notices().clear();
    Events().clear();
    Records().clear();
}

} // namespace ViewBroker
