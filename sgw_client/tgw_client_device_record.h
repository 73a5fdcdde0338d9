#pragma once
// A record search: a long connection to the gateway and the segments found.
#include "sgw_client.h"

class CDeviceRecord
{
public:
    CDeviceRecord();
    virtual ~CDeviceRecord();

    int FindNextRecordFile(SgwRecordSegment *segment);
    // Closes the search and takes its handle out of the registry.
    int CloseFindRecord(int findHandle);
};
