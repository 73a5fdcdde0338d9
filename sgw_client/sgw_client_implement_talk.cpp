// The session's voice talks: at most 16 at a time, each on a long
// connection of its own.
#include <cstring>
#include <memory>
#include <new>

#include "sgw_client_frame.h"
#include "sgw_client_handle.h"
#include "sgw_client_implement.h"
#include "tgw_client_device_talk.h"

using sgw::SetLastError;

namespace {

const size_t kMaxTalks = 16;

} // namespace

int CSgwClient::StartDeviceTalk(const SgwTalkRequest *request)
{
    CSgwClientHandle *registry = CSgwClientHandle::Instance();
    // The place is held from here, so starts running at once cannot pass
    // the limit together; a failed start gives it back.
    if (!registry->ReserveTalkPlace(kMaxTalks)) {
        SetLastError(SGW_ERR_TALK_START_FAIL);
        return -1;
    }
    const int handle = StartReservedTalk(*registry, request);
    if (handle == -1)
        registry->ReleaseTalkPlace();
    return handle;
}

int CSgwClient::StartReservedTalk(CSgwClientHandle &registry, const SgwTalkRequest *request)
{
    SgwResQuery query;
    std::memset(&query, 0, sizeof(query));
    std::memcpy(query.szIndexCode, request->szDevIndexCode, sizeof(query.szIndexCode));
    query.iResType = SGW_RES_DEVICE;
    SgwDeviceInfo device;
    if (QueryResVal(&query, &device) != 0) {
        SetLastError(SGW_ERR_STREAM_REQ_REFUSED);
        return -1;
    }
    std::shared_ptr<CDeviceTalk> talk;
    try {
        talk = std::make_shared<CDeviceTalk>(m_tgwIp, m_tgwPort);
    } catch (const std::bad_alloc &) {
        SetLastError(SGW_ERR_ALLOC_FAIL);
        return -1;
    }
    talk->SetDevice(device);
    if (talk->StartDeviceTalk(request) != 0)
        return -1; // the talk goes with its connection
    const int handle = registry.AddReservedTalk(talk);
    if (handle == -1) {
        SetLastError(SGW_ERR_TALK_REGISTER_FAIL);
        return -1;
    }
    talk->SetHandle(handle);
    SetLastError(0);
    return handle;
}

int CSgwClient::SendTalkData(const SgwTalkData *data)
{
    std::shared_ptr<CDeviceTalk> talk = CSgwClientHandle::Instance()->FindTalk(data->iTalkHandle);
    if (!talk) {
        SetLastError(SGW_ERR_TALK_HANDLE_NOEXIST);
        return -1;
    }
    return talk->SendTalkData(data);
}

int CSgwClient::StopDeviceTalk(int talkHandle)
{
    // Taken out first: a second stop at the same time (from the talk's own
    // callback, say) finds nothing.
    std::shared_ptr<CDeviceTalk> talk = CSgwClientHandle::Instance()->TakeTalk(talkHandle);
    if (!talk) {
        SetLastError(SGW_ERR_TALK_HANDLE_NOEXIST);
        return -1;
    }
    talk->StopDeviceTalk();
    return 0;
}
