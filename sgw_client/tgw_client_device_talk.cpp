/*
 * Runs a two-way voice talk over one gateway connection. StartDeviceTalk connects, sends a start
 * request and sleeps on a semaphore until OnRecvData, on the receive thread, has stored the answer
 * and posts it. That answer can also pick how SendTalkData frames audio: Base64 inside XML, raw
 * behind a 16-byte header, or bare. Received audio passes through OnRecvData and Deliver to the
 * host's callback. The success flag and the voice mode are atomics because both threads use them.
 */
#include "tgw_client_device_talk.h"

#include <cstring>
#include <string>

#include "sgw_client_frame.h"
#include "sgw_client_protocol.h"
#include "sgw_client_protocol_long.h"
#include "sgw_client_transmit.h"
#include "sgw_codec.h"
#include "sgw_log.h"

using sgw::SetLastError;

namespace {

const int kStartWaitMs = 5000;
const size_t kMaxVoiceText = 320; // Base64 characters of one received block
const int kVoiceDecodeLen = 512;

// Big-endian; only the low 16 bits of v are kept, so a wider value needs one call per half.
void PutU16(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

} // namespace

CDeviceTalk::CDeviceTalk(const std::string &tgwIp, int tgwPort)
    : m_tgwIp(tgwIp), m_tgwPort(tgwPort), m_sessionId(VYR_GetTimeTick())
{
    std::memset(&m_device, 0, sizeof(m_device));
    std::memset(&m_request, 0, sizeof(m_request));
    // A count of 0 makes the first wait block until an answer or a stop posts.
    VYR_SemCreate(&m_sem, 0);
}

CDeviceTalk::~CDeviceTalk()
{
    // The receive thread ends before the semaphore it posts goes.
    m_net.Close();
    VYR_SemDestroy(&m_sem);
}

void CDeviceTalk::SetDevice(const SgwDeviceInfo &device)
{
    // Deliver reads the device's voice type on the receive thread without a lock, so the device
    // has to be set before the talk starts.
    m_device = device;
}

int CDeviceTalk::RecvCallback(int type, char *body, int len, void *user)
{
    static_cast<CDeviceTalk *>(user)->OnRecvData(type, body, len);
    return 0;
}

CTgwVoiceTalkReq CDeviceTalk::TalkReq() const
{
    CTgwVoiceTalkReq req;
    req.devIndexCode = SgwFieldText(m_request.szDevIndexCode);
    req.sessionId = m_sessionId;
    req.voiceChan = m_request.iVoiceChannel;
    return req;
}

int CDeviceTalk::SendXml(const SgwXmlDoc &doc)
{
    const std::string &text = doc.Text();
    // The terminating NUL travels with the text, hence the + 1; type 2 marks a message as XML.
    return m_net.Send(text.c_str(), static_cast<int>(text.size() + 1), 2);
}

int CDeviceTalk::StartDeviceTalk(const SgwTalkRequest *request)
{
    const char *func = "CDeviceTalk::StartDeviceTalk";
    const char *ip = m_tgwIp.c_str();
    // Copied before the connection opens, because Deliver and TalkReq read it from then on. The
    // callback and user value in it must stay usable until the talk is closed.
    m_request = *request;
    // The weak pointer lets the connection, a member of this talk, refer to its owner without
    // keeping it alive in a cycle.
    m_net.SetRecvCallback(&CDeviceTalk::RecvCallback, this, weak_from_this());
    if (!IsValidIPv4(ip)) {
        SGWLOG(1, func, "Sgw ip invalid:%s!", ip);
        SetLastError(0);
        return -1;
    }
    if (!m_net.Connect(ip, static_cast<uint16_t>(m_tgwPort))) {
        SGWLOG(1, func, "Connect sgw:%s:%d failed!", ip, m_tgwPort);
        SetLastError(SGW_ERR_TRANSMIT_FAIL);
        return -1;
    }
    SgwXmlDoc doc;
    TalkReq().FormStartVoiceTalkReq(doc);
    enum { STARTED, NOT_SENT, NO_ANSWER, REFUSED } outcome = STARTED;
    if (!SendXml(doc))
        outcome = NOT_SENT;
    else if (VYR_SemTimedWait(m_sem, sgw::ScaledTimeoutMs(kStartWaitMs)) != 0)
        outcome = NO_ANSWER;
    else if (!m_success.load())
        outcome = REFUSED;
    if (outcome == STARTED)
        return 0;
    m_net.Close();
    SetLastError(SGW_ERR_TRANSMIT_FAIL);
    if (outcome == NOT_SENT)
        SGWLOG(1, func, "Send start talk msg to sgw:%s:%d failed!", ip, m_tgwPort);
    else if (outcome == NO_ANSWER)
        SGWLOG(1, func, "Recv start talk rsp from sgw:%s:%d timeout!", ip, m_tgwPort);
    else
        SGWLOG(1, func, "Recv start talk rsp from sgw:%s:%d failed!", ip, m_tgwPort);
    return -1;
}

void CDeviceTalk::Deliver(const uint8_t *data, int len)
{
    // A block of length 0 still reaches the host; a missing callback or null data drops the block.
    SGW_TALK_DATA_CB callback = m_request.pfnTalkData;
    if (callback && data && len >= 0)
        callback(m_device.iVoiceType, data, len, m_request.uUser);
}

void CDeviceTalk::OnRecvData(int type, char *body, int len)
{
    if (type == 2) {
        SgwXmlDoc doc;
        TgwTalkMsg msg;
        int error = 0;
        const int read = ParseTalkMsg(doc, body, &msg, &error);
        const bool start = msg.name == "STARTVOICETALKORBROADCAST" || msg.name == "STARTVOICETALK";
        // Cleared before the parse result is checked, so an unreadable start answer cannot leave
        // an earlier success standing.
        if (start)
            m_success.store(0);
        if (read != 0)
            return; // a start answer without "Status" lets the start time out
        if (msg.name == "VOICEDATA") {
            // 320 Base64 characters decode to at most 240 bytes, well inside the 512-byte buffer;
            // a longer block is dropped whole.
            if (msg.data.size() > kMaxVoiceText)
                return;
            unsigned char audio[kVoiceDecodeLen];
            const int n = Base64Decode(msg.data.c_str(), static_cast<int>(msg.data.size()), audio, sizeof(audio));
            if (n > 0)
                Deliver(audio, n);
        } else if (start) {
            // Result and mode are stored before the post, so the woken start sees both. An answer
            // that names no mode leaves the current one, at first VOICE_RAW.
            m_success.store(msg.status == 200 ? 1 : 0);
            if (msg.hasUseRawVoiceData) {
                m_voiceMode.store(msg.useRawVoiceData == 0   ? VOICE_XML
                                  : msg.useRawVoiceData == 1 ? VOICE_RAW_HEADER
                                                             : VOICE_RAW);
            }
            VYR_SemPost(m_sem);
        }
        return;
    }
    if (type == 3) {
        // Only blocks that carry the raw header: 'A', 0, then the rest of it.
        const unsigned char *p = reinterpret_cast<const unsigned char *>(body);
        // The length test comes first, so that the header bytes exist before they are read. A
        // block of exactly 16 bytes is delivered as empty audio.
        if (m_voiceMode.load() == VOICE_RAW_HEADER && len >= kRawHeaderLen && p[0] == 0x41 && p[1] == 0x00)
            Deliver(p + kRawHeaderLen, len - kRawHeaderLen);
        return;
    }
    if (type == 4)
        Deliver(reinterpret_cast<const uint8_t *>(body), len);
}

int CDeviceTalk::SendTalkData(const SgwTalkData *data)
{
    // Read once, so a start answer arriving meanwhile cannot change the framing halfway through a
    // block.
    const int mode = m_voiceMode.load();
    const int len = data->iDataLen;
    const uint8_t *audio = data->pData;
    if (len < 0 || (!audio && len > 0)) {
        SetLastError(SGW_ERR_PARA_INVALID);
        return -1;
    }
    int sent = 0;
    if (mode == VOICE_XML) {
        if (len > kMessageLen) { // its Base64 text alone would not fit
            SetLastError(SGW_ERR_PARA_INVALID);
            return -1;
        }
        // Room for the largest block let through: 1024 bytes become 4 * 342 = 1368 characters.
        char text[kMessageLen * 2];
        const int textLen = Base64Encode(audio, len, text, sizeof(text));
        SgwXmlDoc doc;
        TalkReq().FormVoiceDataReq(doc, std::string(text, textLen > 0 ? static_cast<size_t>(textLen) : 0));
        // The whole document and its NUL must fit in 1024 bytes, so the XML around the audio
        // lowers the usable block size further.
        if (doc.Text().size() + 1 > static_cast<size_t>(kMessageLen)) {
            SetLastError(SGW_ERR_PARA_INVALID);
            return -1;
        }
        sent = SendXml(doc);
    } else if (mode == VOICE_RAW_HEADER) {
        // Leaves at most 1024 - 16 = 1008 bytes of audio per message.
        if (len > kMessageLen - kRawHeaderLen) {
            SetLastError(SGW_ERR_PARA_INVALID);
            return -1;
        }
        // The initialiser zeroes the rest, so header bytes 4 to 7, 14 and 15 go out as 0.
        unsigned char message[kMessageLen] = {0x41, 0x00};
        PutU16(message + 2, kRawHeaderLen);
        // High half first: session 0x12345678 fills bytes 8 to 11 with 12 34 56 78.
        PutU16(message + 8, m_sessionId >> 16);
        PutU16(message + 10, m_sessionId);
        PutU16(message + 12, static_cast<uint32_t>(m_request.iVoiceChannel));
        if (len > 0)
            std::memcpy(message + kRawHeaderLen, audio, static_cast<size_t>(len));
        sent = m_net.Send(reinterpret_cast<const char *>(message), len + kRawHeaderLen, 3);
    } else if (mode == VOICE_RAW) {
        if (len > kMessageLen) {
            SetLastError(SGW_ERR_PARA_INVALID);
            return -1;
        }
        sent = m_net.Send(reinterpret_cast<const char *>(audio), len, 4);
    } else {
        return 0;
    }
    if (!sent) {
        SetLastError(SGW_ERR_TRANSMIT_FAIL);
        return -1;
    }
    return 0;
}

int CDeviceTalk::StopDeviceTalk()
{
    SgwXmlDoc doc;
    TalkReq().FormStopVoiceTalkReq(doc);
    // A failed send is logged and kept as the last error, but the connection is closed all the
    // same and the result stays 0.
    if (!SendXml(doc)) {
        SetLastError(SGW_ERR_TRANSMIT_FAIL);
        SGWLOG(1, "CDeviceTalk::StopDeviceTalk", "Send stop talk msg to sgw:%s:%d failed!", m_tgwIp.c_str(),
               m_tgwPort);
    }
    // Wakes a start still waiting; the semaphore itself goes with the talk.
    VYR_SemPost(m_sem);
    m_net.Close();
    return 0;
}
