// The session's stream operations: live streams and playback through the
// gateway or through a device plug-in, their stops and video parameters.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "sgw_client_frame.h"
#include "sgw_client_handle.h"
#include "sgw_client_implement.h"
#include "sgw_client_preview.h"
#include "sgw_client_protocol.h"
#include "sgw_log.h"

using sgw::SetLastError;

namespace {

// Longest stream address a stream session takes.
const size_t kMaxUrl = 255;

// Through the gateway or straight to the device: bit 31 of the request's
// word overrides the camera's own setting with bit 30.
bool Transmitted(int32_t overrideWord, int cameraValue)
{
    const uint32_t word = static_cast<uint32_t>(overrideWord);
    // 0xC0000000 forces the gateway and 0x80000000 forces the direct way. 0x40000000 alone forces
    // nothing, since without bit 31 the camera's setting decides.
    if (word & 0x80000000u)
        return (word & 0x40000000u) != 0;
    return cameraValue != 0;
}

// The separate declaration carries the format attribute, which lets the compiler check the
// arguments against the format text; GCC does not accept the attribute in this place on a
// definition.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The text is formatted twice, once to measure and once to write. The first pass uses up args,
    // so the second needs its own copy, and each list needs its own va_end.
    va_copy(again, args);
    // The count excludes the ending zero: "SUB%d" with 2 gives 4. A negative count means a
    // formatting error and ends in an empty string.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // One byte more than size() is offered because vsnprintf also writes a zero, which falls on
    // the string's own terminator. Without the extra byte the last character would be cut off.
    if (n > 0)
        std::vsnprintf(&out[0], out.size() + 1, format, again);
    va_end(again);
    return out;
}

// The request's transport (0 and 1 both mean TCP) and URL extension, the
// latter behind sep: 0, or -1 logged with last error 1303.
int CheckTransportAndExtension(int transType, const char (&urlExt)[128], char sep, const char *func,
                               std::string *ext)
{
    if (transType != 0 && transType != 1) {
        SGWLOG(1, func, "Unsupport trans type:%d!", transType);
        SetLastError(SGW_ERR_STREAM_REQ_REFUSED);
        return -1;
    }
    const std::string text = SgwFieldText(urlExt);
    ext->clear();
    // An empty extension is valid and leaves ext empty, without a separator, so the caller can
    // append it in any case.
    if (text.empty())
        return 0;
    // The prefix is required and then dropped: "ext:a=1" with the separator '?' becomes "?a=1".
    // Text without the prefix is refused, not passed through.
    if (text.compare(0, 4, "ext:") != 0) {
        SGWLOG(1, func, "parse UrlExt head error, UrlExt = %s!", text.c_str());
        SetLastError(SGW_ERR_STREAM_REQ_REFUSED);
        return -1;
    }
    *ext = sep + text.substr(4);
    return 0;
}

// A stream address that a stream session takes: 0, or -1 with 1003.
int CheckUrl(const std::string &url)
{
    // The limit is inclusive: 255 characters pass and 256 are refused, so that an address is never
    // silently cut.
    if (url.size() <= kMaxUrl)
        return 0;
    SetLastError(SGW_ERR_PARA_INVALID);
    return -1;
}

