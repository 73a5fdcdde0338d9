/*
 * Keeps devices and their channels in maps that mirror the database, and logs in to them by checks
 * on a reporting thread. Open() loads key and rows, Start() begins the checks, Stop() logs out and
 * Close() empties the maps. AddDevice() and AddCloudDevice() both end in Keep(), which writes the
 * database before the maps, as RemoveDevice() does. m_mutex guards maps and flags, m_cipherMutex
 * the cipher; m_changeMutex spans a whole change and is taken before m_mutex. Device and channel
 * pointers given out are counted, so their objects outlive a removal.
 */
#include "DeviceManager.h"

#include <algorithm>

#include "DeviceManagerInternal.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "skyvane/SkyvaneBridge.h"
#include "viewbroker/PlaceRefusal.h"
#include "viewbroker/ProgramPlace.h"

#define kSource "platform/deviceplugin/DeviceManager"

namespace DevicePlugin {

using details::FieldText;
using details::kLogger;
using details::Log;
using details::LoginDevice;
using details::NewChannelRow;
using details::NewGUID;

namespace {

// The limit counts bytes, not characters. A NUL inside is refused because the texts are also
// passed on with c_str(), where everything behind it would be lost. An empty text passes only with
// mayBeEmpty, as for a password or nickname.
bool Fits(const std::string &text, size_t max, bool mayBeEmpty)
{
    return (mayBeEmpty || !text.empty()) && text.size() <= max &&
           text.find('\0') == std::string::npos;
}

// The device's fixed values: its row, whether the simulated network gives its
// channels pictures, and where they go.
ChannelDeviceInfo InfoOf(const DeviceRow &row, const std::string &captureFolder)
{
    ChannelDeviceInfo info;
    DeviceSim::Device network;
    // A serial the network does not know is no error here: info.picture keeps its default and the
    // rest comes from the row.
    if (DeviceSim::CDeviceNetwork::Instance().FindBySerial(row.serial, &network))
        info.picture = network.picture;
    info.captureFolder = captureFolder;
    info.deviceGUID = row.guid;
    info.serial = row.serial;
    info.address = row.address;
    info.port = static_cast<unsigned short>(row.port);
    info.mac = row.mac;
    info.deviceClass = row.deviceClass;
    info.typeCode = row.typeCode;
    info.cloudMode = row.cloudMode;
    info.cloudSerial = DeviceSim::CloudSerialOf(row.serial);
    return info;
}

// The key and the database are working files, by the one place rule: a
// link the operator made is used, the wrong kind there (a folder) is
// refused. So is a link that leads nowhere (a disk that is not mounted): a
// fresh key or database made behind it would stand in for the devices the
// disk holds. Empty when the place may be used.
QString RefusalOf(const std::string &programDir, const char *name)
{
    const ViewBroker::CProgramPlace place =
        ViewBroker::InspectProgramPlace(programDir, name, ViewBroker::PlaceKind::kFile);
    if (place.state == ViewBroker::PlaceState::kForeign || place.state == ViewBroker::PlaceState::kUnreachable)
        return ViewBroker::ProgramPlaceText(place, name);
    std::string target;
    if (ViewBroker::IsLinkToNowhere(programDir, name, target))
        return ViewBroker::LinkToNowhereText(name, target);
    return QString();
}

#define kSignatureOpen "bool DevicePlugin::CDeviceManager::Open(const std::string &)"

// The plug-in does not start for the file name: logged with why, and noted
// for the start's message box.
void Refuse(const char *name, const QString &refusal)
{
    Log()->Error(kLogger, Zezoz::FormatLogText("Failed to use [%s]: %s.", name, refusal.toUtf8().constData()),
                 ZEZOZ_LOCATION(kSource, kSignatureOpen));
    ViewBroker::NotePluginRefusal(refusal);
}

// A file there that could not be read (no right to read it, an I/O error)
// or that is no regular file is told as every working file the program
// could not read: true when it was so told.
bool NotReadRefusal(const char *name, const FileNotRead &notRead)
{
    // Not set means that something other than the reading failed. The caller then logs its own
    // error text, so a failure is told by one of the two messages, not both.
    if (!notRead.IsSet())
        return false;
    Refuse(name, ViewBroker::WorkingFileNotRead(notRead.notRegular ? ViewBroker::WorkingRead::kWrongKind
                                                                   : ViewBroker::WorkingRead::kUnreadable,
                                                name, notRead.error));
    return true;
}

// Puts the same code into the caller's error and into the last error, so that both ways of asking
// give one answer. It logs nothing; callers that want a log line write it themselves.
Zezoz::ErrorCode Refuse(Zezoz::ErrorCode &error, int module, int code)
{
    error.module = module;
    error.code = code;
    Zezoz::Error::SetLastError(error);
    return error;
}

} // namespace

CDeviceManager::CDeviceManager() = default;

// Close() may have run before; it then finds m_open false and returns before it touches the store.
CDeviceManager::~CDeviceManager()
{
    Close();
}

// Goes from SDK to file places, key, database and maps, and returns false at the first step that
// fails. The maps are filled only after both files were read, so a failed call leaves no devices
// behind. A call while already open returns true and reads nothing again.
bool CDeviceManager::Open(const std::string &programDir)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_open)
            return true;
    }
    // A second initialisation of the SDK changes nothing; the program's
    // logic layer ends it at exit.
    if (!DLK_Init()) {
        Log()->Error(kLogger, Zezoz::FormatLogText("Failed to initialise the device SDK, error %u.",
                                                   DLK_GetLastError()),
                     ZEZOZ_LOCATION(kSource, kSignatureOpen));
        return false;
    }
    // Both places are looked at before either file is opened, so a refused database is found
    // before the key is touched.
    for (const char *name : {CPasswordCipher::kKeyFileName, CDeviceStore::kDBName}) {
        const QString refusal = RefusalOf(programDir, name);
        if (refusal.isEmpty())
            continue;
        Refuse(name, refusal);
        return false;
    }
    std::string error;
    FileNotRead notRead;
    // Declared outside the block so that the cipher's lock is released before the failure is
    // logged.
    bool keyOk;
    {
        std::lock_guard<std::mutex> lock(m_cipherMutex);
        // The name is appended without a separator, so programDir must end with one.
        keyOk = m_cipher.LoadKey(programDir + CPasswordCipher::kKeyFileName, &error, &notRead);
    }
    if (!keyOk) {
        if (!NotReadRefusal(CPasswordCipher::kKeyFileName, notRead))
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("Failed to read the password key [%s]: %s",
                                              CPasswordCipher::kKeyFileName, error.c_str()),
                         ZEZOZ_LOCATION(kSource, kSignatureOpen));
        return false;
    }
    std::vector<DeviceRow> deviceRows;
    std::vector<ChannelRow> channelRows;
    int skipped = 0;
    // Load() runs only when Open() succeeded, and whichever fails leaves its text in error. Both
    // cases share the clean-up: the store is closed and the key dropped, so that a later Open()
    // starts from nothing.
    if (!m_store.Open(programDir, &error, &notRead) || !m_store.Load(deviceRows, channelRows, &skipped, &error)) {
        m_store.Close();
        std::lock_guard<std::mutex> lock(m_cipherMutex);
        m_cipher.Clear();
        if (!NotReadRefusal(CDeviceStore::kDBName, notRead))
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("Failed to open the database [%s]: %s",
                                              CDeviceStore::kDBName, error.c_str()),
                         ZEZOZ_LOCATION(kSource, kSignatureOpen));
        return false;
    }
    // Unusable rows cost only themselves: the start goes on with the others.
    if (skipped > 0)
        Log()->Warn(kLogger,
                    Zezoz::FormatLogText("%d rows of the database [%s] are not usable and are left out.",
                                         skipped, CDeviceStore::kDBName),
                    ZEZOZ_LOCATION(kSource, kSignatureOpen));

    int channelCount = 0;
    const std::string captureFolder = programDir + kCaptureFolder;
    std::vector<ChannelDeviceInfo> infos; // read before the lock: the network has its own
    for (const DeviceRow &row : deviceRows)
        infos.push_back(InfoOf(row, captureFolder));
    {
        // The maps are filled and m_open is set within one hold of the lock, so another thread
        // sees either no devices or all of them.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_captureFolder = captureFolder;
        for (size_t i = 0; i < deviceRows.size(); ++i) {
            const DeviceRow &row = deviceRows[i];
            DeviceEntry entry;
            // infos was filled in the order of deviceRows, so index i means the same device in
            // both.
            entry.device = std::make_shared<CDevice>(infos[i], row.name, row.user,
                                                     row.sealedPassword,
                                                     std::make_shared<CManagerLink>(this));
            m_devices[row.guid] = entry;
            // m_order keeps the order in which the rows were read; devices added later go to its
            // end. The lists of GUIDs and of kept devices follow it, not the order of the map.
            m_order.push_back(row.guid);
        }
        // Channels come in device and number order; those of a device that
        // was left out are left out with it.
        for (const ChannelRow &row : channelRows) {
            auto it = m_devices.find(row.deviceGUID);
            // A channel GUID that comes twice keeps its first row. Taking the second as well would
            // leave two objects for one channel, one in the map and both in the device's list.
            if (it == m_devices.end() || m_channels.count(row.guid))
                continue;
            // The channel is built with the info and link of its device, so the device must be in
            // the map before its channels are read.
            auto channel = std::make_shared<CChannel>(row.guid, row.number, row.name, row.enabled,
                                                      it->second.device->Info(), it->second.device->Link());
            it->second.channels.push_back(channel);
            m_channels[row.guid] = channel;
            ++channelCount;
        }
        m_open = true;
    }
    Log()->Info(kLogger,
                Zezoz::FormatLogText("Read %d devices with %d channels.",
                                     static_cast<int>(deviceRows.size()), channelCount),
                ZEZOZ_LOCATION(kSource, kSignatureOpen));
    return true;
}

