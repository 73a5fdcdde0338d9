// Gateway stream and playback sessions (CPreview), the data path they share
// with device-plug-in sessions, and the play port.
#include "sgw_client_preview.h"

#include <cstdio>
#include <cstring>

#include "play_sdk/play_plugin_mgr.h"
#include "sgw_client_frame.h"
#include "sgw_client_handle.h"
#include "sgw_client_protocol.h"
#include "sgw_client_protocol_stream.h"
#include "sgw_client_transmit.h"
#include "sgw_log.h"

using sgw::SetLastError;

// ---------------------------------------------------------------- data path

bool SgwRemoveRtpHeader(SgwDataBlock *block)
{
    if (!block || !block->pData || block->iLength <= 12)
        return false;
    const uint8_t *p = block->pData;
    const int64_t length = block->iLength;
    const uint8_t b0 = p[0];
    // With the padding bit 0x20 set, the block's last byte tells how many bytes to cut from the
    // end, itself included.
    const int64_t padding = (b0 & 0x20) ? p[length - 1] : 0;
    // The low four bits count CSRC entries of 4 bytes each, so the list takes 0 to 60 bytes.
    const int64_t csrc = 4 * (b0 & 0x0F);
    int64_t extension = 0;
    if (b0 & 0x10) {
        // The extension's length word is read only when the block holds it.
        const int64_t at = 12 + csrc;
        if (at + 4 > length)
            return false;
        // The big-endian length counts 32-bit words after the extension's own 4 bytes: 00 02 gives
        // 4 + 4 * 2 = 12 bytes.
        extension = 4 + 4 * ((int64_t(p[at + 2]) << 8) | p[at + 3]);
    }
    // A 200-byte block starting with 0xB1 has padding, an extension and one CSRC entry. With a
    // last byte of 4 and an extension length of 2, the payload is 200 - 12 - 4 - 12 - 4 = 168
    // bytes, starting at offset 28. Sizes that add up to more than the block give zero or less and
    // are refused below.
    const int64_t payload = length - 12 - csrc - extension - padding;
    if (payload <= 0)
        return false;
    // The block is changed only after every check has passed, so a false return leaves it as it
    // came. The bytes are not copied: pData still points into the caller's buffer.
    block->pData = p + 12 + csrc + extension;
    block->iLength = static_cast<int32_t>(payload);
    return true;
}

bool SgwUnwrapStreamHeader(const SgwDataBlock &block, uint8_t copy[SGW_WRAPPED_HEADER_SIZE], SgwDataBlock *header)
{
    if (!block.pData || block.iLength < SGW_WRAPPED_HEADER_SIZE)
        return false;
    int32_t length = 0;
    // Copied out byte by byte, since the block's address need not be aligned for an int32_t; the
    // value is taken in the machine's own byte order.
    std::memcpy(&length, block.pData + SGW_WRAPPED_HEADER_LENGTH, sizeof(length));
    if (length < 0 || length > SGW_WRAPPED_HEADER_MAX)
        return false;
    std::memcpy(copy, block.pData, SGW_WRAPPED_HEADER_SIZE);
    // The result points into the caller's copy, not into the block, so copy must live as long as
    // header is used.
    header->pData = copy + SGW_WRAPPED_HEADER_DATA;
    header->iLength = length;
    return true;
}

std::string SgwTimeText(const SgwTime &t)
{
    char text[96];
    // 5 March 2024, 07:08:09 gives "20240305T070809Z". The year is padded with spaces, not zeros,
    // and no time zone conversion takes place: the Z is only appended.
    std::snprintf(text, sizeof(text), "%4d%02d%02dT%02d%02d%02dZ", t.iYear, t.iMonth, t.iDay, t.iHour, t.iMinute,
                  t.iSecond);
    return text;
}

SgwAbsTime SgwAbsTimeOf(const SgwTime &t)
{
    return SgwAbsTime{t.iYear, t.iMonth, t.iDay, t.iHour, t.iMinute, t.iSecond};
}

