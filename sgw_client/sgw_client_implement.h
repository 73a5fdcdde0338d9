#pragma once
// The login session: one per successful login, reached through its handle.
#include "sgw_client.h"

class CSgwClient
{
public:
    CSgwClient();
    virtual ~CSgwClient();

    // Frees the downloaded resource records.
    void ClearResources();

    static int Login(const SgwLoginInfo *login, SgwLoginResult *result);
    int Logout(int loginHandle);
    int DownloadResource();
    int QueryResource(int kind);
    int NextResource(int kind, void *record);
    int QueryResVal(const SgwResQuery *query, void *record);

    int QueryResStatus(const SgwResQuery *query, int *status);
    int QueryResStatusBatch(const SgwResQuery *devices, int count, SgwResStatus *status, int statusCount);
    int QueryDeviceWorkStatus(const char *indexCode, char *out, int size);
    int QueryDeviceWorkStatusEx(const char *indexCode, char *out, int size);
    int GetDeviceAbility(const SgwAbilityQuery *query, char *out, int size);

    int StartStream(const SgwStreamRequest *request);
    int StartStreamEx(const SgwStreamRequest *request);
    int StopStream(int streamHandle);
    static int GetVideoParam(int streamHandle, SgwVideoParam *param);
    static int SetVideoParam(int streamHandle, const SgwVideoParam *param);
    static int StartDeviceStream(const SgwDeviceStreamRequest *request);
    static int StartDeviceStreamEx(const SgwDeviceStreamRequest *request);
    static int StopDeviceStream(int streamHandle);

    int StartPlayBackEx(const SgwPlayBackRequest *request);
    int StartPlayBackByReverse(const SgwPlayBackRequest *request);

    int FindRecordFiles(const SgwFindCondition *condition);
    int SmartSearchRecordFiles(const SgwSmartFindCondition *condition);
    int GetRecordConfig(const char *indexCode, SgwRecordConfig *config);
    int SetRecordConfig(const char *indexCode, SgwRecordConfig *config);

    int ControlPtz(const SgwPtzCommand *command);
    int GetPtzConfig(const SgwPtzCommand *query, SgwPtzConfig *config);
    int SetPtzConfig(const SgwPtzConfig *config);
    int GetDevConfigParam(const SgwConfigQuery *query, void *out, int size, int *returned);
    int SetDevConfigParam(const SgwConfigQuery *query, const void *record, int size);
    int GetConfigTransparent(const SgwConfigQuery *target, const char *request, int requestSize, char *out,
                             int outSize, int *returned);
    int SetConfigTransparent(const SgwConfigQuery *target, const char *request, int requestSize);

    int StartDeviceTalk(const SgwTalkRequest *request);
    int StopDeviceTalk(int talkHandle);
    int SendTalkData(const SgwTalkData *data);

    int SubscribeEvent(const SgwSubscribeInfo *info);
    int DeSubscribeEvent(const char *indexCode);
    int SubscribeGps(const SgwSubscribeInfo *info);
    int DeSubscribeGps(const char *indexCode);
    int CaptureImg(const SgwCaptureRequest *request, char *buffer, int size, int *imageLen);
    int CapturePicSave(const SgwCapturePicSaveRequest *request, char *url, int size);
    int SetIOStatus(const SgwAlarmOutRequest *request);
    int GetIOStatus(const SgwAlarmOutRequest *request, int *status);
    int SetDeviceTime(const SgwTimeTarget *target, const SgwTime *time);
    int SetDeviceTimeEx(const char *indexCode, const SgwZonedTime *time);
    int SendWithWaitRsp(const void *request, int requestLen, void *reply, int replySize, int *received);
};