// Does nothing before Open() or while already started. The flag is tested and set under one lock,
// so two calls at once cannot both start the thread. The lock is released before the thread
// starts, because RunCheck() takes m_mutex itself through KeptDevices().
void CDeviceManager::Start(int checkIntervalMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_open || m_started)
            return;
        m_started = true;
    }
    m_reports.Start([this] { RunCheck(); }, checkIntervalMs);
    // The first check logs in to the devices kept.
    m_reports.Post([this] { RunCheck(); });
}

// The reporting thread is stopped before the logouts, so that a check does not log in again to a
// device just logged out. m_mutex is free meanwhile, since the jobs on that thread need it. The
// devices stay kept: a later Start() logs in to them again.
void CDeviceManager::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started)
            return;
        m_started = false;
    }
    m_reports.Stop();
    for (const DevicePtr &device : KeptDevices()) {
        LogOut(device);
        SetChannelsOnline(device->GetDeviceGUID(), false, -1);
    }
}

// Stop() comes before m_changeMutex is taken, and that mutex is then held to the end: a Keep() or
// RemoveDevice() under way finishes its database write and map change before the store is closed.
// A second call finds m_open false and returns.
void CDeviceManager::Close()
{
    m_cloudAccount.Forget();
    Stop();
    std::lock_guard<std::mutex> change(m_changeMutex);
    std::vector<DevicePtr> devices;
    std::vector<ChannelPtr> channels;
    int deviceHandles = 0;
    int channelHandles = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_open)
            return;
        m_open = false;
        for (const auto &entry : m_devices)
            devices.push_back(entry.second.device);
        for (const auto &entry : m_channels)
            channels.push_back(entry.second);
        m_devices.clear();
        m_channels.clear();
        m_order.clear();
        // The handles are counted but stay in their tables. One given back after Close() is still
        // found by ReleaseDevice() or ReleaseChannel(), and its object lives until then.
        for (const auto &held : m_deviceHandles)
            deviceHandles += held.second.count;
        for (const auto &held : m_channelHandles)
            channelHandles += held.second.count;
    }
    // Devices with handles still out live on after this, so their link, which was made with a
    // pointer to this manager, is detached first.
    for (const DevicePtr &device : devices)
        device->DetachLink();
    m_store.Close();
    {
        std::lock_guard<std::mutex> lock(m_cipherMutex);
        m_cipher.Clear();
    }
    if (deviceHandles > 0 || channelHandles > 0)
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Closed with %d device handles and %d channel handles "
                                          "not handed back.",
                                          deviceHandles, channelHandles),
                     ZEZOZ_LOCATION(kSource, "void DevicePlugin::CDeviceManager::Close()"));
    // The objects themselves go with their last reference, outside the locks.
}

