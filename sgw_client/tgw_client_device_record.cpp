#include "tgw_client_device_record.h"

#include "sgw_client_frame.h"

CDeviceRecord::CDeviceRecord() = default;

CDeviceRecord::~CDeviceRecord() = default;

int CDeviceRecord::FindNextRecordFile(SgwRecordSegment *)
{
    return sgw::NotAvailable("CDeviceRecord::FindNextRecordFile");
}

int CDeviceRecord::CloseFindRecord(int)
{
    return sgw::NotAvailable("CDeviceRecord::CloseFindRecord");
}
