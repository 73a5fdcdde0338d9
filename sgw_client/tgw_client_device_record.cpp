/*
 * Runs a recording search against a gateway and reads or writes its weekly recording
 * configuration. A search sends one request over m_net, and the receive thread files the replies
 * in m_segments, guarded by m_mutex, and posts m_sem for each reply filed. FindNextRecordFile then
 * hands the segments out one by one until the list is empty and a reply has marked the end;
 * CloseFindRecord finishes the search. The configuration calls share none of this state and use a
 * separate sgw::Exchange per request.
 */
#include "tgw_client_device_record.h"

#include <cstring>

#include "sgw_client_exchange.h"
#include "sgw_client_frame.h"
#include "sgw_client_handle.h"
#include "sgw_client_transmit.h"
#include "sgw_log.h"

using sgw::SetLastError;

namespace {

const int kFirstReplyWaitMs = 7000;
const int kNextReplyWaitMs = 9000;
const int kConfigReplyLen = 2048;
const int kWeekDays = 7;

} // namespace

CDeviceRecord::CDeviceRecord(const std::string &tgwIp, int tgwPort) : m_tgwIp(tgwIp), m_tgwPort(tgwPort)
{
    // Starts at 0, so the first wait blocks until something is posted.
    VYR_SemCreate(&m_sem, 0);
}

CDeviceRecord::~CDeviceRecord()
{
    // The receive thread ends before the semaphore it posts goes.
    m_net.Close();
    VYR_SemDestroy(&m_sem);
}

int CDeviceRecord::RecvCallback(int type, char *body, int len, void *user)
{
    // user is the object that StartSearch registered along with this static function, which is how
    // the plain callback gets back to its instance.
    static_cast<CDeviceRecord *>(user)->OnRecvData(type, body, len);
    return 0;
}

// ---------------------------------------------------------------- search

int CDeviceRecord::FindRecordFiles(const SgwFindCondition *condition)
{
    SgwXmlDoc request;
    const int formed = CTgwFindRecordFileReq::FormFindRecordFileReq(request, *condition);
    return StartSearch("CDeviceRecord::FindRecordFiles", formed, condition->iRecordType, request);
}

int CDeviceRecord::SmartSearchRecordFiles(const SgwSmartFindCondition *condition)
{
    SgwXmlDoc request;
    const int formed = CTgwFindRecordFileReq::FormSmartFindRecordFileReq(request, *condition);
    return StartSearch("CDeviceRecord::SmartSearchRecordFiles", formed, condition->iConditionType, request);
}

int CDeviceRecord::StartSearch(const char *func, int formed, int type, const SgwXmlDoc &request)
{
    const char *ip = m_tgwIp.c_str();
    // A type the request builder refuses ends here, before a connection is opened.
    if (formed != 0) {
        SGWLOG(1, func, "FormFindRecordFileReq rec type:%d not support!", type);
        SetLastError(SGW_ERR_RECORD_TYPE_NOT_SUPPORT);
        VYR_SemPost(m_sem);
        return -1;
    }
    // Registered before connecting, so a reply that comes right after the send already finds its
    // handler.
    m_net.SetRecvCallback(&CDeviceRecord::RecvCallback, this);
    enum { STARTED, BAD_IP, NOT_CONNECTED, NOT_SENT, NO_ANSWER, NOT_FILED } outcome = STARTED;
    const std::string &text = request.Text();
    if (!IsValidIPv4(ip)) {
        outcome = BAD_IP;
    } else if (!m_net.Connect(ip, static_cast<uint16_t>(m_tgwPort))) {
        // The extra byte sends the text's terminating null too.
        outcome = NOT_CONNECTED;
    } else if (!m_net.Send(text.c_str(), static_cast<int>(text.size() + 1), 2)) {
        outcome = NOT_SENT;
    } else if (VYR_SemTimedWait(m_sem, sgw::ScaledTimeoutMs(kFirstReplyWaitMs)) != 0) {
        outcome = NO_ANSWER;
    } else {
        VYR_Guard guard(m_mutex);
        // A successful wait proves only that someone posted, and CloseFindRecord posts as well.
        // m_replied tells whether a reply was really filed. A reply that fails to parse posts
        // nothing, so it ends as NO_ANSWER once the time is up.
        if (!m_replied)
            outcome = NOT_FILED;
    }
    switch (outcome) {
    case STARTED:
        return 0;
    case BAD_IP:
        SGWLOG(1, func, "Sgw ip invalid:%s!", ip);
        SetLastError(0);
        break;
    case NOT_CONNECTED:
        SGWLOG(1, func, "Connect sgw:%s:%d failed!", ip, m_tgwPort);
        break;
    case NOT_SENT:
        SGWLOG(1, func, "Send start talk msg to sgw:%s:%d failed!", ip, m_tgwPort);
        break;
    case NO_ANSWER:
        SGWLOG(1, func, "Recv record files info rsp from sgw:%s:%d timeout!", ip, m_tgwPort);
        break;
    case NOT_FILED:
        SGWLOG(1, func, "Recv record files info rsp from sgw:%s:%d failed!", ip, m_tgwPort);
        break;
    }
    // The invalid address has set its own value above; the other failures share one code and
    // differ only in the log.
    if (outcome != BAD_IP)
        SetLastError(SGW_ERR_TRANSMIT_FAIL);
    m_net.Close();
    VYR_SemPost(m_sem);
    return -1;
}