void CDeviceManager::RequestLogout(const talvix::StrGUID &deviceGUID)
{
    m_reports.Post([this, deviceGUID] { LogOutForBrokenLink(deviceGUID); });
}

// True means that the capture was queued, not that it succeeded. The job holds a copy of the GUID
// rather than a channel pointer, so the caller needs to keep nothing alive for it.
bool CDeviceManager::RequestCapture(const talvix::StrGUID &channelGUID)
{
    return m_reports.Post([this, channelGUID] { Capture(channelGUID); });
}

// Finds the kept device that holds this login by going through them all. info is written only when
// one is found.
bool CDeviceManager::GetDeviceInfo(talvix::AbstractDeviceStruct &info, int loginHandle)
{
    // A device without a login can hold -1, as one added by its cloud serial does; without this
    // test a handle of -1 would match the first of them.
    if (loginHandle < 0)
        return false;
    for (const DevicePtr &device : KeptDevices()) {
        if (device->GetLoginID() == loginHandle) {
            info.moduleName = kModuleName;
            info.deviceGUID = device->GetDeviceGUID();
            info.nUserID = loginHandle;
            return true;
        }
    }
    return false;
}

// Gives out a counted raw pointer; each successful call needs one ReleaseDevice(). Two calls for
// one GUID return the same pointer and bring the count to 2; the first release leaves 1, the
// second 0 and drops the entry. The shared pointer in the entry keeps the object alive even when
// the device is removed in between.
talvix::IAbstractDevice *CDeviceManager::FindDevice(const talvix::StrGUID &deviceGUID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(deviceGUID);
    if (it == m_devices.end())
        return nullptr;
    talvix::IAbstractDevice *handle = it->second.device.get();
    Held<CDevice> &held = m_deviceHandles[handle];
    held.object = it->second.device;
    ++held.count;
    return handle;
}

// Replaces what the vector held, unlike GetChannels(), which appends.
bool CDeviceManager::GetDeviceGUIDs(std::vector<talvix::StrGUID> &deviceGUIDs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    deviceGUIDs = m_order;
    return true;
}

// Counts the devices kept, whether they are online or not.
bool CDeviceManager::GetUsedEncodingDeviceCount(int &count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    count = static_cast<int>(m_order.size());
    return true;
}

bool CDeviceManager::GetResourceFigures(std::vector<unsigned int> &figures)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The figures are told apart by position alone: index 2 is the device limit, 4 the number of
    // channels kept now and 5 the channel limit. Indexes 0, 1 and 3 are constant zeros.
    figures = {0, 0, kMaxEncodingDevices, 0, static_cast<unsigned int>(m_channels.size()), kMaxChannels};
    return true;
}

// The pointer serves only as a search key, so one that was not given out, or null, returns false
// without being followed. Locals are destroyed in reverse order: because last is declared before
// the lock, a device whose final reference this was is destroyed once m_mutex is free.
bool CDeviceManager::ReleaseDevice(talvix::IAbstractDevice *device)
{
    std::shared_ptr<CDevice> last; // freed after the lock
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_deviceHandles.find(device);
    if (it == m_deviceHandles.end())
        return false;
    if (--it->second.count == 0) {
        last = std::move(it->second.object);
        m_deviceHandles.erase(it);
    }
    return true;
}

