// Status and ability queries of a login session.
#include <cstring>
#include <string>
#include <vector>

#include "sgw_client_exchange.h"
#include "sgw_client_frame.h"
#include "sgw_client_implement.h"
#include "sgw_log.h"

using sgw::SetLastError;

namespace {

// Work status and ability replies get this much from the heap; the two resource status queries
// make do with smaller buffers on the stack.
const size_t kBigReply = 65536;
const char kMallocRcvBuf[] = "Malloc memory szRcvBuf failed!";

} // namespace

int CSgwClient::QueryResStatus(const SgwResQuery *query, int *status)
{
    *status = 0;
    CTgwQueryResStatusReq req;
    // Only the camera type is told apart. Every other resource type is asked about as a
    // non-camera.
    req.camera = query->iResType == SGW_RES_CAMERA;
    req.indexCode = SgwFieldText(query->szIndexCode);
    SgwXmlDoc request;
    req.FormQueryResStatusReq(request);
    char buffer[1024];
    int network = 0;
    // The lambda writes to a local variable, so a reply that fails halfway cannot leave a partial
    // value with the host: status stays at the 0 set on entry unless the whole query succeeds.
    if (sgw::AskGateway(
            m_tgwIp, m_tgwPort, "CSgwClient::QueryResStatus", request, buffer, sizeof(buffer),
            [&](SgwXmlDoc &reply, TgwCommonRsp &) { return CTgwQueryResStatusReq::ParseQueryResStatusRsp(reply, &network); },
            SGW_ERR_GATEWAY_REFUSED) != 0)
        return -1;
    *status = network;
    return 0;
}

int CSgwClient::QueryResStatusBatch(const SgwResQuery *devices, int count, SgwResStatus *status, int statusCount)
{
    const char *func = "CSgwClient::QueryResStatusBatch";
    CTgwGetABatchDevStatusReq req;
    // Types are checked while the codes are collected, before anything is sent. One entry that is
    // not a device therefore refuses the whole batch: with five entries and a camera in third
    // place, no request goes out.
    for (int i = 0; i < count; ++i) {
        if (devices[i].iResType != SGW_RES_DEVICE) {
            SetLastError(SGW_ERR_NOT_SUPPORT);
            SGWLOG(4, func, "QueryResStatusBatch failed, SGW_ERR_NOT_SUPPORT(%d).", SGW_ERR_NOT_SUPPORT);
            return -1;
        }
        req.devIndexCodes.push_back(SgwFieldText(devices[i].szIndexCode));
    }
    SgwXmlDoc request;
    req.FormGetABatchDevStatusReq(request);
    char buffer[40960];
    int len = 0;
    if (sgw::Exchange(m_tgwIp, m_tgwPort, func, request, buffer, sizeof(buffer), &len) != 0)
        return -1;
    SgwXmlDoc reply;
    ResultRsp head;
    // The text has to be set before the result is parsed, and the short circuit keeps that order.
    // ParseResultRsp returns 1 on success, not 0.
    if (!reply.SetText(buffer) || ParseResultRsp(reply, &head) != 1) {
        SetLastError(SGW_ERR_RSP_INVALID);
        return -1;
    }
    if (head.resultId != 200) {
        SetLastError(head.resultId);
        return -1;
    }
    // A negative result is reported as too little room in the host's status array, whose capacity
    // is statusCount. That array is separate from devices, so its size need not equal count.
    if (CTgwGetABatchDevStatusReq::ParseGetABatchDevStatusRsp(reply, status, statusCount) < 0) {
        SetLastError(SGW_ERR_BUFFER_TOO_SMALL);
        SGWLOG(4, func, "QueryResStatusBatch failed, SGW_ERR_BUFFER_TOO_SMALL(%d).", SGW_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}

// Both work status calls share this; extended selects the form of the request and method is the
// name used for logging. The answer is the params part of the common reply, handed on as XML text.
int CSgwClient::QueryWorkStatus(const char *method, bool extended, const char *indexCode, char *out, int size)
{
    // All size bytes are cleared first, so on each early return below the host finds an empty text
    // and not its old content.
    std::memset(out, 0, static_cast<size_t>(size));
    CTgwQueryDeviceWorkStatusReq req;
    req.extended = extended;
    req.devIndexCode = indexCode;
    SgwXmlDoc request;
    req.FormQueryDeviceWorkStatusReq(request);
    std::unique_ptr<char[]> buffer = sgw::NewReplyBuffer(kBigReply, method, kMallocRcvBuf);
    if (!buffer)
        return -1;
    SgwXmlDoc reply;
    TgwCommonRsp head;
    if (sgw::CommonExchange(m_tgwIp, m_tgwPort, method, request, buffer.get(), static_cast<int>(kBigReply), reply,
                            head) != 0)
        return -1;
    return sgw::GiveXmlAnswer(head.params, SGW_ERR_RSP_INVALID, out, size);
}

int CSgwClient::QueryDeviceWorkStatus(const char *indexCode, char *out, int size)
{
    return QueryWorkStatus("CSgwClient::QueryDeviceWorkStatus", false, indexCode, out, size);
}

int CSgwClient::QueryDeviceWorkStatusEx(const char *indexCode, char *out, int size)
{
    return QueryWorkStatus("CSgwClient::QueryDeviceWorkStatusEx", true, indexCode, out, size);
}

int CSgwClient::GetDeviceAbility(const SgwAbilityQuery *query, char *out, int size)
{
    const char *func = "CSgwClient::GetDeviceAbility";
    std::memset(out, 0, static_cast<size_t>(size));
    CTgwQueryDeviceAbilityReq req;
    // Extra parameters are optional: a null pointer or a length of 0 or less leaves them empty and
    // skips the XML check.
    if (query->pExtParams && query->iExtParamsLen > 0) {
        // The text ends at the first zero or at the stated length, whichever comes first. A length
        // of 100 with a zero at offset 20 gives 20 characters, and a text without a zero is not
        // read past its length.
        req.extParams.assign(query->pExtParams,
                             ::strnlen(query->pExtParams, static_cast<size_t>(query->iExtParamsLen)));
        // Checking the host's XML here refuses a malformed text as a bad parameter before a buffer
        // is allocated or the gateway is contacted.
        if (!SgwXmlDoc(req.extParams.c_str()).IsWellFormed()) {
            SetLastError(SGW_ERR_PARA_INVALID);
            return -1;
        }
    }
    req.indexcode = SgwFieldText(query->szIndexcode);
    req.resType = query->iResType;
    req.command = SgwFieldText(query->szCommand);
    req.version = query->iVersion;
    SgwXmlDoc request;
    req.FormQueryDeviceAbilityReq(request);
    std::unique_ptr<char[]> buffer = sgw::NewReplyBuffer(kBigReply, func, kMallocRcvBuf);
    if (!buffer)
        return -1;
    SgwXmlDoc reply;
    TgwCommonRsp head;
    if (sgw::CommonExchange(m_tgwIp, m_tgwPort, func, request, buffer.get(), static_cast<int>(kBigReply), reply,
                            head) != 0)
        return -1;
    // The code passed for an unusable answer differs from the one in QueryWorkStatus, so hosts can
    // see different last errors from the two calls.
    return sgw::GiveXmlAnswer(head.params, SGW_ERR_GATEWAY_REFUSED, out, size);
}