void CDeviceRecord::OnRecvData(int type, char *body, int)
{
    if (type != 0)
        return;
    // Parsed into locals first, so the lock is held only while the result is filed and a caller of
    // FindNextRecordFile is not held up by the parsing.
    SgwXmlDoc doc;
    SgwSegmentStore fresh;
    bool ended = false;
    int error = 0;
    if (CTgwFindRecordFileReq::ParseFindRecordFileRsp(doc, body, &fresh, &ended, &error) != 0) {
        SGWLOG(1, "CDeviceRecord::OnRecvData", "ParseFindRecordFileRsp failed!");
        return;
    }
    {
        VYR_Guard guard(m_mutex);
        for (const auto &entry : fresh)
            m_segments.insert(entry); // a segment already filed keeps its place
        m_replied = true;
        // Set under the same lock as the segments; otherwise FindNextRecordFile could see the end
        // mark before the last segments are in the list. The latest reply decides the value.
        m_ended = ended;
    }
    VYR_SemPost(m_sem);
}

int CDeviceRecord::FindNextRecordFile(SgwRecordSegment *segment)
{
    std::memset(segment, 0, sizeof(*segment));
    {
        VYR_Guard guard(m_mutex);
        // Filed segments go out before the end mark is looked at, so a final reply with three
        // segments gives three successes and then -1 with last error 0.
        if (!m_segments.empty()) {
            *segment = m_segments.begin()->second;
            m_segments.erase(m_segments.begin());
            return 0;
        }
        if (m_ended) {
            SetLastError(0);
            return -1;
        }
    }
    // Waited for without the lock: the receive thread files under it.
    if (VYR_SemTimedWait(m_sem, sgw::ScaledTimeoutMs(kNextReplyWaitMs)) != 0) {
        SGWLOG(1, "CDeviceRecord::FindNextRecordFile", "FindNextRecordFile failed, timeout!");
        SetLastError(SGW_ERR_TRANSMIT_FAIL);
    } else {
        // A wake-up does not return a segment itself: the caller gets "not ready" and is expected
        // to call again. Posts are counted, so if two replies came in early and StartSearch used
        // up one post, a later wait can return at once on the other.
        SetLastError(SGW_ERR_RECORD_NOT_READY);
    }
    return -1;
}

int CDeviceRecord::CloseFindRecord(int findHandle)
{
    {
        VYR_Guard guard(m_mutex);
        m_segments.clear();
    }
    // Wakes a FindNext still waiting; the semaphore itself goes with the search.
    VYR_SemPost(m_sem);
    m_net.Close();
    // Comes last, so no member is used once the handle has been removed.
    CSgwClientHandle::Instance()->RemoveRecord(findHandle);
    return 0;
}

// ---------------------------------------------------------------- record configuration

int CDeviceRecord::GetRecordConfig(const char *indexCode, SgwRecordConfig *config)
{
    const char *func = "CDeviceRecord::GetRecordConfig";
    if (!config) {
        SetLastError(SGW_ERR_PTR_PARA_NULL);
        return -1;
    }
    std::memset(config, 0, sizeof(*config));
    // The gateway is asked once per day, 0 to 6, and each reply adds its day to the zeroed config.
    // A failure stops the loop, so the days before it may already be filled when -1 is returned.
    for (int day = 0; day < kWeekDays; ++day) {
        CTgwGetRecordConfigReq req;
        // A null code becomes an empty string, since a std::string must not be assigned from a
        // null pointer.
        req.chanIndexCode = indexCode ? indexCode : "";
        req.weekDay = day;
        SgwXmlDoc request;
        req.FormGetRecordConfigReq(request);
        char buffer[kConfigReplyLen];
        int len = 0;
        if (sgw::Exchange(m_tgwIp, m_tgwPort, func, request, buffer, sizeof(buffer), &len) != 0)
            return -1;
        SgwXmlDoc reply;
        int status = 0;
        std::string description;
        if (CTgwGetRecordConfigReq::ParseGetRecordConfigRsp(reply, buffer, day, config, &status, &description) != 0) {
            // With a description other than "OK" the gateway's own status is passed on; a reply
            // that says "OK" but still could not be parsed gets the general refusal code.
            SetLastError(description != "OK" ? status : SGW_ERR_GATEWAY_REFUSED);
            return -1;
        }
    }
    SetLastError(0);
    return 0;
}

int CDeviceRecord::SetRecordConfig(const char *indexCode, const SgwRecordConfig *config)
{
    CTgwSetRecordConfigReq req;
    req.chanIndexCode = indexCode ? indexCode : "";
    SgwXmlDoc request;
    req.FormSetRecordConfigReq(request, *config);
    char buffer[kConfigReplyLen];
    int len = 0;
    if (sgw::Exchange(m_tgwIp, m_tgwPort, "CDeviceRecord::SetRecordConfig", request, buffer, sizeof(buffer), &len) !=
        0)
        return -1;
    SgwXmlDoc reply;
    TgwCommonRsp head;
    // The text has to parse before the common head is read from it, and head is used below only
    // when both steps succeeded.
    if (!reply.SetText(buffer) || ParseCommonRsp(reply, &head) != 0) {
        SetLastError(SGW_ERR_GATEWAY_REFUSED);
        return -1;
    }
    // The description decides about success, not the status, which only serves as the error code.
    if (head.description != "OK") {
        SetLastError(head.status);
        return -1;
    }
    SetLastError(0);
    return 0;
}