void CPlayPort::Feed(int blockType, const uint8_t *data, int length)
{
    // A session without a window never takes a port, so Release then has nothing to free.
    if (!m_window)
        return;
    if (blockType == SGW_BLOCK_HEADER) {
        if (m_open)
            return; // later headers are ignored
        const int port = SPLAY_GetPlayHandle(m_kind);
        // m_open stays false here, so the next header tries again; data blocks arriving until then
        // are dropped because m_port is still -1.
        if (port == -1)
            return;
        m_port = port;
        SPLAY_OpenStream(port, data, length, SPLAY_STREAM_BUFFER_SIZE, 0);
        SPLAY_Play(port, m_window);
        m_open = true;
    } else if (m_port != -1) {
        SPLAY_InputStreamData(m_port, data, length);
    }
}

void CPlayPort::Release()
{
    if (m_port != -1) {
        SPLAY_Stop(m_port);
        SPLAY_FreePlayHandle(m_port);
        // Marks the port as given back. The stops and the session's destructor both call Release,
        // and the second call must not free the port again.
        m_port = -1;
    }
    m_open = false;
}

// ---------------------------------------------------------------- session gate

CSessionGate::Use::Use(CSessionGate &gate) : m_gate(gate)
{
    // The lock covers only the check and the count, not the control itself, so several controls
    // can be inside at the same time.
    std::lock_guard<std::mutex> lock(gate.m_mutex);
    m_inside = !gate.m_closed;
    if (m_inside)
        ++gate.m_inside;
}

CSessionGate::Use::~Use()
{
    // A Use that found the gate closed was never counted and must not lower the count.
    if (!m_inside)
        return;
    std::lock_guard<std::mutex> lock(m_gate.m_mutex);
    // Notified with the lock held: Close has to take the same lock before it can return, so it
    // cannot get ahead of this notify.
    if (--m_gate.m_inside == 0)
        m_gate.m_left.notify_all();
}

bool CSessionGate::Close()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A later caller returns at once; it does not wait for the first caller's stop to finish.
    if (m_closed)
        return false;
    // Set before the wait, so no new control gets in and the count can only fall.
    m_closed = true;
    // The wait gives the lock up while it sleeps, which lets leaving controls count themselves
    // out. A thread that holds a Use itself must not call this, or the count would never reach
    // zero.
    m_left.wait(lock, [this] { return m_inside == 0; });
    return true;
}

// ---------------------------------------------------------------- session

CPreview::CPreview() = default;

CPreview::CPreview(bool playBack) : m_bPlayBack(playBack) {}

CPreview::CPreview(const std::string &url, const SgwStreamRequest &request, SGW_STREAM_DATA_EX_CB dataEx,
                   const std::string &tgwIp, int tgwPort, int devType)
    : m_devType(devType),
      m_transType(request.iTransType),
      m_user(request.uUser),
      m_data(request.cb.pfnData),
      m_dataEx(dataEx),
      m_message(request.pfnMessage),
      m_play(request.hPlayWnd, nullptr),
      m_url(url),
      m_tgwIp(tgwIp),
      m_tgwPort(tgwPort),
      m_streamMode(request.iStreamMode),
      m_sinkIp(SgwFieldText(request.szSinkIp)),
      m_sinkPort(static_cast<uint16_t>(request.iSinkPort)),
      m_request(request)
{
    const std::string name = SgwFieldText(request.szClientName);
    // An empty name in the request keeps the default client name.
    if (!name.empty())
        m_clientName = name;
}