// Counts like FindDevice(), in a table of its own: each pointer returned needs one
// ReleaseChannel().
talvix::IAbstractChannel *CDeviceManager::FindChannel(const talvix::StrGUID &channelGUID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_channels.find(channelGUID);
    if (it == m_channels.end())
        return nullptr;
    talvix::IAbstractChannel *handle = it->second.get();
    Held<CChannel> &held = m_channelHandles[handle];
    held.object = it->second;
    ++held.count;
    return handle;
}

// Takes one handle for each channel, so the caller must release every pointer it receives. For a
// device with 4 channels one call raises OutstandingChannelHandles() by 4. An unknown device
// returns false and leaves the vector as it was; a device without channels returns true and adds
// nothing.
bool CDeviceManager::GetChannels(std::vector<talvix::IAbstractChannel *> &channels,
                                 const talvix::StrGUID &deviceGUID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(deviceGUID);
    if (it == m_devices.end())
        return false;
    for (const ChannelPtr &channel : it->second.channels) {
        talvix::IAbstractChannel *handle = channel.get();
        Held<CChannel> &held = m_channelHandles[handle];
        held.object = channel;
        ++held.count;
        channels.push_back(handle);
    }
    return true;
}

// Mirrors ReleaseDevice(), including the declaration order that destroys the channel after the
// lock is released.
bool CDeviceManager::ReleaseChannel(talvix::IAbstractChannel *channel)
{
    std::shared_ptr<CChannel> last; // freed after the lock
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_channelHandles.find(channel);
    if (it == m_channelHandles.end())
        return false;
    if (--it->second.count == 0) {
        last = std::move(it->second.object);
        m_channelHandles.erase(it);
    }
    return true;
}

bool CDeviceManager::AddObserver(talvix::IAbstractDeviceManagerObserver *observer)
{
    return m_observers.Add(observer);
}

bool CDeviceManager::RemoveObserver(talvix::IAbstractDeviceManagerObserver *observer)
{
    return m_observers.Remove(observer);
}

// Sums the counts, not the entries: one device fetched three times and released once gives 2.
int CDeviceManager::OutstandingDeviceHandles()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto &held : m_deviceHandles)
        n += held.second.count;
    return n;
}

int CDeviceManager::OutstandingChannelHandles()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto &held : m_channelHandles)
        n += held.second.count;
    return n;
}

// Checks the arguments, logs in, confirms the device's serial number and hands the login to
// Keep(). No lock is held during the login, so other callers do not wait for the device.
// deviceGUID is written only on success; on failure error holds the module and code.
bool CDeviceManager::AddDevice(const DeviceLoginParam &param, talvix::StrGUID &deviceGUID,
                               Zezoz::ErrorCode &error)
{
// Keep() uses this signature too, so its line on success carries AddDevice() even for a device
// added by cloud serial.
#define kSignatureAdd                                                                          \
    "bool DevicePlugin::CDeviceManager::AddDevice(const DevicePlugin::DeviceLoginParam &,"     \
    "talvix::StrGUID &,Zezoz::ErrorCode &)"
    error = Zezoz::ErrorCode();
    if (!Fits(param.address, kMaxAddressBytes, false) || param.port == 0 ||
        !Fits(param.user, kMaxUserBytes, false) || !Fits(param.password, kMaxPasswordBytes, true) ||
        !Fits(param.nickname, kMaxNameBytes, true)) {
        Refuse(error, Zezoz::Error::kModuleProgram, kErrorBadArgument);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            Refuse(error, Zezoz::Error::kModuleProgram, kErrorNotStarted);
            return false;
        }
    }

    DLK_DEVICEINFO_V40 info;
    const int loginID = LoginDevice(param.address, param.port, param.user, param.password, info);
    if (loginID < 0) {
        // Read at once, before another SDK call can replace it.
        const unsigned int code = DLK_GetLastError();
        Refuse(error, Zezoz::Error::kModuleDevlinkSDK, static_cast<int>(code));
        Log()->Warn(kLogger,
                    Zezoz::FormatLogText("Failed to log in to the device at %s:%u, error %u.",
                                         param.address.c_str(), static_cast<unsigned>(param.port), code),
                    ZEZOZ_LOCATION(kSource, kSignatureAdd));
        return false;
    }
    // From here on this method owns a login, and each refusal must give it back. Returning false
    // lets a refusal be written as one return statement.
    auto refuseLoggedIn = [&](int module, int code) {
        DLK_Logout(loginID);
        Refuse(error, module, code);
        return false;
    };

    const std::string serial = FieldText(info.sSerialNumber, sizeof info.sSerialNumber);
    DeviceSim::Device network;
    // The network's record is required, not just the serial: Keep() takes the channels from it. A
    // device without a usable serial or record is told as a failed connection.
    if (serial.empty() || serial.size() > kMaxSerialBytes ||
        !DeviceSim::CDeviceNetwork::Instance().FindBySerial(serial, &network))
        return refuseLoggedIn(Zezoz::Error::kModuleDevlinkSDK, DLK_ERR_CONNECT);
    // Only an early answer, since no lock is held from here to the insert. If two callers add the
    // same device at once, the later one is refused by the table and gets kErrorDatabase instead
    // of kErrorDeviceExists.
    if (IsSerialKept(serial))
        return refuseLoggedIn(Zezoz::Error::kModuleProgram, kErrorDeviceExists);

    DeviceRow row;
    row.guid = NewGUID();
    // The nickname wins, then the name the network gives, then the address. With no nickname and a
    // network name of "Gate" the device is called "Gate". The nickname was measured above, so only
    // the network's name is cut.
    row.name = !param.nickname.empty() ? param.nickname
               : !network.name.empty() ? network.name.substr(0, kMaxNameBytes)
                                       : param.address;
    row.address = param.address;
    row.port = param.port;
    row.user = param.user;
    row.serial = serial;
    row.mac = FieldText(info.sMacAddress, sizeof info.sMacAddress).substr(0, kMaxMacBytes);
    // Any value but 2, such as 0 or 5, is stored as 1. AddCloudDevice() uses the same pair, with 2
    // for a recorder.
    row.deviceClass = info.byDeviceClass == 2 ? 2 : 1;
    row.typeCode = info.wDevType;
    // A domain marks the device as handed over, yet it is still logged in to by address:
    // CheckDevice() turns aside only those in mode kCloudBySerial.
    if (!param.domain.empty()) {
        row.cloudMode = kCloudHandedOver;
        row.domain = param.domain;
    }
    // A failed Keep() leaves the login to its caller and has already set error, so only the logout
    // remains to be done here.
    if (!Keep(row, param.password, network, loginID, error)) {
        DLK_Logout(loginID);
        return false;
    }
    deviceGUID = row.guid;
    return true;
}

