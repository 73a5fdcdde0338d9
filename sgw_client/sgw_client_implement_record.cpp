// The session's record searches and record schedule.
#include <memory>
#include <new>

#include "sgw_client_frame.h"
#include "sgw_client_handle.h"
#include "sgw_client_implement.h"
#include "sgw_client_protocol.h"
#include "sgw_log.h"
#include "tgw_client_device_record.h"

using sgw::SetLastError;

namespace {

// Makes a search, starts it with start and registers it; the find handle
// or -1. The camera is not looked up: its index code goes to the gateway.
template <typename Start>
int RunSearch(const std::string &ip, int port, const char *indexCode, Start start)
{
    std::shared_ptr<CDeviceRecord> record;
    try {
        record = std::make_shared<CDeviceRecord>(ip, port);
    } catch (const std::bad_alloc &) {
        SetLastError(SGW_ERR_ALLOC_FAIL);
        return -1;
    }
    if (start(*record) != 0)
        return -1; // the search goes with its connection
    const int handle = CSgwClientHandle::Instance()->AddRecord(record);
    if (handle == -1)
        return -1;
    SetLastError(0);
    SGWLOG(1, "CSgwClient::FindRecordFiles", "FindRecordFiles chan:%s file handle:%d success!",
           SgwFieldText(indexCode, 128).c_str(), handle);
    return handle;
}

} // namespace

int CSgwClient::FindRecordFiles(const SgwFindCondition *condition)
{
    return RunSearch(m_tgwIp, m_tgwPort, condition->szCameraIndexCode,
                     [condition](CDeviceRecord &r) { return r.FindRecordFiles(condition); });
}

int CSgwClient::SmartSearchRecordFiles(const SgwSmartFindCondition *condition)
{
    return RunSearch(m_tgwIp, m_tgwPort, condition->szCameraIndexCode,
                     [condition](CDeviceRecord &r) { return r.SmartSearchRecordFiles(condition); });
}

int CSgwClient::GetRecordConfig(const char *indexCode, SgwRecordConfig *config)
{
    return CDeviceRecord(m_tgwIp, m_tgwPort).GetRecordConfig(indexCode, config);
}

int CSgwClient::SetRecordConfig(const char *indexCode, SgwRecordConfig *config)
{
    return CDeviceRecord(m_tgwIp, m_tgwPort).SetRecordConfig(indexCode, config);
}
