#include "sgw_client_implement.h"

#include "sgw_client_frame.h"

using sgw::NotAvailable;

CSgwClient::CSgwClient() = default;

CSgwClient::~CSgwClient()
{
    sgw::ClearActiveLocalIP();
}

void CSgwClient::ClearResources() {}

int CSgwClient::Login(const SgwLoginInfo *, SgwLoginResult *) { return NotAvailable("SGW_Login"); }
int CSgwClient::Logout(int) { return NotAvailable("SGW_Logout"); }
int CSgwClient::DownloadResource() { return NotAvailable("CSgwClient::DownloadResource"); }
int CSgwClient::QueryResource(int) { return NotAvailable("CSgwClient::QueryResource"); }
int CSgwClient::NextResource(int, void *) { return NotAvailable("CSgwClient::NextResource"); }
int CSgwClient::QueryResVal(const SgwResQuery *, void *) { return NotAvailable("CSgwClient::QueryResVal"); }

int CSgwClient::QueryResStatus(const SgwResQuery *, int *) { return NotAvailable("CSgwClient::QueryResStatus"); }
int CSgwClient::QueryResStatusBatch(const SgwResQuery *, int, SgwResStatus *, int)
{
    return NotAvailable("CSgwClient::QueryResStatusBatch");
}
int CSgwClient::QueryDeviceWorkStatus(const char *, char *, int)
{
    return NotAvailable("CSgwClient::QueryDeviceWorkStatus");
}
int CSgwClient::QueryDeviceWorkStatusEx(const char *, char *, int)
{
    return NotAvailable("CSgwClient::QueryDeviceWorkStatusEx");
}
int CSgwClient::GetDeviceAbility(const SgwAbilityQuery *, char *, int)
{
    return NotAvailable("CSgwClient::GetDeviceAbility");
}

int CSgwClient::StartStream(const SgwStreamRequest *) { return NotAvailable("CSgwClient::StartStream"); }
int CSgwClient::StartStreamEx(const SgwStreamRequest *) { return NotAvailable("CSgwClient::StartStreamEx"); }
int CSgwClient::StopStream(int) { return NotAvailable("CSgwClient::StopStream"); }
int CSgwClient::GetVideoParam(int, SgwVideoParam *) { return NotAvailable("CSgwClient::GetVideoParam"); }
int CSgwClient::SetVideoParam(int, const SgwVideoParam *) { return NotAvailable("CSgwClient::SetVideoParam"); }
int CSgwClient::StartDeviceStream(const SgwDeviceStreamRequest *)
{
    return NotAvailable("CSgwClient::StartDeviceStream");
}
int CSgwClient::StartDeviceStreamEx(const SgwDeviceStreamRequest *)
{
    return NotAvailable("CSgwClient::StartDeviceStreamEx");
}
int CSgwClient::StopDeviceStream(int) { return NotAvailable("CSgwClient::StopDeviceStream"); }

int CSgwClient::StartPlayBackEx(const SgwPlayBackRequest *) { return NotAvailable("CSgwClient::StartPlayBackEx"); }
int CSgwClient::StartPlayBackByReverse(const SgwPlayBackRequest *)
{
    return NotAvailable("CSgwClient::StartPlayBackByReverse");
}

int CSgwClient::FindRecordFiles(const SgwFindCondition *) { return NotAvailable("CSgwClient::FindRecordFiles"); }
int CSgwClient::SmartSearchRecordFiles(const SgwSmartFindCondition *)
{
    return NotAvailable("CSgwClient::SmartSearchRecordFiles");
}
int CSgwClient::GetRecordConfig(const char *, SgwRecordConfig *) { return NotAvailable("CSgwClient::GetRecordConfig"); }
int CSgwClient::SetRecordConfig(const char *, SgwRecordConfig *) { return NotAvailable("CSgwClient::SetRecordConfig"); }

int CSgwClient::ControlPtz(const SgwPtzCommand *) { return NotAvailable("CSgwClient::ControlPtz"); }
int CSgwClient::GetPtzConfig(const SgwPtzCommand *, SgwPtzConfig *) { return NotAvailable("CSgwClient::GetPtzConfig"); }
int CSgwClient::SetPtzConfig(const SgwPtzConfig *) { return NotAvailable("CSgwClient::SetPtzConfig"); }
int CSgwClient::GetDevConfigParam(const SgwConfigQuery *, void *, int, int *)
{
    return NotAvailable("CSgwClient::GetDevConfigParam");
}
int CSgwClient::SetDevConfigParam(const SgwConfigQuery *, const void *, int)
{
    return NotAvailable("CSgwClient::SetDevConfigParam");
}
int CSgwClient::GetConfigTransparent(const SgwConfigQuery *, const char *, int, char *, int, int *)
{
    return NotAvailable("CSgwClient::GetConfigTransparent");
}
int CSgwClient::SetConfigTransparent(const SgwConfigQuery *, const char *, int)
{
    return NotAvailable("CSgwClient::SetConfigTransparent");
}

int CSgwClient::StartDeviceTalk(const SgwTalkRequest *) { return NotAvailable("CSgwClient::StartDeviceTalk"); }
int CSgwClient::StopDeviceTalk(int) { return NotAvailable("CSgwClient::StopDeviceTalk"); }
int CSgwClient::SendTalkData(const SgwTalkData *) { return NotAvailable("CSgwClient::SendTalkData"); }

int CSgwClient::SubscribeEvent(const SgwSubscribeInfo *) { return NotAvailable("CSgwClient::SubscribeEvent"); }
int CSgwClient::DeSubscribeEvent(const char *) { return NotAvailable("CSgwClient::DeSubscribeEvent"); }
int CSgwClient::SubscribeGps(const SgwSubscribeInfo *) { return NotAvailable("CSgwClient::SubscribeGps"); }
int CSgwClient::DeSubscribeGps(const char *) { return NotAvailable("CSgwClient::DeSubscribeGps"); }
int CSgwClient::CaptureImg(const SgwCaptureRequest *, char *, int, int *)
{
    return NotAvailable("CSgwClient::CaptureImg");
}
int CSgwClient::CapturePicSave(const SgwCapturePicSaveRequest *, char *, int)
{
    return NotAvailable("CSgwClient::CapturePicSave");
}
int CSgwClient::SetIOStatus(const SgwAlarmOutRequest *) { return NotAvailable("CSgwClient::SetIOStatus"); }
int CSgwClient::GetIOStatus(const SgwAlarmOutRequest *, int *) { return NotAvailable("CSgwClient::GetIOStatus"); }
int CSgwClient::SetDeviceTime(const SgwTimeTarget *, const SgwTime *) { return NotAvailable("CSgwClient::SetDeviceTime"); }
int CSgwClient::SetDeviceTimeEx(const char *, const SgwZonedTime *)
{
    return NotAvailable("CSgwClient::SetDeviceTimeEx");
}
int CSgwClient::SendWithWaitRsp(const void *, int, void *, int, int *) { return NotAvailable("SGW_SendWithWaitRSP"); }