template <size_t N>
void CutText(char (&to)[N], const char (&from)[N])
{
    // Stopping at N - 1 leaves room for the zero even when the source has none. The template
    // accepts only two arrays of the same length, so the read cannot leave the source either.
    const size_t n = ::strnlen(from, N - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// The host's record field by field, its texts cut to their fields.
SgwDeviceStreamRequest CopyDeviceStreamRequest(const SgwDeviceStreamRequest &in)
{
    SgwDeviceStreamRequest out;
    // Clearing the record first gives the bytes behind each copied text, and any padding, a
    // defined value instead of whatever was on the stack.
    std::memset(&out, 0, sizeof(out));
    CutText(out.szDevIp, in.szDevIp);
    out.iDevPort = in.iDevPort;
    out.iChannel = in.iChannel;
    CutText(out.szUserName, in.szUserName);
    CutText(out.szPassword, in.szPassword);
    CutText(out.szDevIndexCode, in.szDevIndexCode);
    out.iDevType = in.iDevType;
    out.hPlayWnd = in.hPlayWnd;
    out.cb = in.cb;
    out.uUser = in.uUser;
    out.iTransType = in.iTransType;
    out.iStreamType = in.iStreamType;
    std::memcpy(out.byReserved1, in.byReserved1, sizeof(out.byReserved1));
    std::memcpy(out.iReserved2, in.iReserved2, sizeof(out.iReserved2));
    return out;
}

SgwResQuery Query(const char *indexCode, size_t width, int kind)
{
    SgwResQuery q;
    std::memset(&q, 0, sizeof(q));
    // width is the size of the caller's field, so a field without an ending zero is not read past
    // its end. A field of 64 gives at most 64 characters and one of 128 at most 127; the zeros set
    // above end the text.
    std::memcpy(q.szIndexCode, indexCode, ::strnlen(indexCode, width < 127 ? width : 127));
    q.iResType = kind;
    return q;
}

// Looks a camera (or its device) up among the login's resources; false with
// last error 1303 when it is unknown.
template <typename Record>
bool LookUp(CSgwClient &client, const char *indexCode, size_t width, int kind, Record *record)
{
    // The type of record has to match kind, because the same lookup serves cameras, devices and
    // the combined camera and device record.
    SgwResQuery query = Query(indexCode, width, kind);
    if (client.QueryResVal(&query, record) == 0)
        return true;
    // This replaces whatever code the lookup itself left, so hosts see the same error for each
    // failed lookup when starting a stream.
    SetLastError(SGW_ERR_STREAM_REQ_REFUSED);
    return false;
}

template <typename Session, typename... Args>
std::shared_ptr<Session> NewSession(Args &&...args)
{
    // Running out of memory becomes a null pointer with its last error set, which PlayAndRegister
    // tests first. Callers can therefore pass the result on without a check of their own.
    try {
        return std::make_shared<Session>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc &) {
        SetLastError(SGW_ERR_ALLOC_FAIL);
        return nullptr;
    }
}

// The two overloads let PlayAndRegister pick the right registry list from the session's type at
// compile time.
int Register(const std::shared_ptr<CPreview> &session)
{
    return CSgwClientHandle::Instance()->AddPreview(session);
}

int Register(const std::shared_ptr<CDevicePreview> &session)
{
    return CSgwClientHandle::Instance()->AddDevicePreview(session);
}

// A new session (null: not allocated, 1002 set) gets the login's local
// address when one is in effect, is started with play and registered. The
// handle, or -1 after stop (1315 when the registry refused it).
template <typename Session, typename Play, typename Stop>
int PlayAndRegister(const std::shared_ptr<Session> &session, Play play, Stop stop)
{
    if (!session)
        return -1;
    char address[sgw::kLocalIpLen];
    // The local address has to be given to the session before it is started; with none in effect
    // the session keeps its default.
    if (sgw::GetActiveLocalIP(address))
        session->SetLocalAddress(address);
    // No last error is set on this path. A session that failed to start is stopped as well, since
    // it may have got part of the way.
    if (play(*session) != 0) {
        stop(*session);
        return -1;
    }
    // Registering comes last, so no handle is given out for a session that is not running. The
    // registry gets the shared pointer, which keeps the session after this function's caller has
    // let go of its own.
    const int handle = Register(session);
    if (handle == -1) {
        // The session is already playing at this point and has no handle by which the host could
        // stop it. Stopping it before setting the error keeps anything the stop does from
        // replacing that code.
        stop(*session);
        SetLastError(SGW_ERR_STREAM_REGISTER_FAIL);
        return -1;
    }
    SetLastError(0);
    return handle;
}

// The device's part of a device stream or playback record.
template <typename Record>
void FillDevice(Record &d, const SgwDeviceInfo &device, int channel)
{
    // The copies take the size of the target field, so each source field in the device record must
    // be at least that large. Check this when either record is changed.
    std::memcpy(d.szDevIp, device.szDevAddr, sizeof(d.szDevIp));
    d.iDevPort = device.iDevPort;
    d.iChannel = channel;
    std::memcpy(d.szUserName, device.szUserName, sizeof(d.szUserName));
    // The record now holds the password, so the callers clear their copies once the start has
    // returned.
    std::memcpy(d.szPassword, device.szPassWord, sizeof(d.szPassword));
    std::memcpy(d.szDevIndexCode, device.szDevIndexCode, sizeof(d.szDevIndexCode));
    d.iDevType = device.iDevType;
}

} // namespace

// ---------------------------------------------------------------- live streams

int CSgwClient::StartStream(const SgwStreamRequest *request)
{
    return StartStreamWith(*request, nullptr);
}

int CSgwClient::StartStreamEx(const SgwStreamRequest *request)
{
    // An Ex stream reports data through the extended callback only.
    SgwStreamRequest copy = *request;
    // The extended callback is taken out of the copy before pfnData is cleared and travels as a
    // separate argument from here on. The null pfnData is also what makes StartInitiativeStream
    // hand dataEx to a direct device stream.
    SGW_STREAM_DATA_EX_CB dataEx = copy.cb.pfnDataEx;
    copy.cb.pfnData = nullptr;
    return StartStreamWith(copy, dataEx);
}

int CSgwClient::StartStreamWith(const SgwStreamRequest &request, SGW_STREAM_DATA_EX_CB dataEx)
{
    // Mode 0 goes to the initiative start and mode 1 to the passive one. Another mode gives -1
    // without touching the last error.
    switch (request.iStreamMode) {
    case 0: return StartInitiativeStream(request, dataEx);
    case 1: return StartPassiveStream(request, dataEx);
    default: return -1;
    }
}

std::string CSgwClient::StreamUrl(const SgwStreamRequest &request, const std::string &ext) const
{
    const int type = request.iStreamType;
    // Type 0 gives MAIN, 1 gives SUB without a number, and 2 gives SUB2.
    const std::string typeText = type == 0 ? "MAIN" : type == 1 ? "SUB" : Format("SUB%d", type);
    // The gateway's address is nested behind the stream server's. For camera code cam1, type 2 and
    // the extension "?a=1", the text ends in "cam1:0:SUB2:TCP?a=1".
    return Format("rtsp://%s:%d/sgw://%s:%d:%s:0:%s:%s%s", m_vtduIp.c_str(), m_vtduPort, m_tgwIp.c_str(), m_tgwPort,
                  SgwFieldText(request.szCameraIndexCode).c_str(), typeText.c_str(), "TCP", ext.c_str());
}

int CSgwClient::StartInitiativeStream(const SgwStreamRequest &request, SGW_STREAM_DATA_EX_CB dataEx)
{
    const char *func = "CSgwClient::StartInitiativeStream";
    const std::string code = SgwFieldText(request.szCameraIndexCode);
    // Failures that go through this lambda are logged with the camera's code; the last error stays
    // as the failing step set it.
    auto fail = [&] {
        SGWLOG(1, func, "StartStream cam indexcode:%s fail!", code.c_str());
        return -1;
    };
    SgwCameraInfo camera;
    if (!LookUp(*this, request.szCameraIndexCode, sizeof(request.szCameraIndexCode), SGW_RES_CAMERA, &camera))
        return fail();
    const bool transmitted = Transmitted(request.iTransmitOverride, camera.iSgwTransmitStream);
    SgwDeviceInfo device;
    std::memset(&device, 0, sizeof(device));
    // The device is looked up only when it is needed: for a play window or for a direct stream.
    // Otherwise the record stays zeroed, and the gateway session below is created with device type
    // 0.
    if ((request.hPlayWnd || !transmitted) &&
        !LookUp(*this, camera.szDevIndexCode, sizeof(camera.szDevIndexCode), SGW_RES_DEVICE, &device))
        return fail();
    // The direct way builds a device stream from the camera's channel and the device's login. The
    // URL extension plays no part in it, and the transport type is passed on without the check
    // made for the gateway way.
    if (!transmitted) {
        if (!CheckDevicePassword(func, device.szDevIndexCode))
            return fail();
        SgwDeviceStreamRequest d;
        std::memset(&d, 0, sizeof(d));
        FillDevice(d, device, camera.iChanNum);
        d.hPlayWnd = request.hPlayWnd;
        d.cb.pfnData = request.cb.pfnData;
        d.uUser = request.uUser;
        d.iTransType = request.iTransType;
        d.iStreamType = request.iStreamType;
        // A host that gave the plain callback gets its data through that one, and the extended one
        // is then passed as null. Only one of the two is ever handed on.
        const int handle = request.cb.pfnData ? StartDeviceStreamEx(d, nullptr) : StartDeviceStreamEx(d, dataEx);
        // Both local records holding the password are cleared whether or not the start worked. It
        // has to happen after the start, because the session is created from d.
        std::memset(d.szPassword, 0, sizeof(d.szPassword));
        std::memset(device.szPassWord, 0, sizeof(device.szPassWord));
        return handle;
    }
    std::string ext;
    if (CheckTransportAndExtension(request.iTransType, request.szUrlExt, '?', func, &ext) != 0)
        return fail();
    const std::string url = StreamUrl(request, ext);
    if (CheckUrl(url) != 0)
        return fail();
    // The request's play settings and the address go into the session when it is created, while
    // the camera's stream transform is given only at the start.
    const int handle = PlayAndRegister(
        NewSession<CPreview>(url, request, dataEx, m_tgwIp, m_tgwPort, device.iDevType),
        [&](CPreview &p) { return p.PlayInitiativeStream(camera.iStreamTransform); }, [](CPreview &p) { p.Stop(); });
    if (handle == -1)
        return fail();
    SGWLOG(1, func, "StartStream cam indexcode:%s stream handle:%d success!", code.c_str(), handle);
    return handle;
}

int CSgwClient::StartPassiveStream(const SgwStreamRequest &request, SGW_STREAM_DATA_EX_CB dataEx)
{
    const char *func = "CSgwClient::StartPassiveStream";
    const std::string code = SgwFieldText(request.szCameraIndexCode);
    SgwCameraDeviceInfo record;
    if (!LookUp(*this, request.szCameraIndexCode, sizeof(request.szCameraIndexCode), SGW_RES_CAMERA_DEVICE, &record))
        return -1;
    // Nothing below logs in to the device, so the password is cleared at once and the session is
    // given the record without it.
    std::memset(record.stDevice.szPassWord, 0, sizeof(record.stDevice.szPassWord));
    const bool transmitted = Transmitted(request.iTransmitOverride, record.iSgwTransmitStream);
    std::string url;
    // The URL belongs to the gateway way only. For a direct push it stays empty, and the session
    // learns the difference from the 0 or 1 passed to PlayPassiveStream.
    if (!transmitted) {
        // A device that did not register with the gateway cannot be pushed.
        if (record.stDevice.iRegType == 0) {
            // This refusal carries last error 0, so the host can recognise it only by the returned
            // -1.
            SetLastError(0);
            return -1;
        }
    } else {
        std::string ext;
        if (CheckTransportAndExtension(request.iTransType, request.szUrlExt, '?', func, &ext) != 0)
            return -1;
        url = StreamUrl(request, ext);
        if (CheckUrl(url) != 0)
            return -1;
    }
    const int handle = PlayAndRegister(
        NewSession<CPreview>(url, request, dataEx, m_tgwIp, m_tgwPort, record.stDevice.iDevType),
        [&](CPreview &p) { return p.PlayPassiveStream(transmitted ? 1 : 0, record); }, [](CPreview &p) { p.Stop(); });
    if (handle == -1)
        return -1;
    SGWLOG(1, func, "StartStream cam indexcode:%s stream handle:%d success!", code.c_str(), handle);
    return handle;
}

int CSgwClient::StopStream(int streamHandle)
{
    CSgwClientHandle *registry = CSgwClientHandle::Instance();
    std::shared_ptr<CPreview> preview = registry->FindPreview(streamHandle);
    // StartStream may have made a direct device session, whose handle is in the other list.
    // Falling through to StopDeviceStream lets the host stop both kinds with this one call.
    if (!preview)
        return StopDeviceStream(streamHandle);
    // The shared pointer keeps the session alive even if another thread removes it from the
    // registry meanwhile. Only the call whose Stop returns true goes on to remove the handle.
    if (!preview->Stop()) { // stopped meanwhile by another call
        SetLastError(SGW_ERR_PARA_INVALID);
        return -1;
    }
    registry->RemovePreview(streamHandle);
    SGWLOG(1, "CSgwClient::StopStream", "StopStream stream handle:%d success!", streamHandle);
    SetLastError(0); // the stop's own result is not passed on
    return 0;
}

int CSgwClient::GetVideoParam(int streamHandle, SgwVideoParam *param)
{
    CSgwClientHandle *registry = CSgwClientHandle::Instance();
    // A handle may belong to either kind of session, so both lists are asked in turn. Once one is
    // found, the result and the last error are the session's own affair; nothing is set here.
    if (std::shared_ptr<CPreview> preview = registry->FindPreview(streamHandle))
        return preview->GetVideoParam(param);
    if (std::shared_ptr<CDevicePreview> preview = registry->FindDevicePreview(streamHandle))
        return preview->GetVideoParam(param);
    SetLastError(SGW_ERR_VIDEO_PARAM_HANDLE);
    return -1;
}

int CSgwClient::SetVideoParam(int streamHandle, const SgwVideoParam *param)
{
    CSgwClientHandle *registry = CSgwClientHandle::Instance();
    // The lookup follows GetVideoParam, so a handle that can be read from can also be written to,
    // and an unknown one gives the same error in both.
    if (std::shared_ptr<CPreview> preview = registry->FindPreview(streamHandle))
        return preview->SetVideoParam(param);
    if (std::shared_ptr<CDevicePreview> preview = registry->FindDevicePreview(streamHandle))
        return preview->SetVideoParam(param);
    SetLastError(SGW_ERR_VIDEO_PARAM_HANDLE);
    return -1;
}

// ---------------------------------------------------------------- device plug-in streams

int CSgwClient::StartDeviceStream(const SgwDeviceStreamRequest *request)
{
    // Working on a copy guarantees ended texts, which the session and the log line rely on, and
    // leaves the host's record untouched. The password in the copy is cleared once the start has
    // returned.
    SgwDeviceStreamRequest copy = CopyDeviceStreamRequest(*request);
    const int handle = StartDeviceStreamEx(copy, nullptr);
    std::memset(copy.szPassword, 0, sizeof(copy.szPassword));
    return handle;
}

int CSgwClient::StartDeviceStreamEx(const SgwDeviceStreamRequest *request)
{
    SgwDeviceStreamRequest copy = CopyDeviceStreamRequest(*request);
    // The callback slot holds the extended callback.
    SGW_STREAM_DATA_EX_CB dataEx = copy.cb.pfnDataEx;
    copy.cb.pfnData = nullptr;
    // This calls the overload that takes a reference, not this method again. The extended callback
    // goes along as an argument because pfnData has been cleared.
    const int handle = StartDeviceStreamEx(copy, dataEx);
    std::memset(copy.szPassword, 0, sizeof(copy.szPassword));
    return handle;
}

int CSgwClient::StartDeviceStreamEx(const SgwDeviceStreamRequest &request, SGW_STREAM_DATA_EX_CB dataEx)
{
    // Direct streams started through StartStream and those asked for by the host meet here. The
    // session is created from the request, and each caller clears the password afterwards.
    const int handle = PlayAndRegister(
        NewSession<CDevicePreview>(request, dataEx), [](CDevicePreview &p) { return p.StartStream(); },
        [](CDevicePreview &p) { p.StopStream(); });
    if (handle == -1)
        return -1;
    SGWLOG(1, "CSgwClient::StartDeviceStream", "StartStream device:%s,%d stream handle:%d success!", request.szDevIp,
           request.iDevPort, handle);
    return handle;
}

int CSgwClient::StopDeviceStream(int streamHandle)
{
    CSgwClientHandle *registry = CSgwClientHandle::Instance();
    // As in StopStream, holding the pointer keeps the session alive during the stop, and the
    // handle is removed only after StopStream has returned true.
    std::shared_ptr<CDevicePreview> preview = registry->FindDevicePreview(streamHandle);
    // Unknown, or stopped meanwhile by another call.
    if (!preview || !preview->StopStream()) {
        SetLastError(SGW_ERR_PARA_INVALID);
        return -1;
    }
    registry->RemoveDevicePreview(streamHandle);
    SGWLOG(1, "CSgwClient::StopDeviceStream", "StopStream stream handle:%d success!", streamHandle);
    SetLastError(0);
    return 0;
}

int CSgwClient::StartDevicePlayBackEx(const SgwDevicePlayBackInfo &record, int reverse)
{
    // The same reverse value goes to the start and to the stop, so a playback that fails to start
    // or register is stopped in the direction in which it was started.
    const int handle = PlayAndRegister(
        NewSession<CDevicePreview>(record), [&](CDevicePreview &p) { return p.StartPlayBack(reverse); },
        [&](CDevicePreview &p) { p.StopPlayBack(reverse); });
    if (handle == -1)
        return -1;
    SGWLOG(1, "CSgwClient::StartDevicePlayBackEx", "StartPlayBack device:%s,%d stream handle:%d success!",
           record.szDevIp, record.iDevPort, handle);
    return handle;
}

// ---------------------------------------------------------------- playback

int CSgwClient::StartPlayBackEx(const SgwPlayBackRequest *request)
{
    // This and StartPlayBackByReverse differ only in the direction passed on, 0 or 1. An unknown
    // play mode gives -1 without setting a last error.
    switch (request->iPlayMode) {
    case 0: return StartInitiativePlayBack(*request, 0);
    case 1: return StartPassivePlayBack(*request, 0);
    default: return -1;
    }
}

int CSgwClient::StartPlayBackByReverse(const SgwPlayBackRequest *request)
{
    switch (request->iPlayMode) {
    case 0: return StartInitiativePlayBack(*request, 1);
    case 1: return StartPassivePlayBack(*request, 1);
    default: return -1;
    }
}

int CSgwClient::PlayBackUrl(const SgwPlayBackRequest &request, int reverse, const char *func, std::string *url) const
{
    std::string ext;
    // The address already has a '?' before beginTime, so the extension is joined with '&':
    // "ext:a=1" adds "&a=1" after the end time. StreamUrl has no query part of its own, which is
    // why its callers use '?'.
    if (CheckTransportAndExtension(request.iTransType, request.szUrlExt, '&', func, &ext) != 0)
        return -1;
    *url = Format("rtsp://%s:%d/%s://%s:%d:%s:0:%s:%s?beginTime=%s&endTime=%s%s", m_vtduIp.c_str(), m_vtduPort,
                  reverse == 1 ? "sgw_reverse" : "sgw_vod", m_tgwIp.c_str(), m_tgwPort,
                  SgwFieldText(request.szCameraIndexCode).c_str(), request.iStreamType == 1 ? "SUB" : "MAIN", "TCP",
                  SgwTimeText(request.stBeginTime).c_str(), SgwTimeText(request.stEndTime).c_str(), ext.c_str());
    // The text has been written to url even when it is too long, so callers must look at the
    // result before using it. Stream types other than 1 count as MAIN here, whereas StreamUrl
    // would turn 2 into SUB2.
    return CheckUrl(*url);
}

int CSgwClient::StartInitiativePlayBack(const SgwPlayBackRequest &request, int reverse)
{
    const char *func = "CSgwClient::StartInitiativePlayBack";
    const std::string code = SgwFieldText(request.szCameraIndexCode);
    auto fail = [&] {
        SGWLOG(1, func, "StartInitiativePlayBack cam indexcode:%s fail!", code.c_str());
        return -1;
    };
    SgwCameraDeviceInfo record;
    if (!LookUp(*this, request.szCameraIndexCode, sizeof(request.szCameraIndexCode), SGW_RES_CAMERA_DEVICE, &record))
        return fail();
    // For a direct playback the device's login is needed, so its password stays in record until
    // the device session has been started. This way uses neither the playback URL nor the URL
    // extension.
    if (!Transmitted(request.iTransmitOverride, record.iSgwTransmitStream)) {
        const SgwDeviceInfo &device = record.stDevice;
        if (!CheckDevicePassword(func, device.szDevIndexCode))
            return fail();
        SgwDevicePlayBackInfo d;
        // Clearing first matters because FillDevice and the lines after it set single fields;
        // anything they leave out is then zero.
        std::memset(&d, 0, sizeof(d));
        CutText(d.szPlayBackText, request.szPlayBackText);
        FillDevice(d, device, record.iChanNum);
        d.hPlayWnd = request.hPlayWnd;
        d.pfnDataEx = request.pfnDataEx;
        d.uUser = request.uUser;
        d.iTransType = request.iTransType;
        d.iStreamType = request.iStreamType;
        d.iOptionA = request.byOptionA;
        d.stBeginTime = request.stBeginTime;
        d.stEndTime = request.stEndTime;
        const int handle = StartDevicePlayBackEx(d, reverse);
        // The password now exists in d and in the looked-up record, and both are cleared whatever
        // the start returned.
        std::memset(d.szPassword, 0, sizeof(d.szPassword));
        std::memset(record.stDevice.szPassWord, 0, sizeof(record.stDevice.szPassWord));
        return handle;
    }
    // The gateway way needs only the device type and the stream transform from the record, so the
    // password is dropped before the URL is built.
    std::memset(record.stDevice.szPassWord, 0, sizeof(record.stDevice.szPassWord));
    std::string url;
    if (PlayBackUrl(request, reverse, func, &url) != 0)
        return fail();
    // The stream transform is given twice, to the constructor and to the start. The lambda refers
    // to record directly, which works because PlayAndRegister runs it before returning.
    const int handle = PlayAndRegister(
        NewSession<CPreview>(url, request, m_tgwIp, m_tgwPort, record.stDevice.iDevType, record.iStreamTransform),
        [&](CPreview &p) { return p.PlayInitiativePlayBack(record.iStreamTransform); }, [](CPreview &p) { p.Stop(); });
    if (handle == -1)
        return fail();
    SGWLOG(1, func, "StartInitiativePlayBack cam indexcode:%s play handle:%d success!", code.c_str(), handle);
    return handle;
}

int CSgwClient::StartPassivePlayBack(const SgwPlayBackRequest &request, int reverse)
{
    const char *func = "CSgwClient::StartPassivePlayBack";
    const std::string code = SgwFieldText(request.szCameraIndexCode);
    auto fail = [&] {
        SGWLOG(1, func, "StartPassivePlayBack cam indexcode:%s fail!", code.c_str());
        return -1;
    };
    SgwCameraDeviceInfo record;
    if (!LookUp(*this, request.szCameraIndexCode, sizeof(request.szCameraIndexCode), SGW_RES_CAMERA_DEVICE, &record))
        return fail();
    std::memset(record.stDevice.szPassWord, 0, sizeof(record.stDevice.szPassWord));
    // A direct setting is only logged here and does not change the course: passive playback uses
    // the gateway URL in either case, unlike StartInitiativePlayBack, which would turn to the
    // device.
    if (!Transmitted(request.iTransmitOverride, record.iSgwTransmitStream))
        SGWLOG(1, func, "Start playback, bSgwTransmit is false!");
    std::string url;
    if (PlayBackUrl(request, reverse, func, &url) != 0)
        return fail();
    // The direction is not passed to the session; it is already part of the URL, as sgw_reverse or
    // sgw_vod.
    const int handle = PlayAndRegister(
        NewSession<CPreview>(url, request, m_tgwIp, m_tgwPort, record.stDevice.iDevType, record.iStreamTransform),
        [&](CPreview &p) { return p.StartPassivePlayBack(record); }, [](CPreview &p) { p.Stop(); });
    if (handle == -1)
        return fail();
    SGWLOG(1, func, "StartPassivePlayBack cam indexcode:%s stream handle:%d success!", code.c_str(), handle);
    return handle;
}
