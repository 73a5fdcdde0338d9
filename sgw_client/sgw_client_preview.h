#pragma once
// Stream and playback sessions: through the gateway (CPreview, fed by the
// stream client library) or through a device plug-in (CDevicePreview). Each
// is held by the handle registry and by the calls running on it; stream
// data reach the host's callbacks on the outside library's threads.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "play_sdk/play_sdk_interface.h"
#include "sgw_client.h"

class CDeviceObject;

// Moves the block past its RTP header (RFC 3550 fixed header, CSRC list,
// extension, padding) when a payload remains; blocks of 12 bytes or less,
// and blocks whose header claims more than they hold, stay as they are.
// True when the block was moved.
bool SgwRemoveRtpHeader(SgwDataBlock *block);

// A device plug-in's wrapped stream header (block type 10): the 1612-byte
// record is copied into copy and *header points at the header inside the
// copy. False (nothing copied) for a block shorter than the record or whose
// header length lies outside 0 to 256.
bool SgwUnwrapStreamHeader(const SgwDataBlock &block, uint8_t copy[SGW_WRAPPED_HEADER_SIZE], SgwDataBlock *header);

// The time as a URL takes it: "%4d%02d%02dT%02d%02d%02dZ".
std::string SgwTimeText(const SgwTime &time);
SgwAbsTime SgwAbsTimeOf(const SgwTime &time);

// A session's play port of the play library: taken at the first stream
// header while the session has a window, fed with every later data block.
class CPlayPort
{
public:
    CPlayPort(uintptr_t window, const char *kind) : m_window(window), m_kind(kind) {}
    void Feed(int blockType, const uint8_t *data, int length);
    // SPLAY_Stop and SPLAY_FreePlayHandle when a port is held.
    void Release();
    uintptr_t Window() const { return m_window; }

private:
    uintptr_t m_window;
    const char *m_kind; // null, "orra" or "zodu"
    int m_port = -1;
    bool m_open = false;
};

// What a session runs (a stream client session, a gateway push, a plug-in
// object), shared by its stop and its controls, which come from any host
// thread and from the session's own data callbacks. The first stop closes
// the gate once no control is inside; later stops and controls find it
// closed and answer as for a stopped session. The stop itself runs after
// the lock is given back: it joins the data thread, whose callback may call
// a control.
class CSessionGate
{
public:
    // A control inside the open gate for as long as it lives.
    class Use
    {
    public:
        explicit Use(CSessionGate &gate);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        explicit operator bool() const { return m_inside; }

    private:
        CSessionGate &m_gate;
        bool m_inside;
    };

    // True for the one call that closes it, once the last control left.
    bool Close();

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    bool m_closed = false;
    int m_inside = 0;
};

// A device-plug-in playback as the gateway's playback resolves it (not a
// host record).
struct SgwDevicePlayBackInfo
{
    char szPlayBackText[256];
    char szDevIp[16];
    int32_t iDevPort;
    int32_t iChannel;
    char szUserName[64];
    char szPassword[64];
    char szDevIndexCode[128];
    int32_t iDevType;
    uintptr_t hPlayWnd;
    SGW_STREAM_DATA_EX_CB pfnDataEx;
    uintptr_t uUser;
    int32_t iTransType;
    int32_t iStreamType;
    int32_t iOptionA;
    SgwTime stBeginTime;
    SgwTime stEndTime;
};

class CPreview
{
public:
    // A session holding nothing.
    CPreview();
    explicit CPreview(bool playBack);
    // A live stream: the request's copy, with the plain callback cleared
    // when the extended one is given.
    CPreview(const std::string &url, const SgwStreamRequest &request, SGW_STREAM_DATA_EX_CB dataEx,
             const std::string &tgwIp, int tgwPort, int devType);
    // A playback: the request's data callback is the extended one.
    CPreview(const std::string &url, const SgwPlayBackRequest &request, const std::string &tgwIp, int tgwPort,
             int devType, int streamTransform);
    // Stops whatever the session still holds.
    virtual ~CPreview();
    CPreview(const CPreview &) = delete;
    CPreview &operator=(const CPreview &) = delete;

    bool IsPlayBack() const { return m_bPlayBack; }
    bool IsPassive() const { return m_streamMode == 1; }
    // The login's local address, bound by initiative sessions.
    void SetLocalAddress(const char address[SGW_LOCAL_ADDRESS_LEN]);

    // Live streams. Each play answers 0, or -1 with the last error set.
    int PlayInitiativeStream(int protocol);
    // transmitted 1: through the gateway by the stream client library;
    // 0: the gateway pushes the device's stream to the request's sink.
    int PlayPassiveStream(int transmitted, const SgwCameraDeviceInfo &record);
    int PlayInitiativeDevStream(const SgwCameraDeviceInfo &record);
    // A stopped session answers 1309.
    int GetVideoParam(SgwVideoParam *param);
    int SetVideoParam(const SgwVideoParam *param);

    // Playback.
    int PlayInitiativePlayBack(int protocol);
    int StartPassivePlayBack(const SgwCameraDeviceInfo &record);

    // Stops the session as its kind asks. Only the first call stops; a later
    // one, also one at the same time from another thread, finds the session
    // stopped and answers false. *result: the stop's own result (-1 with
    // 1010 for a passive playback the gateway does not carry).
    bool Stop(int *result = nullptr);

    // Controls; a stopped session answers 1314, a live stream -1 leaving the
    // last error.
    int PausePlayBack();
    int ResumePlayBack();
    int SetPlayBackScale(double scale);
    int SeekByRelTime(int first, int second);
    int SeekByAbsTime(const SgwTime *begin, const SgwTime *end);
    // The stop exports: stops the session behind the handle and takes the
    // handle out of the registry.
    int StopPlayBack(int handle);

