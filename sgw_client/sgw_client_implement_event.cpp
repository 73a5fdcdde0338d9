// Events and GPS subscriptions, capture, alarm outputs, device time and raw
// requests of a login session.
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "sgw_client_exchange.h"
#include "sgw_client_frame.h"
#include "sgw_client_implement.h"
#include "sgw_client_transmit.h"
#include "sgw_log.h"

using sgw::SetLastError;

namespace {

// A short exchange whose XML reply is set into reply (1006 when it is not
// well formed).
int XmlExchange(const CSgwClient &client, const char *method, const SgwXmlDoc &request, SgwXmlDoc &reply)
{
    char buffer[1024];
    int len = 0;
    // When the exchange fails, no last error is set here, so whatever sgw::Exchange left is what
    // the host reads. Only a reply that arrives but cannot be read as XML gets its code from this
    // function.
    if (sgw::Exchange(client.TgwIp(), client.TgwPort(), method, request, buffer, sizeof(buffer), &len) != 0)
        return -1;
    if (!reply.SetText(buffer)) {
        SetLastError(SGW_ERR_RSP_INVALID);
        return -1;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------- events and GPS

int CSgwClient::Subscribe(const char *method, const char *command, const char *indexCode, const char *url,
                          bool withUrl)
{
    // All four event and GPS calls end up here and differ only in command word, log name and URL.
    // A null url is turned into empty text before the request is built, and withUrl tells the
    // request separately whether a URL belongs in it, so an empty URL and no URL stay distinct.
    CTgwSubscribeReq req(command, indexCode, url ? url : "", withUrl);
    SgwXmlDoc request;
    req.FormSubscribeReq(request);
    char buffer[1024];
    SgwXmlDoc reply;
    TgwCommonRsp head;
    // On failure the last error is left as the exchange set it; it is cleared to 0 only after a
    // successful answer.
    if (sgw::CommonExchange(m_tgwIp, m_tgwPort, method, request, buffer, sizeof(buffer), reply, head) != 0)
        return -1;
    SetLastError(0);
    return 0;
}

int CSgwClient::SubscribeEvent(const SgwSubscribeInfo *info)
{
    // The texts made by SgwFieldText are temporaries that live until this whole call has returned,
    // so their c_str() pointers stay valid inside Subscribe. Storing such a pointer in a variable
    // first would leave it dangling.
    return Subscribe("CSgwClient::SubscribeEvent", "EVENT_SUBINFO", SgwFieldText(info->szDevIndexCode).c_str(),
                     SgwFieldText(info->szUrl).c_str(), true);
}

int CSgwClient::DeSubscribeEvent(const char *indexCode)
{
    // Cancelling needs only the index code: the null URL becomes empty text in Subscribe, and
    // false keeps the request marked as having none.
    return Subscribe("CSgwClient::DeSubscribeEvent", "EVENT_DESUBINFO", indexCode, nullptr, false);
}

int CSgwClient::SubscribeGps(const SgwSubscribeInfo *info)
{
    return Subscribe("CSgwClient::SubscribeGps", "GPS_SUBINFO", SgwFieldText(info->szDevIndexCode).c_str(),
                     SgwFieldText(info->szUrl).c_str(), true);
}

int CSgwClient::DeSubscribeGps(const char *indexCode)
{
    return Subscribe("CSgwClient::DeSubscribeGps", "GPS_DESUBINFO", indexCode, nullptr, false);
}

// ---------------------------------------------------------------- capture

int CSgwClient::CaptureImg(const SgwCaptureRequest *request, char *buffer, int size, int *imageLen)
{
    const char *func = "CSgwClient::CaptureImg";
    const int kReplySize = 4194304;
    CTgwCapImgReq req(*request);
    SgwXmlDoc doc;
    req.FormCapImgReq(doc);
    // The picture comes back in the same reply as its status, so the buffer is 4194304 bytes (4
    // MiB) and is taken from the heap instead of the stack. The unique_ptr frees it on every
    // return below.
    std::unique_ptr<char[]> reply = sgw::NewReplyBuffer(kReplySize, func, "New szRcvBuf when capture img failed!");
    if (!reply)
        return -1;
    int len = 0;
    if (sgw::Exchange(m_tgwIp, m_tgwPort, func, doc, reply.get(), kReplySize, &len) != 0)
        return -1;
    uint32_t status = 0;
    const char *picture = nullptr;
    uint32_t pictureLen = 0;
    // The parser hands back a pointer and a length, not a copy. The bytes are copied to the host
    // further down, while reply is still alive.
    if (CTgwCapImgReq::ParseCapImgRsp(reply.get(), len, &status, &picture, &pictureLen) != 0) {
        SetLastError(SGW_ERR_RSP_INVALID);
        return -1;
    }
    // The gateway's own status becomes the last error, so a status of 500 gives -1 with last error
    // 500. This is tested before the size, and neither buffer nor imageLen has been written yet.
    if (status != 200) {
        SetLastError(static_cast<int>(status));
        return -1;
    }
    // A size of 0 or less holds nothing.
    const uint32_t room = size > 0 ? static_cast<uint32_t>(size) : 0;
    // The picture is given whole or not at all. With a size of 1000, a picture of 1000 bytes
    // passes and one of 1001 is refused; with a size of -1 room is 0 and only an empty picture
    // passes. The needed size goes to the log, not to imageLen.
    if (pictureLen > room) {
        SGWLOG(1, func, "Capture buffer:%d is small than image size:%d!", size, static_cast<int>(pictureLen));
        SetLastError(SGW_ERR_CAPTURE_BUFFER_SMALL);
        return -1;
    }
    *imageLen = static_cast<int>(pictureLen);
    // An empty picture counts as success with a length of 0. The test keeps memcpy from being
    // called with a picture pointer that may still be null.
    if (pictureLen > 0)
        std::memcpy(buffer, picture, pictureLen);
    SetLastError(0);
    return 0;
}

int CSgwClient::CapturePicSave(const SgwCapturePicSaveRequest *request, char *url, int size)
{
    CTgwCapturePicSaveReq req(*request);
    SgwXmlDoc doc;
    req.FormCapturePicSaveReq(doc);
    SgwXmlDoc reply;
    if (XmlExchange(*this, "CSgwClient::CapturePicSave", doc, reply) != 0)
        return -1;
    int error = 0;
    // The parser writes the picture's URL into the host's buffer and is given its size. When it
    // fails, it also supplies the code that becomes the last error.
    if (CTgwCapturePicSaveReq::ParseCapturePicSaveRsp(reply, url, size, &error) != 0) {
        SetLastError(error);
        return -1;
    }
    SetLastError(0);
    return 0;
}

// ---------------------------------------------------------------- alarm outputs

int CSgwClient::SetIOStatus(const SgwAlarmOutRequest *request)
{
    CTgwSetAlarmOutReq req;
    req.devIndexCode = SgwFieldText(request->szDevIndexCode);
    req.ioIndex = request->iIoIndex;
    req.status = request->iStatus;
    req.delayTime = request->iDelayTime;
    SgwXmlDoc doc;
    req.FormSetAlarmOutReq(doc);
    SgwXmlDoc reply;
    if (XmlExchange(*this, "CSgwClient::SetIOStatus", doc, reply) != 0)
        return -1;
    ResultRsp head;
    // ParseResultRsp reports success with 1, whereas the other parsers in these calls report it
    // with 0. Testing this one against 0 would turn the meaning round.
    if (ParseResultRsp(reply, &head) != 1) {
        SetLastError(SGW_ERR_RSP_INVALID);
        return -1;
    }
    // A readable reply can still be a refusal: any result other than 200 is passed to the host
    // unchanged as the last error.
    if (head.resultId != 200) {
        SetLastError(head.resultId);
        return -1;
    }
    SetLastError(0);
    return 0;
}

int CSgwClient::GetIOStatus(const SgwAlarmOutRequest *request, int *status)
{
    CTgwGetAlarmOutReq req;
    req.devIndexCode = SgwFieldText(request->szDevIndexCode);
    req.ioIndex = request->iIoIndex;
    SgwXmlDoc doc;
    req.FormGetAlarmOutReq(doc);
    SgwXmlDoc reply;
    if (XmlExchange(*this, "CSgwClient::GetIOStatus", doc, reply) != 0)
        return -1;
    int error = 0;
    // status is handed straight to the parser, so the host should use it only when this method
    // returns 0.
    if (CTgwGetAlarmOutReq::ParseGetAlarmOutRsp(reply, status, &error) != 0) {
        SetLastError(error);
        return -1;
    }
    SetLastError(0);
    return 0;
}

// ---------------------------------------------------------------- device time

int CSgwClient::SetDevTime(const char *method, const char *indexCode, const SgwTime *time, int timeZone)
{
    CTgwSetDevTimeReq req;
    req.devIndexCode = indexCode;
    // Without a time, only the index code is filled in and the request keeps its defaults for the
    // rest; timeZone is then ignored.
    if (time) {
        req.hasTime = true;
        req.timeZone = timeZone;
        req.time = CTgwSetDevTimeReq::FormatTime(*time);
    }
    SgwXmlDoc doc;
    req.FormSetDevTimeReq(doc);
    SgwXmlDoc reply;
    if (XmlExchange(*this, method, doc, reply) != 0)
        return -1;
    TgwCommonRsp head;
    const bool read = ParseCommonRsp(reply, &head) == 0;
    if (!read || head.status != 200) {
        // A refusal passes on the gateway's status, but a reply that cannot be read gives -1 with
        // last error 0. Callers have to go by the return value, not by the last error.
        SetLastError(read ? head.status : 0);
        return -1;
    }
    SetLastError(0);
    return 0;
}

int CSgwClient::SetDeviceTime(const SgwTimeTarget *target, const SgwTime *time)
{
    // The zone comes from the target record here, while SetDeviceTimeEx takes it from the time
    // record.
    return SetDevTime("CSgwClient::SetDeviceTime", SgwFieldText(target->szDevIndexCode).c_str(), time,
                      target->iTimeZone);
}

int CSgwClient::SetDeviceTimeEx(const char *indexCode, const SgwZonedTime *time)
{
    // A null time must not be dereferenced for its members, so both arguments are chosen
    // separately. The 0 passed as zone then has no effect, because SetDevTime reads the zone only
    // together with a time.
    return SetDevTime("CSgwClient::SetDeviceTimeEx", indexCode, time ? &time->stTime : nullptr,
                      time ? time->iTimeZone : 0);
}

// ---------------------------------------------------------------- raw requests

int CSgwClient::SendWithWaitRsp(const void *request, int requestLen, void *reply, int replySize, int *received)
{
    const char *func = "SGW_SendWithWaitRSP";
    // The host's bytes and a zero of our own: nothing past its length is read.
    std::unique_ptr<char[]> frame;
    // The limit keeps requestLen + 1 within an int. A request of INT_MAX - 32 bytes or more gets
    // no buffer and so takes the same path as a failed allocation just below.
    if (requestLen < INT_MAX - 32)
        frame.reset(new (std::nothrow) char[static_cast<size_t>(requestLen) + 1]);
    if (!frame) {
        SGWLOG(1, func, "Transmit with Sgw failed!");
        SetLastError(SGW_ERR_TRANSMIT_FAIL);
        return -1;
    }
    std::memcpy(frame.get(), request, static_cast<size_t>(requestLen));
    frame[static_cast<size_t>(requestLen)] = '\0';
    // The added zero is sent as part of the request: a request of 10 bytes goes out as 11.
    if (TransmitSendWithWaitRsp(m_tgwIp.c_str(), static_cast<uint16_t>(m_tgwPort), frame.get(), requestLen + 1,
                                static_cast<char *>(reply), replySize, received) != 0) {
        SGWLOG(1, func, "Transmit with Sgw failed!");
        SetLastError(SGW_ERR_TRANSMIT_FAIL);
        return -1;
    }
    // A reply that exactly fills the buffer is refused too, so with a replySize of 100 at most 99
    // bytes are accepted. The bytes may already be in the host's buffer when -1 is returned.
    if (*received >= replySize) {
        SGWLOG(1, func, "*pRecvRealLen>=iOutBufferSize!");
        SetLastError(SGW_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // The last error is not reset here, unlike in the other calls above, so after a success it may
    // still hold an older code.
    return 0;
}