// Seals the password, stores the rows and then puts the objects into the maps. The database comes
// first: when the insert fails, the maps were not touched. row.guid must be set before, because
// the sealing and the channel rows use it; row.sealedPassword is filled here. loginID is -1 for a
// device reached through the cloud.
bool CDeviceManager::Keep(DeviceRow &row, const std::string &secret, const DeviceSim::Device &network, int loginID,
                          Zezoz::ErrorCode &error)
{
    bool sealed;
    {
        std::lock_guard<std::mutex> lock(m_cipherMutex);
        sealed = m_cipher.Seal(secret, row.guid, row.sealedPassword);
    }
    if (!sealed) {
        Refuse(error, Zezoz::Error::kModuleProgram, kErrorCredentials);
        return false;
    }

    std::vector<ChannelRow> channelRows;
    for (const DeviceSim::Channel &c : network.channels) {
        // A channel numbered 0 or above kMaxChannelNumber is dropped and the device is kept with
        // the others, even when none remain.
        if (c.number < 1 || c.number > kMaxChannelNumber)
            continue;
        channelRows.push_back(NewChannelRow(c, row.guid));
    }
    // Sorted by number, so that a new device lists its channels in the same order as after the
    // next start, when they are read from the database.
    std::sort(channelRows.begin(), channelRows.end(),
              [](const ChannelRow &a, const ChannelRow &b) { return a.number < b.number; });

    std::string captureFolder;
    {
        // Copied out so that InfoOf(), which asks the network, runs without m_mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        captureFolder = m_captureFolder;
    }
    auto device = std::make_shared<CDevice>(InfoOf(row, captureFolder), row.name, row.user,
                                            row.sealedPassword, std::make_shared<CManagerLink>(this));
    device->SetLogin(loginID);
    const bool online = CountsOnline(loginID, row.cloudMode, network.online);
    {
        // Held over the insert and the map change, so that no removal or Close() comes between
        // them. m_mutex is taken only after the insert: readers of the maps do not wait for the
        // database.
        std::lock_guard<std::mutex> change(m_changeMutex);
        // A device with this serial added meanwhile is refused by the table.
        std::string why;
        if (!m_store.InsertDevice(row, channelRows, &why)) {
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("Failed to store the new device [%s]: %s.",
                                              row.name.c_str(), why.c_str()),
                         ZEZOZ_LOCATION(kSource, "bool DevicePlugin::CDeviceManager::Keep(DeviceRow &, "
                                                 "const std::string &, const DeviceSim::Device &, int, "
                                                 "Zezoz::ErrorCode &)"));
            Refuse(error, Zezoz::Error::kModuleProgram, kErrorDatabase);
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        DeviceEntry entry;
        entry.device = device;
        for (const ChannelRow &c : channelRows) {
            auto channel = std::make_shared<CChannel>(c.guid, c.number, c.name, c.enabled, device->Info(),
                                                      device->Link());
            // Set before the channel enters the maps, so nobody finds a new channel with a state
            // that does not fit its device.
            channel->SetOnline(online, loginID);
            entry.channels.push_back(channel);
            m_channels[c.guid] = channel;
        }
        m_devices[row.guid] = entry;
        m_order.push_back(row.guid);
    }
    Log()->Info(kLogger,
                Zezoz::FormatLogText("Added device [%s] at %s:%u with %d channels.", row.name.c_str(),
                                     row.address.c_str(), static_cast<unsigned>(row.port),
                                     static_cast<int>(channelRows.size())),
                ZEZOZ_LOCATION(kSource, kSignatureAdd));
    // Copied because row belongs to the caller and may be gone when the job runs. Type 0 tells of
    // an added device, 1 of a removed one.
    const talvix::StrGUID guid = row.guid;
    m_reports.Post([this, guid] { NotifyManager(0, guid); });
    return true;
}