// m_data stays null for a playback, so OnStreamData reaches the host through m_dataEx alone.
CPreview::CPreview(const std::string &url, const SgwPlayBackRequest &request, const std::string &tgwIp,
                   int tgwPort, int devType, int streamTransform)
    : m_devType(devType),
      m_streamTransform(streamTransform),
      m_transType(request.iTransType),
      m_user(request.uUser),
      m_dataEx(request.pfnDataEx),
      m_message(request.pfnMessage),
      m_play(request.hPlayWnd, nullptr),
      m_url(url),
      m_tgwIp(tgwIp),
      m_tgwPort(tgwPort),
      m_streamMode(request.iPlayMode),
      m_bPlayBack(true),
      m_sinkIp(SgwFieldText(request.szSinkIp)),
      m_sinkPort(static_cast<uint16_t>(request.iSinkPort)),
      m_playBackRequest(request)
{
}

CPreview::~CPreview()
{
    // Nothing may call back into a freed session.
    StopTapline();
    m_play.Release();
}

void CPreview::SetLocalAddress(const char address[SGW_LOCAL_ADDRESS_LEN])
{
    // Only remembers the address; StartTapline applies it when its caller asks for binding, which
    // the passive starts do not.
    m_bBind = true;
    std::memcpy(m_localAddress.szLocalIp, address, sizeof(m_localAddress.szLocalIp));
}

int CPreview::StartTapline(int mode, bool bind, bool failWithoutCode)
{
    // Either word may stand anywhere in the URL. The passive starts pass failWithoutCode, so for
    // them this refusal leaves the last error as it was.
    if (m_url.find("rtsp") == std::string::npos && m_url.find("sgw") == std::string::npos) {
        if (!failWithoutCode)
            SetLastError(SGW_ERR_STREAM_START_FAIL);
        return -1;
    }
    const uintptr_t session = Tapline_CreateSession();
    if (!session) {
        SetLastError(SGW_ERR_STREAM_SESSION_FAIL);
        return -1;
    }
    TaplineStreamParam param;
    // Whatever is not filled in below stays null or zero: the sink outside passive mode, the
    // option values for a live stream.
    std::memset(&param, 0, sizeof(param));
    param.pszUrl = m_url.c_str();
    param.pszReserved1 = "";
    param.pszReserved2 = "";
    param.pszClientName = m_clientName.c_str();
    param.iMode = mode;
    if (mode == TAPLINE_MODE_PASSIVE) {
        param.pszSinkIp = m_sinkIp.c_str();
        param.uSinkPort = m_sinkPort;
    }
    param.pfnMessage = OnStreamMessage;
    param.pfnData = OnStreamData;
    // The library gets a bare pointer to this object, which therefore must outlive the library
    // session; the destructor stops the session for that reason.
    param.pUser = this;
    if (m_bPlayBack) {
        const SgwPlayBackRequest &r = m_playBackRequest;
        param.iOptionA = r.byOptionA;
        param.iOptionB = r.byOptionB;
        param.iValueC = r.iValueC;
        param.iValueD = r.iValueD;
        param.iOptionE = r.byOptionE;
        param.dValueF = r.dValueF;
    }
    // A failed bind is only logged, and the stream is started all the same.
    if (bind && m_bBind && Tapline_BindLocalIP(session, &m_localAddress) != 0)
        SGWLOG(1, "CPreview::StartTapline", "Vtdu client bind local ip fail!");
    m_session = session;
    const int result = Tapline_StartStream(session, &param);
    if (result == 0)
        return 0;
    // A plain -1 from the library becomes the general start error; any other value is passed on as
    // the last error itself.
    SetLastError(result == -1 ? SGW_ERR_STREAM_START_FAIL : result);
    Tapline_DestroySession(session);
    // Cleared after the destroy, so a later StopTapline does not hand the dead session to the
    // library again.
    m_session = 0;
    return -1;
}

void CPreview::StopTapline()
{
    // m_session may also hold the number of a gateway push, which is no library handle. Such a
    // session is passive with m_bRtp false, so the check keeps its number away from the library.
    if (HasTaplineSession()) {
        Tapline_StopStream(m_session);
        Tapline_DestroySession(m_session);
    }
    m_session = 0;
}

