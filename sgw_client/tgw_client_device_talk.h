#pragma once
// A voice talk with a device over a long connection of its own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "sgw_client.h"
#include "sgw_client_protocol_long.h"
#include "sgw_client_transmit_long.h"
#include "vyr/vyr.h"

// Held by shared pointers: its receive thread keeps it while the host's
// callback runs, so the host may stop the talk from there.
class CDeviceTalk : public std::enable_shared_from_this<CDeviceTalk>
{
public:
    // How audio travels, as the start answer chose it.
    enum VoiceMode { VOICE_XML = 0, VOICE_RAW_HEADER = 1, VOICE_RAW = 2 };
    static constexpr int kRawHeaderLen = 16;
    static constexpr int kMessageLen = 1024;

    explicit CDeviceTalk(const std::string &tgwIp = std::string(), int tgwPort = 0);
    virtual ~CDeviceTalk();
    CDeviceTalk(const CDeviceTalk &) = delete;
    CDeviceTalk &operator=(const CDeviceTalk &) = delete;

    // The device the talk is with (its voice type goes to the host's callback).
    void SetDevice(const SgwDeviceInfo &device);
    void SetHandle(int handle) { m_handle = handle; }
    uint32_t SessionId() const { return m_sessionId; }
    int VoiceDataMode() const { return m_voiceMode.load(); }

    // Connects, asks the gateway to start and waits for its answer; 0 or -1
    // (last error set; the connection closed).
    int StartDeviceTalk(const SgwTalkRequest *request);
    // 0 or -1 (1003 for a block the mode cannot carry, 1005 when not sent).
    int SendTalkData(const SgwTalkData *data);
    // Tells the gateway to stop and closes the connection; always 0.
    int StopDeviceTalk();
    // The connection's receive callback, on its receive thread.
    void OnRecvData(int type, char *body, int len);

private:
    static int RecvCallback(int type, char *body, int len, void *user);
    // Hands a block to the host's callback.
    void Deliver(const uint8_t *data, int len);
    // The talk's request fields: device, session, voice channel.
    CTgwVoiceTalkReq TalkReq() const;
    int SendXml(const SgwXmlDoc &doc);

    std::string m_tgwIp;
    int m_tgwPort;
    int m_handle = -1;
    uint32_t m_sessionId;
    // Posted by the receive thread, waited on by the start; lives as long
    // as the talk, whose destructor ends the receive thread first.
    VYR_SEM m_sem = nullptr;
    std::atomic<int> m_success{0};
    std::atomic<int> m_voiceMode{VOICE_RAW};
    SgwDeviceInfo m_device;
    SgwTalkRequest m_request;
    CNetTransmit m_net;
};
