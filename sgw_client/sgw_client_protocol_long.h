#pragma once
// The messages of the long connections (heartbeat, voice talk, record
// search) and of the record configuration.
#include <cstdint>
#include <map>
#include <string>

#include "sgw_client.h"
#include "sgw_xml_doc.h"

// ---------------------------------------------------------------- heartbeat

class CTgwHeartBeatReq
{
public:
    // D1; "Pack" of type "PPVSP" with "Command", "SvrIndexCode" (empty),
    // "Cpu" -1 and "Memory" -1.
    static int FormHeartBeatReq(SgwXmlDoc &doc);
    // True when "Message" / "Pack" / "Command" of the text is "HEARTBEAT_RSP".
    static bool IsHeartBeatRsp(const char *text);
};

// ---------------------------------------------------------------- voice talk

// The device envelope with "DevId" 0 and the device's index code.
class CTgwVoiceTalkReq
{
public:
    std::string devIndexCode;
    uint32_t sessionId = 0; // written as a signed 32-bit number
    int voiceChan = 0;

    int FormStartVoiceTalkReq(SgwXmlDoc &doc) const;
    int FormStopVoiceTalkReq(SgwXmlDoc &doc) const;
    // D4; data is the audio block's Base64 text.
    int FormVoiceDataReq(SgwXmlDoc &doc, const std::string &data) const;
};

// A message received on a talk connection.
struct TgwTalkMsg
{
    std::string name; // "WhichCommand", else "Command"
    bool hasStatus = false;
    int status = 0;
    bool hasUseRawVoiceData = false;
    int useRawVoiceData = 0;
    std::string data; // "VOICEDATA": the Base64 text of "Data"
};

// Reads a talk message (sets the text itself): 0, or -1 with *error 1006
// when a required element is missing or "CommandType" is neither
// "RESPONSE" nor "REQUEST".
int ParseTalkMsg(SgwXmlDoc &doc, const char *text, TgwTalkMsg *msg, int *error);

// ---------------------------------------------------------------- record search

typedef std::map<std::string, SgwRecordSegment> SgwSegmentStore;

class CTgwFindRecordFileReq
{
public:
    // The "RecType" of a host record type: "1".."9", "A".."H" for 10..17,
    // "FF" for 255; empty for any other type.
    static std::string RecordTypeCode(int recordType);
    // "%4d-%02d-%02dT%02d:%02d:%02d.000Z".
    static std::string FormatTime(const SgwTime &time);

    // -1 (nothing formed) for a record type without a code.
    static int FormFindRecordFileReq(SgwXmlDoc &doc, const SgwFindCondition &condition);
    // -1 (nothing formed) for a condition type other than 0, 1 and 2.
    static int FormSmartFindRecordFileReq(SgwXmlDoc &doc, const SgwSmartFindCondition &condition);

    // Reads a reply (sets the text itself): every segment goes to *segments
    // under its key (begin, end and file name texts joined), the first of a
    // key kept; *endFlag tells the search's last reply. 0, or -1 with *error
    // the status when it is not 200, else 1006.
    static int ParseFindRecordFileRsp(SgwXmlDoc &doc, const char *reply, SgwSegmentStore *segments, bool *endFlag,
                                      int *error);
};

// ---------------------------------------------------------------- record configuration

class CTgwGetRecordConfigReq
{
public:
    std::string chanIndexCode;
    int weekDay = 0;
    int FormGetRecordConfigReq(SgwXmlDoc &doc) const;

    // Reads a reply (sets the text itself) into the common fields and the
    // plan, all-day flag and type of weekDay (0..6). "Plan" keeps up to 48
    // characters, without a zero when full. *status and *description get
    // what the reply holds. 0 once "PreRecordTime" was read, else -1.
    static int ParseGetRecordConfigRsp(SgwXmlDoc &doc, const char *reply, int weekDay, SgwRecordConfig *config,
                                       int *status, std::string *description);
};

class CTgwSetRecordConfigReq
{
public:
    std::string chanIndexCode;
    int FormSetRecordConfigReq(SgwXmlDoc &doc, const SgwRecordConfig &config) const;
    // The days' plans joined in day order, each up to its zero within its
    // 48 bytes, stopping after the first day that is not full.
    static std::string JoinPlans(const SgwRecordConfig &config);
};
