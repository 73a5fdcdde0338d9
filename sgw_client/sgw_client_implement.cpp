// The login session: login and logout, the resource download, iteration
// and lookup, and the request exchange its operations share.
#include "sgw_client_implement.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "sgw_client_exchange.h"
#include "sgw_client_frame.h"
#include "sgw_client_handle.h"
#include "sgw_client_protocol.h"
#include "sgw_client_transmit.h"
#include "sgw_codec.h"
#include "sgw_log.h"

using sgw::SetLastError;

// ---------------------------------------------------------------- exchange

namespace sgw {

int Exchange(const std::string &ip, int port, const char *method, const SgwXmlDoc &request, char *buffer, int size,
             int *replyLen, bool quiet)
{
    const std::string &text = request.Text();
    // Zeroed before anything can fail, so no bytes of an earlier use remain. A reply shorter than
    // size is then still followed by a zero, which CommonExchange needs when it reads the buffer
    // as text.
    std::memset(buffer, 0, static_cast<size_t>(size));
    *replyLen = 0;
    // The length sent includes the zero and must fit an int. A text of INT_MAX - 1 characters
    // gives exactly INT_MAX; one more would overflow the cast, so this test stands before the
    // call.
    if (text.size() >= static_cast<size_t>(INT_MAX) ||
        TransmitSendWithWaitRsp(ip.c_str(), static_cast<uint16_t>(port), text.c_str(), static_cast<int>(text.size() + 1),
                                buffer, size, replyLen) != 0) {
        if (!quiet)
            SGWLOG(1, method, "Transmit with Sgw failed!");
        SetLastError(SGW_ERR_TRANSMIT_FAIL);
        return -1;
    }
    return 0;
}

int CommonExchange(const std::string &ip, int port, const char *method, const SgwXmlDoc &request, char *buffer,
                   int size, SgwXmlDoc &reply, TgwCommonRsp &head, int headError)
{
    // The length is not used afterwards, because the reply is taken as text that ends at its first
    // zero.
    int len = 0;
    if (Exchange(ip, port, method, request, buffer, size, &len) != 0)
        return -1;
    if (!reply.SetText(buffer)) {
        SetLastError(SGW_ERR_RSP_INVALID);
        return -1;
    }
    if (ParseCommonRsp(reply, &head) != 0) {
        SetLastError(headError);
        return -1;
    }
    // The gateway's status is handed on unchanged, so a reply with status 403 makes the last error
    // 403. Callers therefore see gateway statuses and the library's own codes through the same
    // number. On success the last error is left as it was, and the callers clear it.
    if (head.status != 200) {
        SetLastError(head.status);
        return -1;
    }
    return 0;
}

int GiveXmlAnswer(const std::string &content, int formError, char *out, int size)
{
    std::string answer;
    if (!SgwFormXmlAnswer(content, &answer)) {
        SetLastError(formError);
        return -1;
    }
    // The answer needs one byte more than its characters: 100 characters fit a size of 101 but not
    // of 100. Nothing has been written to out when this fails.
    if (static_cast<size_t>(size) <= answer.size()) {
        SetLastError(SGW_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // Copies the characters without a terminator; the zero after them is the one already in the
    // host's buffer, which must have been cleared beforehand.
    std::memcpy(out, answer.data(), answer.size());
    SetLastError(0);
    return 0;
}

std::unique_ptr<char[]> NewReplyBuffer(size_t size, const char *method, const char *message)
{
    // The nothrow form gives null instead of an exception, which the test below turns into an
    // error code. The bytes start uninitialised; Exchange zeroes them before use.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer) {
        SGWLOG(1, method, "%s", message);
        SetLastError(SGW_ERR_ALLOC_FAIL);
    }
    return buffer;
}

} // namespace sgw

namespace {

const int kBigReply = 65536;
const char kMallocRcvBuf[] = "Malloc memory szRcvBuf failed!";

// Copies the raw bytes, so Record must be a plain structure without owning members. The answer is
// null when memory runs out, and callers must test it before passing it to AddRecord.
template <typename Record>
std::unique_ptr<Record> NewRecord(const Record &from)
{
    std::unique_ptr<Record> record(new (std::nothrow) Record);
    if (record)
        std::memcpy(record.get(), &from, sizeof(Record));
    return record;
}

} // namespace

// ---------------------------------------------------------------- session

CSgwClient::CSgwClient() = default;

CSgwClient::CSgwClient(const std::string &tgwIp, int tgwPort, const std::string &vtduIp, int vtduPort)
    : m_tgwIp(tgwIp), m_vtduIp(vtduIp), m_tgwPort(tgwPort), m_vtduPort(vtduPort)
{
}

CSgwClient::~CSgwClient()
{
    m_downloaded.store(0);
    // The active address belongs to the whole process, so the end of one session switches it off
    // for the others too, until a login activates the staged one again. This runs when the last
    // reference goes, which can be later than the logout.
    sgw::ClearActiveLocalIP();
    // The maps free what is left with them.
}

template <typename Record>
void CSgwClient::AddRecord(ResourceMap<Record> &map, std::unique_ptr<Record> record)
{
    // The key is the record's first field, its index code.
    std::string key = SgwFieldText(reinterpret_cast<const char *>(record.get()), 128);
    // Inserting into a std::map, or replacing the value under an existing key, leaves its
    // iterators usable. An iteration position kept by the session therefore survives this call.
    VYR_Guard guard(m_mutex);
    map[key] = std::move(record); // a record already there is freed
}

void CSgwClient::ClearGroups()
{
    VYR_Guard guard(m_mutex);
    m_groups.clear();
    // Clearing the map invalidates the stored iterator. The flag is dropped under the same lock,
    // or TakeNext would follow an iterator to a freed node.
    m_groupPos.valid = false;
}

void CSgwClient::ClearDevices()
{
    VYR_Guard guard(m_mutex);
    m_devices.clear();
    m_devicePos.valid = false;
    // The notes belong to the device records and go with them. A new download writes them again as
    // the device replies come in.
    m_unreadablePasswords.clear();
}

// The set holds just the devices whose latest reply carried an unreadable password; a later
// readable one takes the device out again. CheckDevicePassword consults it before a device is
// used.
void CSgwClient::NotePassword(const std::string &devIndexCode, bool unreadable)
{
    VYR_Guard guard(m_mutex);
    if (unreadable)
        m_unreadablePasswords.insert(devIndexCode);
    else
        m_unreadablePasswords.erase(devIndexCode);
}

bool CSgwClient::CheckDevicePassword(const char *func, const char *devIndexCode)
{
    const std::string code = SgwFieldText(devIndexCode, 128);
    {
        VYR_Guard guard(m_mutex);
        // A device that was never noted passes. The inner block ends the lock before the logging
        // below.
        if (!m_unreadablePasswords.count(code))
            return true;
    }
    // Rather than a login with an empty password.
    if (SgwDevicePasswordIvSet())
        SGWLOG(1, func, "Device %s password cannot be decrypted!", code.c_str());
    else
        SGWLOG(1, func, "Device %s password cannot be decrypted: no Iv given in %s!", code.c_str(),
               SgwDevicePasswordFile().c_str());
    SetLastError(SGW_ERR_DEVICE_PASSWORD_UNREADABLE);
    return false;
}

void CSgwClient::ClearCameras()
{
    VYR_Guard guard(m_mutex);
    m_cameras.clear();
    m_cameraPos.valid = false;
}

void CSgwClient::ClearResources()
{
    // The three calls lock one after another, so another thread can briefly find the groups gone
    // while devices and cameras are still there.
    ClearGroups();
    ClearDevices();
    ClearCameras();
}

// ---------------------------------------------------------------- login, logout

int CSgwClient::Login(const SgwLoginInfo *login, SgwLoginResult *result)
{
    const char *func = "SGW_Login";
    const std::string ip = SgwFieldText(login->szTgwIp);
    const int port = login->iTgwPort;
    // Logs the failed login and gives -1, but does not touch the last error. Every path that ends
    // in fail() must have set the code before, here or inside CommonExchange.
    auto fail = [&] {
        SGWLOG(1, func, "Sgw client login:%s:%d iHandle:%d fail!", ip.c_str(), port, -1);
        return -1;
    };
    if (!IsValidIPv4(ip.c_str())) {
        SetLastError(SGW_ERR_PARA_INVALID);
        SGWLOG(1, func, "Sgw ip invalid!");
        return fail();
    }
    CTgwLoginReq req;
    req.tgwIp = ip;
    req.tgwPort = port;
    req.userName = SgwFieldText(login->szUserName);
    req.password = SgwFieldText(login->szPassword);
    req.loginType = login->iLoginType;
    SgwXmlDoc request;
    req.FormLoginReq(request);

    char buffer[1024];
    SgwXmlDoc reply;
    TgwCommonRsp head;
    const int exchanged = sgw::CommonExchange(ip, port, func, request, buffer, sizeof(buffer), reply, head);
    // The copy of the password in req is overwritten before the result is looked at, so this
    // happens on the failing path as well.
    if (!req.password.empty())
        std::memset(&req.password[0], 0, req.password.size());
    if (exchanged != 0)
        return fail();
    std::string vtduIp;
    int vtduPort = 0;
    if (CTgwLoginReq::ParseLoginRsp(reply, &vtduIp, &vtduPort) != 0) {
        SetLastError(SGW_ERR_RSP_INVALID);
        return fail();
    }
    // A stream server on the gateway's own loopback is the gateway itself.
    if (vtduIp == "127.0.0.1")
        vtduIp = ip;
    std::shared_ptr<CSgwClient> client;
    try {
        client = std::make_shared<CSgwClient>(ip, port, vtduIp, vtduPort);
    } catch (const std::bad_alloc &) {
        SetLastError(SGW_ERR_ALLOC_FAIL);
        return fail();
    }
    // Activation waits until the gateway has accepted the login. Should registering fail below,
    // client holds the last reference, and its destructor switches the address off again.
    sgw::ActivateStagedLocalIP();
    const int handle = CSgwClientHandle::Instance()->AddClient(client);
    if (handle == -1) {
        SetLastError(SGW_ERR_CLIENT_REGISTER_FAIL);
        return fail();
    }
    // The host may pass no result. The address given is the one after the loopback replacement
    // above, the same one the session keeps.
    if (result) {
        SgwCopyText(result->szVtduIp, sizeof(result->szVtduIp), vtduIp);
        result->iVtduPort = vtduPort;
    }
    SetLastError(0);
    SGWLOG(1, func, "Sgw client login:%s:%d iHandle:%d success!", ip.c_str(), port, handle);
    return handle;
}

// The caller must hold its own reference to the session, such as the one from FindClient.
// RemoveClient drops the registry's reference, and m_tgwIp and m_tgwPort are still read after
// that.
int CSgwClient::Logout(int loginHandle)
{
    CTgwLogoutReq req;
    req.tgwIp = m_tgwIp;
    SgwXmlDoc request;
    req.FormLogoutReq(request);
    // The handle is gone from here on, whatever the gateway answers.
    CSgwClientHandle::Instance()->RemoveClient(loginHandle);
    char buffer[1024];
    SgwXmlDoc reply;
    TgwCommonRsp head;
    // A failed exchange returns -1 with the code it set, although the session is already out of
    // the registry; there is nothing left to repeat under this handle.
    if (sgw::CommonExchange(m_tgwIp, m_tgwPort, "SGW_Logout", request, buffer, sizeof(buffer), reply, head) != 0)
        return -1;
    SetLastError(0);
    SGWLOG(1, "SGW_Logout", "Sgw client logout iHandle:%d success!", loginHandle);
    return 0;
}

// ---------------------------------------------------------------- download

int CSgwClient::DownloadResource()
{
    ClearGroups();
    ClearDevices();
    ClearCameras();
    // When the groups fail, the devices are not asked for. Cameras have no request of their own
    // here: DownloadDevInfo takes them from the device replies.
    if (DownloadGroupInfo() != 0 || DownloadAllDevInfo() != 0)
        return -1;
    // Set after both steps have succeeded. Until the first such success QueryResource and
    // NextResource refuse, while QueryResVal asks the gateway directly.
    m_downloaded.store(1);
    SGWLOG(1, "CSgwClient::DownloadResource", "DownloadResource success!");
    return 0;
}

int CSgwClient::DownloadGroupInfo()
{
    CTgwGetAllGroupReq req;
    req.tgwIp = m_tgwIp;
    SgwXmlDoc request;
    req.FormGetAllGroupReq(request);
    char buffer[16384];
    std::vector<SgwGroupInfo> groups;
    // The groups are read into a local vector first, so a reply that fails to parse adds nothing
    // to the map.
    if (sgw::AskGateway(m_tgwIp, m_tgwPort, "CSgwClient::DownloadGroupInfo", request, buffer, sizeof(buffer),
                        [&](SgwXmlDoc &reply, TgwCommonRsp &) {
                            return CTgwGetAllGroupReq::ParseGetAllGroupRsp(reply, &groups);
                        }) != 0)
        return -1;
    for (const SgwGroupInfo &group : groups) {
        // A group whose record cannot be allocated is left out, and the download still counts as
        // successful.
        if (std::unique_ptr<SgwGroupInfo> record = NewRecord(group))
            AddRecord(m_groups, std::move(record));
    }
    return 0;
}

int CSgwClient::DownloadAllDevInfo()
{
    // Pages are numbered from 0 and the total is taken anew from each reply. With a total of 3,
    // pages 0, 1 and 2 are fetched; page then becomes 3, and 3 <= 3 ends the loop. A total of 0
    // ends it after the first request.
    for (int page = 0;;) {
        CTgwGetAllDeviceReq req;
        req.tgwIp = m_tgwIp;
        req.pageSize = 500;
        req.reqPage = page;
        SgwXmlDoc request;
        req.FormGetAllDeviceReq(request);
        char buffer[32768];
        SgwXmlDoc reply;
        TgwCommonRsp head;
        if (sgw::CommonExchange(m_tgwIp, m_tgwPort, "CSgwClient::DownloadAllDevInfo", request, buffer,
                                sizeof(buffer), reply, head) != 0)
            return -1;
        int totalPage = 0;
        int currentPage = 0;
        std::vector<std::string> codes;
        if (CTgwGetAllDeviceReq::ParseGetAllDeviceRsp(reply, &totalPage, &currentPage, &codes) != 0) {
            SetLastError(SGW_ERR_RSP_INVALID);
            return -1;
        }
        for (const std::string &code : codes)
            DownloadDevInfo(code); // a device that cannot be fetched is skipped
        // A skipped device leaves its error code behind, and this removes it so that the page
        // counts as done.
        SetLastError(0);
        // Ends the loop before the increment could overflow.
        if (page == INT_MAX)
            return 0;
        ++page;
        if (totalPage <= page)
            return 0;
    }
}

int CSgwClient::DownloadDevInfo(const std::string &indexCode)
{
    const char *func = "CSgwClient::DownloadDevInfo";
    std::unique_ptr<char[]> buffer = sgw::NewReplyBuffer(static_cast<size_t>(kBigReply), func, "Malloc memory failed!");
    if (!buffer)
        return -1;
    CTgwGetDeviceInfoReq req;
    req.tgwIp = m_tgwIp;
    req.devIndexCode = indexCode;
    SgwXmlDoc request;
    req.FormGetDeviceInfoReq(request);
    SgwXmlDoc reply;
    TgwCommonRsp head;
    // When the common part of the reply cannot be read, the last error is SGW_ERR_GATEWAY_REFUSED
    // here in place of the default code.
    if (sgw::CommonExchange(m_tgwIp, m_tgwPort, func, request, buffer.get(), kBigReply, reply, head,
                            SGW_ERR_GATEWAY_REFUSED) != 0)
        return -1;
    SgwDeviceInfo device;
    // Zeroed so that fields the reader does not fill are empty in the stored record.
    std::memset(&device, 0, sizeof(device));
    std::vector<SgwCameraInfo> cameras;
    bool unreadable = false;
    CTgwGetDeviceInfoReq::ParseDownloadDeviceInfoRsp(reply, head.version, &device, &cameras, &unreadable);
    // Noted under the code found in the reply, which is also the key the record is stored under,
    // and not under the requested indexCode.
    NotePassword(SgwFieldText(device.szDevIndexCode), unreadable);
    std::unique_ptr<SgwDeviceInfo> record = NewRecord(device);
    // The order matters: the heap record has taken its copy by now, and wiping earlier would store
    // an empty password. This clears the copy on the stack, also when the allocation failed.
    std::memset(device.szPassWord, 0, sizeof(device.szPassWord));
    if (!record) {
        SetLastError(SGW_ERR_RSP_INVALID);
        return -1;
    }
    AddRecord(m_devices, std::move(record));
    for (const SgwCameraInfo &camera : cameras) {
        if (std::unique_ptr<SgwCameraInfo> c = NewRecord(camera)) // one that cannot be had is skipped
            AddRecord(m_cameras, std::move(c));
    }
    return 0;
}

// ---------------------------------------------------------------- iteration

namespace {

// The caller must hold m_mutex. An empty map leaves the position untouched, and emptying the map
// has already marked it invalid.
template <typename Map, typename Pos>
int StartAt(Map &map, Pos &pos)
{
    if (map.empty()) {
        SetLastError(SGW_ERR_RES_EMPTY);
        return -1;
    }
    pos.valid = true;
    // The map is sorted by index code, so records come out in that order and not in the order of
    // the gateway's replies.
    pos.at = map.begin();
    return 0;
}

template <typename Map, typename Pos>
int TakeNext(Map &map, Pos &pos, void *record)
{
    // A position that was never set, or whose map was emptied since,
    // designates no record.
    if (!pos.valid || pos.at == map.end()) {
        SetLastError(SGW_ERR_RES_END);
        return -1;
    }
    using Record = typename Map::mapped_type::element_type;
    // The number of bytes written follows from the map, not from the caller, so record must point
    // to the structure of the requested kind: an SgwGroupInfo for groups, for example.
    std::memcpy(record, pos.at->second.get(), sizeof(Record));
    // After the last record the position rests at the end, and further calls keep giving
    // SGW_ERR_RES_END until QueryResource starts again.
    ++pos.at;
    return 0;
}

} // namespace

int CSgwClient::QueryResource(int kind)
{
    if (!m_downloaded.load()) {
        SetLastError(SGW_ERR_RES_NOT_DOWNLOADED);
        return -1;
    }
    {
        // The position belongs to the session, one for each kind. Two threads iterating the same
        // kind on one handle share it, and a restart by one moves the other back as well.
        VYR_Guard guard(m_mutex);
        int rc = 0;
        if (kind == SGW_RES_GROUP)
            rc = StartAt(m_groups, m_groupPos);
        else if (kind == SGW_RES_DEVICE)
            rc = StartAt(m_devices, m_devicePos);
        else if (kind == SGW_RES_CAMERA)
            rc = StartAt(m_cameras, m_cameraPos);
        if (rc != 0)
            return -1;
    }
    SetLastError(0);
    return 0;
}

int CSgwClient::NextResource(int kind, void *record)
{
    if (!record) {
        SetLastError(SGW_ERR_PTR_PARA_NULL);
        return -1;
    }
    if (!m_downloaded.load()) {
        SetLastError(SGW_ERR_RES_NOT_DOWNLOADED);
        return -1;
    }
    {
        // The lock covers the copy as well as the step, so a download started by another thread
        // cannot free the record while it is being read.
        VYR_Guard guard(m_mutex);
        int rc = 0;
        if (kind == SGW_RES_GROUP)
            rc = TakeNext(m_groups, m_groupPos, record);
        else if (kind == SGW_RES_DEVICE)
            rc = TakeNext(m_devices, m_devicePos, record);
        else if (kind == SGW_RES_CAMERA)
            rc = TakeNext(m_cameras, m_cameraPos, record);
        if (rc != 0)
            return -1;
    }
    SetLastError(0);
    return 0;
}

// ---------------------------------------------------------------- lookup

namespace {

// The caller must hold m_mutex. On a miss record is not written.
template <typename Map>
bool CopyFound(Map &map, const std::string &key, void *record)
{
    auto it = map.find(key);
    if (it == map.end())
        return false;
    using Record = typename Map::mapped_type::element_type;
    std::memcpy(record, it->second.get(), sizeof(Record));
    return true;
}

} // namespace

int CSgwClient::QueryResVal(const SgwResQuery *query, void *record)
{
    if (!record) {
        SetLastError(SGW_ERR_PTR_PARA_NULL);
        return -1;
    }
    // Once the resources are downloaded the maps alone answer, and a code missing there is
    // reported as not found without asking the gateway. Before that, QueryResInfo asks the gateway
    // for the single record.
    if (m_downloaded.load()) {
        const std::string code = SgwFieldText(query->szIndexCode);
        VYR_Guard guard(m_mutex);
        bool found = false;
        switch (query->iResType) {
        case SGW_RES_GROUP: found = CopyFound(m_groups, code, record); break;
        case SGW_RES_DEVICE: found = CopyFound(m_devices, code, record); break;
        case SGW_RES_CAMERA: found = CopyFound(m_cameras, code, record); break;
        case SGW_RES_CAMERA_DEVICE: {
            SgwCameraDeviceInfo *info = static_cast<SgwCameraDeviceInfo *>(record);
            // Cleared before the lookups, so a miss leaves zeros here, whereas a miss for the
            // other kinds leaves the host's record as it was.
            std::memset(info, 0, sizeof(*info));
            auto camera = m_cameras.find(code);
            if (camera == m_cameras.end())
                break;
            const SgwCameraInfo &c = *camera->second;
            // The camera leads to its device. If code C1 finds a camera whose szDevIndexCode is
            // D1, the device is looked up under D1. Without that device the whole query counts as
            // not found and no camera field is filled in.
            auto device = m_devices.find(SgwFieldText(c.szDevIndexCode));
            if (device == m_devices.end())
                break;
            std::memcpy(info->szChanIndexCode, c.szChanIndexCode, sizeof(info->szChanIndexCode));
            std::memcpy(info->szChanName, c.szChanName, sizeof(info->szChanName));
            info->iStreamTransform = c.iStreamTransform;
            info->iSgwTransmitStream = c.iSgwTransmitStream;
            info->iChanNum = c.iChanNum;
            // Copies the whole device record by value, so the host's structure holds no pointer
            // into the map once the lock is gone.
            info->stDevice = *device->second;
            found = true;
            break;
        }
        default: break;
        }
        if (!found) {
            SetLastError(SGW_ERR_RES_NOT_FOUND);
            return -1;
        }
    } else if (QueryResInfo(query, record) != 0) {
        return -1;
    }
    SetLastError(0);
    return 0;
}

namespace {

// Reply readers by record. The device records also say whether the device
// password they carry could be read; the session notes it under the device.
int ReadRecord(CSgwClient &, SgwXmlDoc &reply, const TgwCommonRsp &, SgwGroupInfo *group)
{
    return CTgwGetGroupInfoReq::ParseGetGroupInfoRsp(reply, group);
}

int ReadRecord(CSgwClient &, SgwXmlDoc &reply, const TgwCommonRsp &, SgwCameraInfo *camera)
{
    return CTgwGetCameraInfoReq::ParseGetCameraInfoRsp(reply, camera);
}

int ReadRecord(CSgwClient &client, SgwXmlDoc &reply, const TgwCommonRsp &head, SgwDeviceInfo *device)
{
    bool unreadable = false;
    CTgwGetDeviceInfoReq::ParseGetDeviceInfoRsp(reply, head.version, device, &unreadable);
    client.NotePassword(SgwFieldText(device->szDevIndexCode), unreadable);
    // Answers 0 in every case, so for a device AskGateway can fail only inside CommonExchange, not
    // through the reader.
    return 0;
}

int ReadRecord(CSgwClient &client, SgwXmlDoc &reply, const TgwCommonRsp &head, SgwCameraDeviceInfo *info)
{
    bool unreadable = false;
    CTgwGetCameraDeviceInfoReq::ParseGetCameraDeviceInfoRsp(reply, head.version, info, &unreadable);
    // Noted under the device's code and not the camera's, because CheckDevicePassword looks it up
    // by device.
    client.NotePassword(SgwFieldText(info->stDevice.szDevIndexCode), unreadable);
    return 0;
}

// A single-resource query: the record is cleared, the request gets the index
// code and the session's gateway address, is formed and sent with a reply
// buffer of size bytes (from the heap above 1024), and the reply is read into
// the record.
template <typename Req, typename Record>
int AskOne(CSgwClient &client, const char *method, int size, std::string Req::*code, const std::string &indexCode,
           int (Req::*form)(SgwXmlDoc &) const, void *out)
{
    Record *record = static_cast<Record *>(out);
    // Done before anything can fail, so after an error in the exchange the host finds zeros
    // instead of old content.
    std::memset(record, 0, sizeof(*record));
    char stack[1024];
    std::unique_ptr<char[]> heap;
    char *buffer = stack;
    // A size of 1024 uses the stack array, while kBigReply goes to the heap. The heap pointer is
    // declared outside this block so that the buffer lives until the reply has been read.
    if (size > static_cast<int>(sizeof(stack))) {
        heap = sgw::NewReplyBuffer(static_cast<size_t>(size), method, kMallocRcvBuf);
        if (!heap)
            return -1;
        buffer = heap.get();
    }
    Req req;
    // The request classes name their code field differently, as in groupIndexcode and
    // devIndexCode, so the caller passes a pointer to the member. The form function comes in the
    // same way.
    req.*code = indexCode;
    req.tgwIp = client.TgwIp();
    SgwXmlDoc request;
    (req.*form)(request);
    // The type of record selects the matching ReadRecord overload at compile time, so a new record
    // type needs an overload of its own.
    return sgw::AskGateway(client.TgwIp(), client.TgwPort(), method, request, buffer, size,
                           [&](SgwXmlDoc &reply, TgwCommonRsp &head) { return ReadRecord(client, reply, head, record); });
}

} // namespace

int CSgwClient::QueryResInfo(const SgwResQuery *query, void *record)
{
    using Group = CTgwGetGroupInfoReq;
    using Device = CTgwGetDeviceInfoReq;
    using Camera = CTgwGetCameraInfoReq;
    using CameraDevice = CTgwGetCameraDeviceInfoReq;
    const std::string code = SgwFieldText(query->szIndexCode);
    // The answer goes into the host's record and is not added to the session's maps, so asking
    // again repeats the exchange. What the session does keep is the note about a device's
    // password.
    switch (query->iResType) {
    case SGW_RES_GROUP:
        return AskOne<Group, SgwGroupInfo>(*this, "CSgwClient::QueryGroupInfo", 1024, &Group::groupIndexcode, code,
                                           &Group::FormGetGroupInfoReq, record);
    case SGW_RES_DEVICE:
        return AskOne<Device, SgwDeviceInfo>(*this, "CSgwClient::QueryDevInfo", kBigReply, &Device::devIndexCode, code,
                                             &Device::FormGetDeviceInfoReq, record);
    case SGW_RES_CAMERA:
        return AskOne<Camera, SgwCameraInfo>(*this, "CSgwClient::QueryCameraInfo", 1024, &Camera::camIndexcode, code,
                                             &Camera::FormGetCameraInfoReq, record);
    case SGW_RES_CAMERA_DEVICE:
        return AskOne<CameraDevice, SgwCameraDeviceInfo>(*this, "CSgwClient::QueryCameraDevciceInfo", kBigReply,
                                                         &CameraDevice::camIndexcode, code,
                                                         &CameraDevice::FormGetCameraDeviceInfoReq, record);
    default:
        // The same code as for a miss in the maps, so QueryResVal answers an unknown type alike
        // before and after a download.
        SetLastError(SGW_ERR_RES_NOT_FOUND);
        return -1;
    }
}

// ---------------------------------------------------------------- later parts

