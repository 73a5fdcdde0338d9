// Device-plug-in stream and playback sessions (CDevicePreview).
#include "sgw_client_preview.h"

#include <cstring>
#include <new>

#include "play_sdk/play_plugin_mgr.h"
#include "sgw_client_frame.h"
#include "sgw_client_handle.h"
#include "sgw_log.h"

using sgw::SetLastError;

namespace {

// Runs one stream or playback session against a device plug-in and hands its data to a play port
// and to the host's callbacks. A constructor copies the request and points the plug-in's stream
// record into that copy; a start call then creates the plug-in object, whose data arrives in
// OnStreamData. Control calls pass through a gate that the stop calls close, so a stopped session
// answers with an error. Halt is the teardown shared by the stop calls and the destructor.
const char kOrra[] = "orra";
const char kRo8[] = "ro8";
const char kZodu[] = "zodu";

// The play port's kind for a plug-in's streams.
const char *PlayKind(int devType)
{
    // Compares addresses, not text; this holds because PluginIdOf returns these same arrays. Type
    // 20001 gives "orra", type 5 gives "zodu" although its plug-in is "ro8".
    return CDevicePreview::PluginIdOf(devType) == kOrra ? kOrra : kZodu;
}

// The plug-in's stream record: its texts point into the session's own copy.
template <typename Record>
DeviceStreamParam StreamParamOf(const Record &r)
{
    DeviceStreamParam p;
    std::memset(&p, 0, sizeof(p));
    // The record keeps pointers, so r must outlive it; the constructors therefore pass their
    // member copy, not the caller's request.
    p.pszDevIp = r.szDevIp;
    p.uPort = static_cast<uint16_t>(r.iDevPort);
    p.iChannel = r.iChannel;
    p.iStreamType = r.iStreamType;
    // Inverted on the way: transport 0 sets the TCP flag, any other value clears it.
    p.iTcp = r.iTransType == 0 ? 1 : 0;
    p.pszUserName = r.szUserName;
    p.pszPassword = r.szPassword;
    p.pszDevIndexCode = r.szDevIndexCode;
    return p;
}

} // namespace

const char *CDevicePreview::PluginIdOf(int devType)
{
    // Both ends belong to the range: 20000 and 29999 give "orra", 19999 and 30000 give "ro8".
    return devType >= 20000 && devType <= 29999 ? kOrra : kRo8;
}

CDevicePreview::CDevicePreview() = default;

CDevicePreview::CDevicePreview(const SgwDeviceStreamRequest &request, SGW_STREAM_DATA_EX_CB dataEx)
    : m_pluginId(PluginIdOf(request.iDevType)),
      m_devType(request.iDevType),
      m_user(request.uUser),
      m_data(request.cb.pfnData),
      m_dataEx(dataEx),
      m_play(request.hPlayWnd, PlayKind(request.iDevType)),
      m_request(request)
{
    m_stream = StreamParamOf(m_request);
}

CDevicePreview::CDevicePreview(const SgwDevicePlayBackInfo &playBack)
    : m_pluginId(PluginIdOf(playBack.iDevType)),
      m_devType(playBack.iDevType),
      m_user(playBack.uUser),
      m_dataEx(playBack.pfnDataEx),
      m_play(playBack.hPlayWnd, PlayKind(playBack.iDevType)),
      m_bPlayBack(true),
      m_playBack(playBack),
      m_begin(SgwAbsTimeOf(playBack.stBeginTime)),
      m_end(SgwAbsTimeOf(playBack.stEndTime))
{
    m_stream = StreamParamOf(m_playBack);
}

// Bypasses the gate, so a session that was not stopped is torn down too. After an earlier stop
// m_object is empty and Halt just releases the port again.
CDevicePreview::~CDevicePreview()
{
    // Nothing may call back into a freed session.
    if (m_bPlayBack)
        Halt(m_bReverse ? DEVOBJ_StopPlayBackByReverse : DEVOBJ_StopPlayBack);
    else
        Halt(DEVOBJ_StopStream);
    std::memset(m_request.szPassword, 0, sizeof(m_request.szPassword));
    std::memset(m_playBack.szPassword, 0, sizeof(m_playBack.szPassword));
}