// Adds a device through the cloud account instead of a login: the token gives the account, the
// network binds the device to it, and Keep() stores the result. The device code takes the place of
// the password and is sealed like one. deviceGUID is written only on success.
bool CDeviceManager::AddCloudDevice(const std::string &cloudSerial, const std::string &code,
                                    talvix::StrGUID &deviceGUID, Zezoz::ErrorCode &error)
{
    error = Zezoz::ErrorCode();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            Refuse(error, Zezoz::Error::kModuleProgram, kErrorNotStarted);
            return false;
        }
    }
    if (cloudSerial.empty() || code.empty() || cloudSerial.size() > kMaxSerialBytes || code.size() > 12) {
        Refuse(error, Zezoz::Error::kModuleProgram, kErrorBadArgument);
        return false;
    }
    // The account is looked up by its token and not taken from GetAccountName(), so a token the
    // network does not know ends as not logged in. The copy of the token is overwritten right
    // after its one use.
    std::string token = m_cloudAccount.Token();
    std::string account;
    const bool loggedIn = DeviceSim::CDeviceNetwork::Instance().CloudAccountOfToken(token, &account);
    std::fill(token.begin(), token.end(), '\0');
    if (!loggedIn) {
        Refuse(error, kModuleSkyvane, SKYVANE_ERR_NOT_LOGGED_IN);
        return false;
    }
    DeviceSim::Device network;
    // Asked before the binding, so that a device already kept is not bound again. A cloud serial
    // the network does not know passes this test and is refused by the switch below.
    if (DeviceSim::CDeviceNetwork::Instance().FindByCloudSerial(cloudSerial, &network) &&
        IsSerialKept(network.serial)) {
        Refuse(error, Zezoz::Error::kModuleProgram, kErrorDeviceExists);
        return false;
    }
    // On success the call also fills network, from which the row below is made. The default shares
    // the answer for an unknown device, so a result not listed here is refused, too.
    switch (DeviceSim::CDeviceNetwork::Instance().BindCloudDevice(cloudSerial, code, account, &network)) {
    case DeviceSim::CloudBind::Ok:
        break;
    case DeviceSim::CloudBind::Offline:
        Refuse(error, kModuleSkyvane, SKYVANE_ERR_OFFLINE);
        return false;
    case DeviceSim::CloudBind::WrongCode:
        Refuse(error, kModuleSkyvane, SKYVANE_ERR_CODE);
        return false;
    case DeviceSim::CloudBind::BoundElsewhere:
        Refuse(error, kModuleSkyvane, SKYVANE_ERR_BOUND);
        return false;
    case DeviceSim::CloudBind::NoDevice:
    default:
        Refuse(error, kModuleSkyvane, SKYVANE_ERR_NO_DEVICE);
        return false;
    }
    DeviceRow row;
    row.guid = NewGUID();
    row.name = !network.name.empty() ? network.name.substr(0, kMaxNameBytes) : cloudSerial;
    row.address = network.address;
    row.port = network.port;
    // Reached through the account: its name stands where a device user would.
    row.user = account.substr(0, kMaxUserBytes);
    row.serial = network.serial;
    row.mac = network.mac.substr(0, kMaxMacBytes);
    row.deviceClass = network.type == DeviceSim::DeviceType::Recorder ? 2 : 1;
    row.typeCode = network.typeCode;
    row.cloudMode = kCloudBySerial;
    // -1 because there is no login: whether the channels start online then depends on
    // network.online alone.
    if (!Keep(row, code, network, -1, error))
        return false;
    deviceGUID = row.guid;
    return true;
}

// Deletes from the database first: if that fails, the device stays kept and working. m_changeMutex
// spans the check, the deletion and the map change. The entry is copied to removed, so that
// logging out and marking the channels offline happen after both locks are released.
bool CDeviceManager::RemoveDevice(const talvix::StrGUID &deviceGUID, Zezoz::ErrorCode &error)
{
    error = Zezoz::ErrorCode();
    DeviceEntry removed;
    {
        std::lock_guard<std::mutex> change(m_changeMutex);
        std::string name;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_started) {
                Refuse(error, Zezoz::Error::kModuleProgram, kErrorNotStarted);
                return false;
            }
            if (!m_devices.count(deviceGUID)) {
                Refuse(error, Zezoz::Error::kModuleProgram, kErrorNoSuchDevice);
                return false;
            }
            name = m_devices[deviceGUID].device->GetDeviceName();
        }
        std::string why;
        if (!m_store.DeleteDevice(deviceGUID, &why)) {
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("Failed to remove the device [%s] from the database: %s.",
                                              name.c_str(), why.c_str()),
                         ZEZOZ_LOCATION(kSource, "bool DevicePlugin::CDeviceManager::RemoveDevice(const "
                                                 "talvix::StrGUID &,Zezoz::ErrorCode &)"));
            Refuse(error, Zezoz::Error::kModuleProgram, kErrorDatabase);
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // The iterator needs no test: Close() and this method erase devices under m_changeMutex,
        // which has been held since the check above.
        auto it = m_devices.find(deviceGUID);
        removed = it->second;
        m_devices.erase(it);
        m_order.erase(std::remove(m_order.begin(), m_order.end(), deviceGUID), m_order.end());
        for (const ChannelPtr &channel : removed.channels)
            m_channels.erase(channel->GetChannelGUID());
    }
    // Handles may keep the object alive after the removal, so it is detached from the manager
    // before it is logged out.
    removed.device->DetachLink();
    LogOut(removed.device);
    for (const ChannelPtr &channel : removed.channels)
        channel->SetOnline(false, -1);
    Log()->Info(kLogger,
                Zezoz::FormatLogText("Removed device [%s].", removed.device->GetDeviceName().c_str()),
                ZEZOZ_LOCATION(kSource, "bool DevicePlugin::CDeviceManager::RemoveDevice(const "
                                        "talvix::StrGUID &,Zezoz::ErrorCode &)"));
    m_reports.Post([this, deviceGUID] { NotifyManager(1, deviceGUID); });
    return true;
}