int CPreview::PlayInitiativeStream(int protocol)
{
    // Both values are set before the start because OnStreamData reads them on the library's
    // thread: with m_bRtp set, protocol 4 makes it strip RTP headers.
    m_bRtp = true;
    m_streamTransform = protocol;
    return StartTapline(TAPLINE_MODE_LIVE, true, false);
}

void CPreview::StopInitiativeStream()
{
    StopTapline();
    m_play.Release();
}

int CPreview::PlayPassiveStream(int transmitted, const SgwCameraDeviceInfo &record)
{
    if (!transmitted)
        return PlayInitiativeDevStream(record);
    m_bRtp = true;
    m_streamTransform = record.iStreamTransform;
    return StartTapline(TAPLINE_MODE_PASSIVE, false, true);
}

void CPreview::StopPassiveStream()
{
    // m_bRtp, set when the stream was started, tells which of the two ways has to be undone.
    if (m_bRtp)
        StopTapline();
    else
        StopInitiativeDevStream();
    m_play.Release();
    m_session = 0;
}

int CPreview::PlayInitiativeDevStream(const SgwCameraDeviceInfo &record)
{
    const char *func = "CPreview::PlayInitiativeDevStream";
    // With this false, HasTaplineSession refuses the passive session, so the video parameter calls
    // fail instead of passing the gateway's number to the library.
    m_bRtp = false;
    CTgwPlayStreamReq req;
    req.devIndexCode = SgwFieldText(record.stDevice.szDevIndexCode);
    req.channel = record.iChanNum;
    req.linkType = m_request.iSinkLinkType;
    req.streamType = m_request.iStreamType;
    req.sinkIp = m_sinkIp;
    req.sinkPort = m_request.iSinkPort;
    SgwXmlDoc request;
    req.FormPlayStreamReq(request);
    const std::string &text = request.Text();
    char buffer[1024] = {};
    int received = 0;
    // The length is size() + 1, so the text's terminating zero is sent too.
    const int sent = TransmitSendWithWaitRsp(m_tgwIp.c_str(), static_cast<uint16_t>(m_tgwPort), text.c_str(),
                                             static_cast<int>(text.size() + 1), buffer, sizeof(buffer), &received);
    if (sent != 0) {
        SGWLOG(1, func, "StartPassiveStream Fail, TransmitSendWithWaitRsp Fail, retVal:%d", sent);
        SetLastError(SGW_ERR_TRANSMIT_FAIL);
        return -1;
    }
    SgwXmlDoc reply;
    int session = 0;
    std::string description;
    if (CTgwPlayStreamReq::ParsePlayStreamRsp(reply, buffer, &session, &description) != 0) {
        SGWLOG(1, func, "StartPassiveStream sgw return Fail, Description:%s", description.c_str());
        SetLastError(SGW_ERR_GATEWAY_REFUSED);
        return -1;
    }
    // Kept only after the gateway has accepted: the stop request must name this session number and
    // the device. The same int comes back out of m_session there.
    m_session = static_cast<uintptr_t>(session);
    m_devIndexCode = req.devIndexCode;
    m_bPushing = true;
    SetLastError(0);
    return 0;
}

void CPreview::StopInitiativeDevStream()
{
    // Nothing is sent unless a push was started and not yet stopped.
    if (!m_bPushing)
        return;
    m_bPushing = false;
    CTgwStopStreamReq req;
    req.devIndexCode = m_devIndexCode;
    req.linkType = m_transType;
    req.session = static_cast<int>(m_session);
    SgwXmlDoc request;
    req.FormStopStreamReq(request);
    const std::string &text = request.Text();
    char buffer[1024] = {};
    int received = 0;
    const int sent = TransmitSendWithWaitRsp(m_tgwIp.c_str(), static_cast<uint16_t>(m_tgwPort), text.c_str(),
                                             static_cast<int>(text.size() + 1), buffer, sizeof(buffer), &received);
    SgwXmlDoc reply;
    // The reply is parsed only when the exchange itself succeeded. A failure is logged and left in
    // the last error, but Stop still reports the session as stopped.
    if (sent != 0 || CTgwStopStreamReq::ParseStopStreamRsp(reply, buffer) != 0) {
        SGWLOG(1, "CPreview::StopInitiativeDevStream", "StopPassiveStream Fail, TransmitSendWithWaitRsp Fail, retVal:%d",
               sent);
        SetLastError(SGW_ERR_TRANSMIT_FAIL);
    }
}