// Has to come before the start call, since Start alone reads the address.
void CDevicePreview::SetLocalAddress(const char address[SGW_LOCAL_ADDRESS_LEN])
{
    m_bBind = true;
    std::memcpy(m_localAddress.szLocalIp, address, sizeof(m_localAddress.szLocalIp));
}

// Any entry other than the two playback ones starts a live stream. On success m_object stays for
// the control calls; on failure it is empty and the last error is set.
int CDevicePreview::Start(int entry)
{
    m_object.reset(new (std::nothrow) CDeviceObject(m_pluginId));
    if (!m_object) {
        SetLastError(SGW_ERR_ALLOC_FAIL);
        return -1;
    }
    if (m_bBind) {
        // At most 15 characters and a zero: the plug-in's field is 16 bytes.
        DeviceLocalAddress address;
        std::memset(&address, 0, sizeof(address));
        std::memcpy(address.szLocalIp, m_localAddress.szLocalIp,
                    ::strnlen(m_localAddress.szLocalIp, sizeof(address.szLocalIp) - 1));
        address.iEnable = 1;
        m_object->SetLocalIP(&address);
    }
    const DevicePlayBackParam playBack{&m_stream, &m_begin, &m_end, m_playBack.iOptionA};
    int result;
    switch (entry) {
    case DEVOBJ_StartPlayBack: result = m_object->StartPlayBack(&playBack, OnStreamData, this); break;
    case DEVOBJ_StartPlayBackByReverse:
        result = m_object->StartPlayBackByReverse(&playBack, OnStreamData, this);
        break;
    default: result = m_object->StartStream(&m_stream, OnStreamData, this); break;
    }
    if (result == 0)
        return 0;
    // The error must be fetched before the object is destroyed and reset.
    SetLastError(m_object->GetLastError());
    m_object->DestroyInstance();
    m_object.reset();
    return -1;
}

int CDevicePreview::StartStream()
{
    return Start(DEVOBJ_StartStream);
}

int CDevicePreview::StartPlayBack(int reverse)
{
    // Kept for the destructor, which has no argument to tell the direction. Only 1 means reverse;
    // 2 plays forward.
    m_bReverse = reverse == 1;
    return Start(m_bReverse ? DEVOBJ_StartPlayBackByReverse : DEVOBJ_StartPlayBack);
}

// Stops the plug-in before releasing the play port, because OnStreamData feeds that port. Without
// an object, as after a failed start, just the port is released.
void CDevicePreview::Halt(int entry)
{
    if (m_object) {
        switch (entry) {
        case DEVOBJ_StopPlayBack: m_object->StopPlayBack(); break;
        case DEVOBJ_StopPlayBackByReverse: m_object->StopPlayBackByReverse(); break;
        default: m_object->StopStream(); break;
        }
        m_object->DestroyInstance();
        m_object.reset();
    }
    m_play.Release();
}

bool CDevicePreview::StopStream()
{
    // A gate that is already closed means another call took over the stop, so this one must not
    // tear down again.
    if (!m_gate.Close())
        return false;
    Halt(DEVOBJ_StopStream);
    return true;
}

bool CDevicePreview::StopPlayBack(int reverse)
{
    if (!m_gate.Close())
        return false;
    Halt(reverse == 1 ? DEVOBJ_StopPlayBackByReverse : DEVOBJ_StopPlayBack);
    return true;
}

int CDevicePreview::StopPlayBack(int handle, int reverse)
{
    if (!StopPlayBack(reverse)) { // stopped meanwhile by another call
        SetLastError(SGW_ERR_PLAYBACK_HANDLE_NOEXIST);
        return -1;
    }
    CSgwClientHandle::Instance()->RemoveDevicePreview(handle);
    return 0;
}

// Turns a plug-in result into 0 or -1 and records the reason; an empty m_object counts as a
// missing entry.
int CDevicePreview::Result(int result)
{
    if (result == 0)
        return 0;
    SetLastError(m_object ? m_object->GetLastError() : SGW_ERR_PLUGIN_ENTRY_MISSING);
    return -1;
}