// Returns when the check is done. On the reporting thread it runs directly, since a job that
// queued another and waited for it would wait for itself. When the thread takes no job, it returns
// without a check.
void CDeviceManager::CheckDevices()
{
    if (m_reports.IsCurrent()) {
        RunCheck();
        return;
    }
    if (m_reports.Post([this] { RunCheck(); }))
        m_reports.Flush();
}

void CDeviceManager::WaitForReports()
{
    m_reports.Flush();
}

// Works on a snapshot, so m_mutex is not held during slow logins. The shared pointers keep its
// devices alive even if one is removed meanwhile.
void CDeviceManager::RunCheck()
{
    for (const DevicePtr &device : KeptDevices())
        CheckDevice(device);
}

void CDeviceManager::CheckDevice(const DevicePtr &device)
{
    // A device added by its cloud serial is reached through the cloud: the
    // device SDK has no login to it.
    if (device->Info().cloudMode == kCloudBySerial) {
        CheckCloudDevice(device);
        return;
    }
    // True only for a login made in this very check. A device still logged in gives false: its
    // channels are synchronised below, but no event is sent, so observers hear of the change and
    // not of each check.
    const bool cameOnline = !device->IsLoggedIn() && LogIn(device);
    if (!device->IsLoggedIn())
        return;
    SyncChannels(device);
    if (!cameOnline)
        return;
    // The list is fetched after SyncChannels(), so it holds the channels as that call left them.
    // Type 2 means online, as in CheckCloudDevice().
    for (const ChannelPtr &channel : ChannelsOf(device->GetDeviceGUID()))
        NotifyChannel(channel, talvix::IAbstractChannelObserver::Param(channel->GetChannelGUID(), 2));
}

// Keep() and IsDeviceOnline() share this rule, so a new device and a checked one are judged alike.
// Login 0 counts as a login. With -1, a device in mode kCloudBySerial is online when the network
// has it, and one in another mode is offline whatever the network says.
bool CDeviceManager::CountsOnline(int loginID, int cloudMode, bool networkHasIt)
{
    // A device reached through the cloud has no login: it is online while
    // the network has it.
    return loginID >= 0 || (cloudMode == kCloudBySerial && networkHasIt);
}

bool CDeviceManager::IsDeviceOnline(const DevicePtr &device)
{
    if (!device)
        return false;
    DeviceSim::Device network;
    // The network is asked only for devices reached by cloud serial. The order matters:
    // FindBySerial() must succeed before network.online means anything.
    const bool networkHasIt = device->Info().cloudMode == kCloudBySerial &&
                              DeviceSim::CDeviceNetwork::Instance().FindBySerial(device->Info().serial, &network) &&
                              network.online;
    return CountsOnline(device->GetLoginID(), device->Info().cloudMode, networkHasIt);
}

void CDeviceManager::CheckCloudDevice(const DevicePtr &device)
{
#define kSignatureCloudCheck "void DevicePlugin::CDeviceManager::CheckCloudDevice(const DevicePtr &)"
    const bool online = IsDeviceOnline(device);
    // Logged when it is first found out of reach, and when it is back, as a
    // device by address logs its failed login (its last login error holds
    // the plug-in's own code for it meanwhile).
    using details::kOutOfReach;
    // The stored error remembers that the outage was logged. Over three checks in a row without
    // contact only the first warns; the next one that reaches the device logs its return and sets
    // the error back to 0, ready for another outage.
    if (!online && device->LastLoginError() != kOutOfReach) {
        device->SetLastLoginError(kOutOfReach);
        Log()->Warn(kLogger,
                    Zezoz::FormatLogText("The device [%s] (cloud serial %s) cannot be reached through the cloud "
                                         "account: it is offline.",
                                         device->GetDeviceName().c_str(), device->Info().cloudSerial.c_str()),
                    ZEZOZ_LOCATION(kSource, kSignatureCloudCheck));
    } else if (online && device->LastLoginError() == kOutOfReach) {
        device->SetLastLoginError(0);
        Log()->Info(kLogger,
                    Zezoz::FormatLogText("The device [%s] is reached through the cloud account again.",
                                         device->GetDeviceName().c_str()),
                    ZEZOZ_LOCATION(kSource, kSignatureCloudCheck));
    }
    // All channels get their new state before the first observer is called, so an observer that
    // looks at a sister channel sees the new state as well. Channels already in that state are
    // left out and cause no event.
    std::vector<ChannelPtr> changed;
    for (const ChannelPtr &channel : ChannelsOf(device->GetDeviceGUID())) {
        if (channel->IsOnline() == online)
            continue;
        channel->SetOnline(online, -1);
        changed.push_back(channel);
    }
    for (const ChannelPtr &channel : changed)
        NotifyChannel(channel, talvix::IAbstractChannelObserver::Param(channel->GetChannelGUID(), online ? 2 : 3));
}

