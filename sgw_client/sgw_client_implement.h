#pragma once
// The login session: one per successful login, reached through its handle.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "sgw_client.h"
#include "vyr/vyr.h"

struct SgwDevicePlayBackInfo;
class CSgwClientHandle;

class CSgwClient
{
public:
    CSgwClient();
    CSgwClient(const std::string &tgwIp, int tgwPort, const std::string &vtduIp, int vtduPort);
    virtual ~CSgwClient();

    // Notes whether the device's password, as last described by the
    // gateway, could not be decrypted.
    void NotePassword(const std::string &devIndexCode, bool unreadable);

    // Frees the downloaded resource records.
    void ClearResources();

    // A direct stream logs in with the device's password: true when the
    // gateway's description of the device gave one that could be read;
    // otherwise logged from func, last error 1016.
    bool CheckDevicePassword(const char *func, const char *devIndexCode);

    const std::string &TgwIp() const { return m_tgwIp; }
    int TgwPort() const { return m_tgwPort; }
    const std::string &VtduIp() const { return m_vtduIp; }
    int VtduPort() const { return m_vtduPort; }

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
    // The stream paths: request copies, the extended callback apart.
    int StartInitiativeStream(const SgwStreamRequest &request, SGW_STREAM_DATA_EX_CB dataEx);
    int StartPassiveStream(const SgwStreamRequest &request, SGW_STREAM_DATA_EX_CB dataEx);
    static int StartDeviceStreamEx(const SgwDeviceStreamRequest &request, SGW_STREAM_DATA_EX_CB dataEx);
    static int StartDevicePlayBackEx(const SgwDevicePlayBackInfo &record, int reverse);
    int StartInitiativePlayBack(const SgwPlayBackRequest &request, int reverse);
    int StartPassivePlayBack(const SgwPlayBackRequest &request, int reverse);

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
    int SetDevConfigParam(const SgwConfigQuery *query, void *record, int size);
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

private:
    template <typename Record>
    using ResourceMap = std::map<std::string, std::unique_ptr<Record>>;

    // An iteration position: none (never started, or its map was emptied)
    // or a record of the map.
    template <typename Record>
    struct Position
    {
        bool valid = false;
        typename ResourceMap<Record>::iterator at;
    };

    template <typename Record>
    void AddRecord(ResourceMap<Record> &map, std::unique_ptr<Record> record);
    void ClearGroups();
    void ClearDevices();
    void ClearCameras();

    int DownloadGroupInfo();
    int DownloadAllDevInfo();
    int DownloadDevInfo(const std::string &indexCode);
    int QueryResInfo(const SgwResQuery *query, void *record);

    int StartStreamWith(const SgwStreamRequest &request, SGW_STREAM_DATA_EX_CB dataEx);
    // The stream and playback addresses through the gateway (ext with its
    // "?" or "&"); PlayBackUrl answers 0, or -1 with the last error set.
    std::string StreamUrl(const SgwStreamRequest &request, const std::string &ext) const;
    int PlayBackUrl(const SgwPlayBackRequest &request, int reverse, const char *func, std::string *url) const;

    // A talk whose place under the limit is reserved: the handle or -1.
    int StartReservedTalk(CSgwClientHandle &registry, const SgwTalkRequest *request);

    int QueryWorkStatus(const char *method, bool extended, const char *indexCode, char *out, int size);
    int Subscribe(const char *method, const char *command, const char *indexCode, const char *url, bool withUrl);
    int SetDevTime(const char *method, const char *indexCode, const SgwTime *time, int timeZone);

    // The configuration operations (by command id).
    int ConfigRead(int id, const SgwConfigQuery *query, void *out, int *returned);
    int ConfigWrite(int id, const SgwConfigQuery *query, void *record);
    // The device index code and channel (or alarm input) value of a
    // configuration: the camera's device and channel + 1, looked up.
    int FindConfigDevice(const SgwConfigQuery *query, std::string *devIndexCode, int *channel);

    VYR_Mutex m_mutex;
    std::string m_tgwIp;
    std::string m_vtduIp;
    std::atomic<int> m_downloaded{0};
    int m_tgwPort = 0;
    int m_vtduPort = 0;
    ResourceMap<SgwCameraInfo> m_cameras;
    ResourceMap<SgwGroupInfo> m_groups;
    ResourceMap<SgwDeviceInfo> m_devices;
    std::set<std::string> m_unreadablePasswords; // device index codes
    Position<SgwCameraInfo> m_cameraPos;
    Position<SgwGroupInfo> m_groupPos;
    Position<SgwDeviceInfo> m_devicePos;
};