    // What the stream client library calls, with the session as user value.
    static int OnStreamData(uintptr_t session, int blockType, SgwDataBlock *block, void *user);
    static int OnStreamMessage(uintptr_t session, int message, void *user);

private:
    // The stream client session: created, bound and started in mode; 0 or
    // -1 with the last error.
    int StartTapline(int mode, bool bind, bool failWithoutCode);
    void StopTapline();
    bool HasTaplineSession() const { return m_session != 0 && (m_streamMode == 0 || m_bRtp); }
    // The stops of each kind, for the one caller that closed the gate.
    void StopInitiativeStream();
    void StopPassiveStream();
    void StopInitiativeDevStream();
    int StopPlayBack();
    int StopPassivePlayBack();
    // A playback control on the stream client session: 0, or -1 with 1302
    // or the library's code (1004 without its arguments).
    template <typename Call>
    int Control(Call call, bool argumentsGiven = true);

    CSessionGate m_gate;

    std::string m_clientName = "SgwClient";
    uintptr_t m_session = 0;
    [[maybe_unused]] int m_devType = 0; // kept as the request gave it
    int m_streamTransform = 0;
    int m_transType = 0;
    uintptr_t m_user = 0;
    SGW_STREAM_DATA_CB m_data = nullptr;
    SGW_STREAM_DATA_EX_CB m_dataEx = nullptr;
    SGW_STREAM_MSG_CB m_message = nullptr;
    CPlayPort m_play{0, nullptr};
    std::string m_url;
    std::string m_tgwIp;
    int m_tgwPort = 0;
    int m_streamMode = 0;
    bool m_bPlayBack = false;
    bool m_bBind = false;
    SgwLocalAddress m_localAddress{};
    bool m_bRtp = false;
    // A gateway push: its session number and device, kept for the stop.
    bool m_bPushing = false;
    std::string m_devIndexCode;
    std::string m_sinkIp;
    uint16_t m_sinkPort = 0;
    SgwStreamRequest m_request{};
    SgwPlayBackRequest m_playBackRequest{};
};

class CDevicePreview
{
public:
    // A session holding nothing.
    CDevicePreview();
    // A live stream of the (copied) request.
    CDevicePreview(const SgwDeviceStreamRequest &request, SGW_STREAM_DATA_EX_CB dataEx);
    // A playback.
    explicit CDevicePreview(const SgwDevicePlayBackInfo &playBack);
    // Stops whatever the session still holds.
    virtual ~CDevicePreview();
    CDevicePreview(const CDevicePreview &) = delete;
    CDevicePreview &operator=(const CDevicePreview &) = delete;

    // "orra" for device types 20000 to 29999, else "ro8".
    static const char *PluginIdOf(int devType);
    const std::string &PluginId() const { return m_pluginId; }

    void SetLocalAddress(const char address[SGW_LOCAL_ADDRESS_LEN]);
    // 0, or -1 with the last error (the plug-in's, or -1 without one).
    int StartStream();
    int StartPlayBack(int reverse);
    // The stops, with the plug-in's stream entry or its playback entry
    // (reverse 1: the reverse one). Only the first call stops; a later one,
    // also one at the same time from another thread, finds the session
    // stopped and answers false.
    bool StopStream();
    bool StopPlayBack(int reverse);
    // A stopped session answers 1309.
    int GetVideoParam(SgwVideoParam *param);
    int SetVideoParam(const SgwVideoParam *param);

    // Controls: 0, or -1 with the plug-in's last error (1015 without a
    // plug-in object); a stopped session answers 1314.
    int PauseStream();
    int ResumeStream();
    int SetStreamScale(double scale);
    int SeekStreamByRelTime(int first, int second);
    int SeekStreamByAbsTime(const SgwTime *begin, const SgwTime *end);
    // The stop exports: reverse 1 uses the plug-in's reverse stop entry; also
    // takes the handle out of the registry.
    int StopPlayBack(int handle, int reverse);

    // What the plug-in calls, with the session as user value.
    static int OnStreamData(uintptr_t value, int blockType, SgwDataBlock *block, void *user);

private:
    // A new plug-in object, bound to the local address when there is one,
    // started with that entry (DEVOBJ_Start...): 0, or -1 with the plug-in's
    // last error and no object left.
    int Start(int entry);
    // The plug-in's result: 0, or -1 with its last error (1015 without an
    // object).
    int Result(int result);
    // Runs call on the plug-in object (null without one) while the session
    // runs: its Result, or -1 with stoppedError once stopped.
    template <typename Call>
    int Control(int stoppedError, Call call);
    // The plug-in object's stop entry, DestroyInstance, the play port.
    void Halt(int entry);

    CSessionGate m_gate;
    std::string m_pluginId;
    [[maybe_unused]] int m_devType = 0; // kept as the request gave it
    std::unique_ptr<CDeviceObject> m_object;
    uintptr_t m_user = 0;
    SGW_STREAM_DATA_CB m_data = nullptr;
    SGW_STREAM_DATA_EX_CB m_dataEx = nullptr;
    CPlayPort m_play{0, nullptr};
    bool m_bPlayBack = false;
    bool m_bReverse = false;
    SgwDeviceStreamRequest m_request{};
    SgwDevicePlayBackInfo m_playBack{};
    SgwAbsTime m_begin{};
    SgwAbsTime m_end{};
    DeviceStreamParam m_stream{};
    bool m_bBind = false;
    SgwLocalAddress m_localAddress{};
};