// Keep() and RemoveDevice() post this call, so their observers are reached on the reporting thread
// and with neither m_changeMutex nor m_mutex held.
void CDeviceManager::NotifyManager(int type, const talvix::StrGUID &deviceGUID)
{
    const talvix::IAbstractDeviceManagerObserver::Param param(type, deviceGUID);
    m_observers.Notify([&](talvix::IAbstractDeviceManagerObserver *o) { o->UpdateDeviceManagerState(param); });
}

void CDeviceManager::NotifyDevice(const DevicePtr &device,
                                  const talvix::IAbstractDeviceObserver::Param &param)
{
    device->Observers().Notify([&](talvix::IAbstractDeviceObserver *o) { o->UpdateDeviceState(param); });
}

// Observers belong to the single channel object; those of the manager or of the device are not
// told here.
void CDeviceManager::NotifyChannel(const ChannelPtr &channel,
                                   const talvix::IAbstractChannelObserver::Param &param)
{
    channel->Observers().Notify([&](talvix::IAbstractChannelObserver *o) { o->UpdateChannelState(param); });
}

// For use inside the manager: the shared pointer keeps the device alive, so nothing is counted or
// released as with FindDevice(). Empty when the device is not kept.
CDeviceManager::DevicePtr CDeviceManager::FindKept(const talvix::StrGUID &deviceGUID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(deviceGUID);
    return it == m_devices.end() ? DevicePtr() : it->second.device;
}

// Returns a copy, so that callers can loop over it and call observers without m_mutex. The mutex
// is not recursive: an observer that called FindChannel() while it was held would block itself.
std::vector<CDeviceManager::ChannelPtr> CDeviceManager::ChannelsOf(const talvix::StrGUID &deviceGUID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(deviceGUID);
    return it == m_devices.end() ? std::vector<ChannelPtr>() : it->second.channels;
}

// Goes by m_order to give the devices in the order they were read or added. The copy lets callers
// log in and out without holding the lock.
std::vector<CDeviceManager::DevicePtr> CDeviceManager::KeptDevices()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<DevicePtr> devices;
    for (const talvix::StrGUID &guid : m_order) {
        auto it = m_devices.find(guid);
        if (it != m_devices.end())
            devices.push_back(it->second.device);
    }
    return devices;
}

// The map is keyed by GUID, so each device is compared in turn. The answer holds only until the
// lock is released.
bool CDeviceManager::IsSerialKept(const std::string &serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto &entry : m_devices)
        if (entry.second.device->Info().serial == serial)
            return true;
    return false;
}

// Changes the state without calling NotifyChannel(); a caller that wants an event sends it itself.
void CDeviceManager::SetChannelsOnline(const talvix::StrGUID &deviceGUID, bool online, int loginID)
{
    for (const ChannelPtr &channel : ChannelsOf(deviceGUID))
        channel->SetOnline(online, loginID);
}

// Succeeds even while logged out; the name is then empty.
bool CDeviceManager::GetCloudAccountName(std::string &name)
{
    name = m_cloudAccount.GetAccountName();
    return true;
}

// Null while the manager is not open. The account is a member of the manager, so the pointer is
// valid as long as the manager itself, and no count is kept.
talvix::IAbstractSkyvaneAccount *CDeviceManager::AcquireCloudAccount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open ? &m_cloudAccount : nullptr;
}

// Only confirms that the pointer is this manager's account; there is nothing to free, and null
// gives false.
bool CDeviceManager::ReleaseCloudAccount(talvix::IAbstractSkyvaneAccount *account)
{
    return account == &m_cloudAccount;
}

bool CDeviceManager::SetCloudAccount(const talvix::CloudAccountRecord &record)
{
    // Recorded before the account is set, so a refused call is recorded as well. The token's place
    // is taken by a fixed marker.
    CallRecorder::Record("DevicePlugin", "CDeviceManager::SetCloudAccount",
                         CallRecorder::Quote(record.strPlatformAddr) + ", " + CallRecorder::Quote(record.strUserName) +
                             ", " + CallRecorder::Quote(CallRecorder::kSecret));
    return m_cloudAccount.SetAccount(record);
}

// Reads on the caller's thread and returns the list directly, while SetCloudAccount() leaves its
// reading to the reporting thread. The account's observers are not told of this reading.
bool CDeviceManager::GetCloudDevices(std::vector<ChannelRecord> &devices)
{
    Zezoz::ErrorCode error;
    if (m_cloudAccount.ReadDevices(devices, error))
        return true;
    Zezoz::Error::SetLastError(error);
    return false;
}

} // namespace DevicePlugin
