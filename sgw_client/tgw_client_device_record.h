#pragma once
// A record search: a long connection to the gateway and the segments its
// replies bring, in the order of their keys. The same class reads and
// writes a camera's record schedule over short connections.
#include <string>

#include "sgw_client.h"
#include "sgw_client_protocol_long.h"
#include "sgw_client_transmit_long.h"
#include "vyr/vyr.h"

class CDeviceRecord
{
public:
    explicit CDeviceRecord(const std::string &tgwIp = std::string(), int tgwPort = 0);
    virtual ~CDeviceRecord();
    CDeviceRecord(const CDeviceRecord &) = delete;
    CDeviceRecord &operator=(const CDeviceRecord &) = delete;

    // Connect, send the search and wait for the first reply; 0 with the
    // connection left open, or -1 (last error set; connection closed).
    int FindRecordFiles(const SgwFindCondition *condition);
    int SmartSearchRecordFiles(const SgwSmartFindCondition *condition);
    // The earliest segment left: 0; -1 with 0 (search ended), 1013 (a reply
    // came: call again) or 1005 (none came in time).
    int FindNextRecordFile(SgwRecordSegment *segment);
    // Closes the search and takes its handle out of the registry.
    int CloseFindRecord(int findHandle);
    // The connection's receive callback, on its receive thread.
    void OnRecvData(int type, char *body, int len);

    // Seven requests, week days 0 to 6; 0 or -1 (last error set).
    int GetRecordConfig(const char *indexCode, SgwRecordConfig *config);
    int SetRecordConfig(const char *indexCode, const SgwRecordConfig *config);

private:
    static int RecvCallback(int type, char *body, int len, void *user);
    // Steps shared by both searches: formed is what forming the request
    // gave, type the condition's value at offset 128 (for the log).
    int StartSearch(const char *func, int formed, int type, const SgwXmlDoc &request);

    std::string m_tgwIp;
    int m_tgwPort;
    // Posted by the receive thread; lives as long as the search, whose
    // destructor ends the receive thread first.
    VYR_SEM m_sem = nullptr;
    VYR_Mutex m_mutex; // the store and the two flags
    bool m_replied = false;
    bool m_ended = false;
    SgwSegmentStore m_segments;
    CNetTransmit m_net;
};