// The gate is held until the return, so it also covers the GetLastError call inside Result.
// stoppedError lets each caller choose the error for a closed gate.
template <typename Call>
int CDevicePreview::Control(int stoppedError, Call call)
{
    CSessionGate::Use use(m_gate);
    if (!use) {
        SetLastError(stoppedError);
        return -1;
    }
    return Result(m_object ? call(*m_object) : -1);
}

int CDevicePreview::GetVideoParam(SgwVideoParam *param)
{
    // Read into locals first, so param keeps its old values on failure. With 10, 20, 30, 40 from
    // the plug-in, iValue1 becomes 40 and iValue3 becomes 10.
    int32_t v[4] = {};
    if (Control(SGW_ERR_VIDEO_PARAM_HANDLE,
                [&](CDeviceObject &o) { return o.GetVideoParam(&v[0], &v[1], &v[2], &v[3]); }) != 0)
        return -1;
    // The plug-in's order is third, second, fourth, first.
    param->iValue3 = v[0];
    param->iValue2 = v[1];
    param->iValue4 = v[2];
    param->iValue1 = v[3];
    return 0;
}

int CDevicePreview::SetVideoParam(const SgwVideoParam *param)
{
    return Control(SGW_ERR_VIDEO_PARAM_HANDLE, [param](CDeviceObject &o) {
        // Same order as in GetVideoParam, so values read there can be written back unchanged.
        return o.SetVideoParam(param->iValue3, param->iValue2, param->iValue4, param->iValue1);
    });
}

int CDevicePreview::PauseStream()
{
    return Control(SGW_ERR_PLAYBACK_HANDLE_NOEXIST, [](CDeviceObject &o) { return o.PauseStream(); });
}

int CDevicePreview::ResumeStream()
{
    return Control(SGW_ERR_PLAYBACK_HANDLE_NOEXIST, [](CDeviceObject &o) { return o.ResumeStream(); });
}

int CDevicePreview::SetStreamScale(double scale)
{
    return Control(SGW_ERR_PLAYBACK_HANDLE_NOEXIST, [scale](CDeviceObject &o) { return o.SetStreamScale(scale); });
}

int CDevicePreview::SeekStreamByRelTime(int first, int second)
{
    return Control(SGW_ERR_PLAYBACK_HANDLE_NOEXIST,
                   [=](CDeviceObject &o) { return o.SeekStreamByRelTime(first, second); });
}

int CDevicePreview::SeekStreamByAbsTime(const SgwTime *begin, const SgwTime *end)
{
    // Checked before the gate, so a null pointer is reported even on a stopped session.
    if (!begin || !end) {
        SetLastError(SGW_ERR_PTR_PARA_NULL);
        return -1;
    }
    const SgwAbsTime b = SgwAbsTimeOf(*begin);
    const SgwAbsTime e = SgwAbsTimeOf(*end);
    return Control(SGW_ERR_PLAYBACK_HANDLE_NOEXIST, [&](CDeviceObject &o) { return o.SeekStreamByAbsTime(&b, &e); });
}

int CDevicePreview::OnStreamData(uintptr_t value, int blockType, SgwDataBlock *block, void *user)
{
    CDevicePreview *p = static_cast<CDevicePreview *>(user);
    if (!p || !block)
        return 0;
    SgwDataBlock data = *block;
    int type = blockType;
    uint8_t copy[SGW_WRAPPED_HEADER_SIZE];
    if (blockType == SGW_BLOCK_WRAPPED_HEADER) {
        // A short or lying record is neither handed on nor played.
        if (!SgwUnwrapStreamHeader(*block, copy, &data))
            return 0;
        type = SGW_BLOCK_HEADER;
    }
    // The play port comes first because the host's callback may end the session, and m_play with
    // it.
    p->m_play.Feed(type, data.pData, data.iLength);
    // A host may stop the stream from its callback: the session is not
    // touched once the host has it.
    const SGW_STREAM_DATA_EX_CB dataEx = p->m_dataEx;
    const uintptr_t hostUser = p->m_user;
    if (p->m_data)
        p->m_data(type, data.pData, data.iLength, hostUser);
    if (dataEx)
        dataEx(value, type, &data, hostUser);
    return 0;
}