int CPreview::GetVideoParam(SgwVideoParam *param)
{
    // While use lives, Stop waits in Close, so the library session cannot be destroyed in the
    // middle of the call below.
    CSessionGate::Use use(m_gate);
    if (!use) {
        SetLastError(SGW_ERR_VIDEO_PARAM_HANDLE);
        return -1;
    }
    TaplineVideoParam values{};
    if (!HasTaplineSession() || Tapline_GetVideoParam(m_session, &values) != 0) {
        SetLastError(SGW_ERR_VIDEO_PARAM_GET_FAIL);
        return -1;
    }
    // The library's order is third, second, fourth, first.
    param->iValue3 = values.iValue[0];
    param->iValue2 = values.iValue[1];
    param->iValue4 = values.iValue[2];
    param->iValue1 = values.iValue[3];
    return 0;
}

int CPreview::SetVideoParam(const SgwVideoParam *param)
{
    CSessionGate::Use use(m_gate);
    if (!use) {
        SetLastError(SGW_ERR_VIDEO_PARAM_HANDLE);
        return -1;
    }
    // The same order as in GetVideoParam, so values read there and set here return to their own
    // places.
    const TaplineVideoParam values{{param->iValue3, param->iValue2, param->iValue4, param->iValue1}};
    if (!HasTaplineSession() || Tapline_SetVideoParam(m_session, &values) != 0) {
        SetLastError(SGW_ERR_VIDEO_PARAM_SET_FAIL);
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- playback

int CPreview::PlayInitiativePlayBack(int protocol)
{
    m_bRtp = true;
    m_streamTransform = protocol;
    return StartTapline(TAPLINE_MODE_PLAYBACK, true, false);
}

int CPreview::StartPassivePlayBack(const SgwCameraDeviceInfo &record)
{
    // The camera's own setting; an override of the request does not count.
    m_bRtp = record.iSgwTransmitStream != 0;
    if (!m_bRtp) {
        SetLastError(SGW_ERR_NOT_SUPPORT);
        return -1;
    }
    // The stream transform is the one given to the constructor; unlike PlayPassiveStream, nothing
    // is taken over from the record here.
    return StartTapline(TAPLINE_MODE_PASSIVE, false, true);
}

int CPreview::StopPlayBack()
{
    StopTapline();
    m_play.Release();
    return 0;
}

int CPreview::StopPassivePlayBack()
{
    int result = 0;
    if (m_bRtp) {
        StopTapline();
    } else {
        // Only the result reports the refusal; the play port and the session number are still
        // cleared below.
        SetLastError(SGW_ERR_NOT_SUPPORT);
        result = -1;
    }
    m_play.Release();
    m_session = 0;
    return result;
}

bool CPreview::Stop(int *result)
{
    // Closing comes first: once it succeeds no control is using m_session, and none can start
    // while the stops below destroy it.
    if (!m_gate.Close())
        return false;
    int r = 0;
    // Playback is asked first because a playback can be passive too and needs its own passive
    // stop.
    if (m_bPlayBack)
        r = IsPassive() ? StopPassivePlayBack() : StopPlayBack();
    else if (IsPassive())
        StopPassiveStream();
    else
        StopInitiativeStream();
    if (result)
        *result = r;
    return true;
}

template <typename Call>
int CPreview::Control(Call call, bool argumentsGiven)
{
    // The checks run in a fixed order: a stopped session is reported before a wrong kind, and that
    // before missing arguments. The use also holds off a stop until the library call has returned.
    CSessionGate::Use use(m_gate);
    if (!use) {
        SetLastError(SGW_ERR_PLAYBACK_HANDLE_NOEXIST);
        return -1;
    }
    if (!m_bPlayBack)
        return -1;
    if (!argumentsGiven) {
        SetLastError(SGW_ERR_PTR_PARA_NULL);
        return -1;
    }
    const int result = call(m_session);
    if (result == 0)
        return 0;
    // A result of -1 sets the general start error, while a result of 7, say, becomes the last
    // error 7; the caller gets -1 either way.
    SetLastError(result == -1 ? SGW_ERR_STREAM_START_FAIL : result);
    return -1;
}

int CPreview::PausePlayBack()
{
    return Control([](uintptr_t session) { return Tapline_Pause(session); });
}

int CPreview::ResumePlayBack()
{
    return Control([](uintptr_t session) { return Tapline_Resume(session); });
}

int CPreview::SetPlayBackScale(double scale)
{
    return Control([scale](uintptr_t session) { return Tapline_SetScale(session, scale); });
}

int CPreview::SeekByRelTime(int first, int second)
{
    return Control([=](uintptr_t session) { return Tapline_SeekByRelTime(session, first, second); });
}

int CPreview::SeekByAbsTime(const SgwTime *begin, const SgwTime *end)
{
    // The times are read only when both pointers are given. Otherwise b and e stay zero and are
    // never used, since Control returns before it runs the call.
    const bool both = begin && end;
    const SgwAbsTime b = both ? SgwAbsTimeOf(*begin) : SgwAbsTime{};
    const SgwAbsTime e = both ? SgwAbsTimeOf(*end) : SgwAbsTime{};
    // Capturing b and e by reference is enough because Control runs the call before it returns.
    return Control([&](uintptr_t session) { return Tapline_SeekByAbsTime(session, &b, &e); }, both);
}

int CPreview::StopPlayBack(int handle)
{
    int result = 0;
    if (!Stop(&result)) { // stopped meanwhile by another call
        SetLastError(SGW_ERR_PLAYBACK_HANDLE_NOEXIST);
        return -1;
    }
    // Only the caller that really stopped the session takes the handle out, and only after the
    // stop has finished.
    CSgwClientHandle::Instance()->RemovePreview(handle);
    return result;
}

// ---------------------------------------------------------------- callbacks

int CPreview::OnStreamData(uintptr_t session, int blockType, SgwDataBlock *block, void *user)
{
    CPreview *p = static_cast<CPreview *>(user);
    if (!p || !block)
        return 0;
    // A copy of the descriptor, not of the bytes: stripping the header moves this pointer and
    // length and leaves the library's own block as it was.
    SgwDataBlock data = *block;
    // Header blocks are never stripped. When the removal refuses a data block, that block goes on
    // whole.
    if (blockType == SGW_BLOCK_DATA && p->m_streamTransform == 4 && p->m_bRtp)
        SgwRemoveRtpHeader(&data);
    // The play port is fed before the host is called, since the host's callback may stop the
    // session and release the port.
    p->m_play.Feed(blockType, data.pData, data.iLength);
    // A host may stop the stream from its callback: the session is not
    // touched once the host has it.
    const SGW_STREAM_DATA_EX_CB dataEx = p->m_dataEx;
    const uintptr_t hostUser = p->m_user;
    if (p->m_data)
        p->m_data(blockType, data.pData, data.iLength, hostUser);
    // Uses only local copies, so it still runs when the plain callback has just stopped the
    // session. The block handed over lives on this stack frame, so its address is valid only
    // during the call.
    if (dataEx)
        dataEx(session, blockType, &data, hostUser);
    return 0;
}

int CPreview::OnStreamMessage(uintptr_t session, int message, void *user)
{
    CPreview *p = static_cast<CPreview *>(user);
    // m_user is read before the host is entered, and the session is not touched afterwards.
    if (p && p->m_message)
        p->m_message(session, message, p->m_user);
    return 0;
}
