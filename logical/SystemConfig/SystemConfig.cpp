/*
 * Keeps the program's settings in memory and mirrors them in the single row of table System. Two
 * copies share m_mutex: m_current is what callers see and change, m_saved is what the table is
 * known to hold. Load fills both from the row; TrySave compares them and writes the whole row when
 * they differ; Write then brings the copies back in step and posts tasks that tell observers about
 * selected changes. The automatic login flag can also be read and written directly in the
 * database, past both copies.
 */
#include "SystemConfig.h"

#include "NotifyTask.h"
#include "SystemDB.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
#define kSource "logical/SystemConfig/SystemConfig"

// The statement keeps the table's column list; values are bound in its order.
const char kInsertSql[] =
    "INSERT INTO System (DisplayScale, EnableToolBar, NetworkPerformance, PlayPerformance, "
    "EnableAutoLogin,EnableResumePreview, EnableAutoSyncTime, SyncTime, SnapshotPicType,"
    "VideoSavedPath, PictureSavedPath, ProfileSavedPath, EnableDisconnectMultiStreams,"
    "EnablePwdSafeTip, EnableWheelControlZoom, ApplicationMaximizationType, DownloadFileMode, "
    "EnableDeviceAutoUpgrade, UpgradeServerPort,EnableAutoChangeStreamType,EnableHardDecode,"
    "EnableHighlightShow,EnableRuleShow) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,?, "
    "?, ?, ?, ?,?, ?,?) ";

// Flags are stored as 1 or 0; on reading, any non-zero value counts as true.
int Flag(bool value)
{
    return value ? 1 : 0;
}

// The 23 values are bound by position, so their order has to match the column list of kInsertSql.
// Two swapped entries of the same type would be stored in each other's column without an error. A
// new setting needs a column, a placeholder and an entry here, all at the same position, and a
// matching read in ReadTable.
TableStore::CBindings InsertBindings(const SystemConfigParam &p)
{
    return TableStore::CBindings{
        p.DisplayScale,
        Flag(p.EnableToolBar),
        p.NetworkPerformance,
        p.PlayPerformance,
        Flag(p.EnableAutoLogin),
        Flag(p.EnableResumePreview),
        Flag(p.EnableAutoSyncTime),
        p.SyncTime,
        p.SnapshotPicType,
        p.VideoSavedPath,
        p.PictureSavedPath,
        p.ProfileSavedPath,
        Flag(p.EnableDisconnectMultiStreams),
        Flag(p.EnablePwdSafeTip),
        Flag(p.EnableWheelControlZoom),
        p.ApplicationMaximizationType,
        p.DownloadFileMode,
        Flag(p.EnableDeviceAutoUpgrade),
        static_cast<int>(p.UpgradeServerPort),
        Flag(p.EnableAutoChangeStreamType),
        Flag(p.EnableHardDecode),
        Flag(p.EnableHighlightShow),
        Flag(p.EnableRuleShow),
    };
}

std::string SystemFilePath()
{
    // The name is appended as it is, so the directory has to end with its separator.
    return Zezoz::FileUtil::GetCurExeDirUtf8() + "System";
}
} // namespace

// Shared by the whole process and not a field of SystemConfigParam, so it is never stored with the
// row: each run starts at 60110 until SetDefaultServicePort changes it.
std::atomic<unsigned short> CSystemConfig::s_defaultServicePort{60110};

// The factory is bound to this object and makes the notification tasks, which is what lets the
// destructor revoke them before the members go.
CSystemConfig::CSystemConfig() : m_factory(this) {}

// Pending notifications are revoked first; one under way is waited for.
CSystemConfig::~CSystemConfig()
{
    m_factory.RevokeAll();
}

// ---------------------------------------------------------------- automatic login

// The flag is written on a connection of its own, apart from the settings in
// memory. A database error is logged and leaves the flag as it was.
void CSystemConfig::SetAutoLoginToDB(bool enable)
{
    TableStore::CSQRuda3Conn conn;
    try {
        if (!conn.GetHandle())
            conn.Open(SystemFilePath(), true, std::string());
        // Without a WHERE clause the update reaches whatever row there is; on an empty table it
        // changes nothing and raises no error. StoreAutoLoginForFirstStart covers that case by
        // inserting a row. The copies in memory are not touched, so a later save writes their own
        // EnableAutoLogin over this one.
        conn.Execute("UPDATE System SET EnableAutoLogin = ?", {Flag(enable)});
    } catch (const TableStore::CSQlite3Error &e) {
        LogSystemDBError(e,
                   ZEZOZ_LOCATION(kSource, "void talvix::CSystemConfig::SetAutoLoginToDB(bool)"));
    }
    // Outside the try block, so the connection is closed after a logged error as well.
    conn.Close();
}

// False on a database error or a table without a row: the automatic login is
// then off.
bool CSystemConfig::GetAutoLoginFromDB()
{
    TableStore::CSQRuda3Conn conn;
    bool enabled = false;
    try {
        if (!conn.GetHandle())
            conn.Open(SystemFilePath(), true, std::string());
        // Declared inside the try block, so the recordset is gone before the connection is closed.
        TableStore::CSQRuda3Recordset rs;
        conn.Execute("SELECT * FROM System", rs);
        // EnableAutoLogin is the fifth column.
        enabled = !rs.IsEOF() && rs.GetInt(4) != 0;
    } catch (const TableStore::CSQlite3Error &e) {
        LogSystemDBError(e, ZEZOZ_LOCATION(kSource, "bool talvix::CSystemConfig::GetAutoLoginFromDB()"));
        enabled = false;
    }
    conn.Close();
    return enabled;
}

// ---------------------------------------------------------------- getters

bool CSystemConfig::CheckReservedOption(int)
{
    // A fixed answer; the argument is ignored. The other reserved getters also return constants
    // and read no setting.
    return false;
}
int CSystemConfig::GetDisplayScale()
{
    // Like the getters below, names its field by pointer to member, so that one Get serves int,
    // bool, string and port fields alike.
    return Get(&SystemConfigParam::DisplayScale);
}
int CSystemConfig::GetReservedValueA()
{
    return 0;
}
int CSystemConfig::GetNetworkPerformance()
{
    return Get(&SystemConfigParam::NetworkPerformance);
}
int CSystemConfig::GetPlayPerformance()
{
    return Get(&SystemConfigParam::PlayPerformance);
}
bool CSystemConfig::IsEnableToolBar()
{
    return Get(&SystemConfigParam::EnableToolBar);
}
// The value in memory, which can differ from GetAutoLoginFromDB while a change is unsaved or after
// SetAutoLoginToDB.
bool CSystemConfig::IsEnableAutoLogin()
{
    return Get(&SystemConfigParam::EnableAutoLogin);
}
bool CSystemConfig::IsEnableResumePreview()
{
    return Get(&SystemConfigParam::EnableResumePreview);
}
bool CSystemConfig::IsEnableAutoChangeStreamType()
{
    return Get(&SystemConfigParam::EnableAutoChangeStreamType);
}
bool CSystemConfig::IsEnableAutoSyncTime()
{
    return Get(&SystemConfigParam::EnableAutoSyncTime);
}
std::string CSystemConfig::GetSyncTime()
{
    return Get(&SystemConfigParam::SyncTime);
}
int CSystemConfig::GetSnapshotPicType()
{
    return Get(&SystemConfigParam::SnapshotPicType);
}
bool CSystemConfig::IsEnableHighlightShow()
{
    return Get(&SystemConfigParam::EnableHighlightShow);
}
bool CSystemConfig::IsReservedOptionA()
{
    return true;
}
bool CSystemConfig::IsEnableRuleShow()
{
    return Get(&SystemConfigParam::EnableRuleShow);
}
bool CSystemConfig::IsEnableDisconnectMultiStreams()
{
    return Get(&SystemConfigParam::EnableDisconnectMultiStreams);
}
bool CSystemConfig::IsEnablePwdSafeTip()
{
    return Get(&SystemConfigParam::EnablePwdSafeTip);
}
int CSystemConfig::GetReservedValueB()
{
    return 0;
}
bool CSystemConfig::IsEnableWheelControlZoom()
{
    return Get(&SystemConfigParam::EnableWheelControlZoom);
}
int CSystemConfig::GetApplicationMaximizationType()
{
    return Get(&SystemConfigParam::ApplicationMaximizationType);
}
bool CSystemConfig::IsReservedOptionB()
{
    return true;
}
// Through slot 37, so that a class deriving from this one decides.
bool CSystemConfig::IsHardDecodeEnabled()
{
    return IsEnableHardDecode() != 0;
}
int CSystemConfig::GetDownloadFileMode()
{
    return Get(&SystemConfigParam::DownloadFileMode);
}
int CSystemConfig::GetReservedValueC()
{
    return 0;
}
int CSystemConfig::GetReservedValueD()
{
    return 0;
}
unsigned short CSystemConfig::GetDefaultServicePort()
{
    return s_defaultServicePort.load();
}
bool CSystemConfig::IsEnableDeviceAutoUpgrade()
{
    return Get(&SystemConfigParam::EnableDeviceAutoUpgrade);
}
unsigned short CSystemConfig::GetUpgradeServerPort()
{
    return Get(&SystemConfigParam::UpgradeServerPort);
}
std::string CSystemConfig::GetVideoSavedPath()
{
    return Get(&SystemConfigParam::VideoSavedPath);
}
std::string CSystemConfig::GetPictureSavedPath()
{
    return Get(&SystemConfigParam::PictureSavedPath);
}
std::string CSystemConfig::GetProfileSavedPath()
{
    return Get(&SystemConfigParam::ProfileSavedPath);
}
bool CSystemConfig::IsEnableHardDecode()
{
    return Get(&SystemConfigParam::EnableHardDecode);
}

// Copies all the settings under one lock, so the fields belong together; several single getters
// called in a row can straddle a change. The copy includes values that were set but not yet saved.
SystemConfigParam CSystemConfig::GetSystemConfigParam()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current;
}

bool CSystemConfig::AddObserver(ISystemConfigObserver *observer)
{
    return m_observers.AddObserver(observer);
}
bool CSystemConfig::RemoveObserver(ISystemConfigObserver *observer)
{
    return m_observers.RemoveObserver(observer);
}
bool CSystemConfig::RemoveObserverSync(ISystemConfigObserver *observer)
{
    return m_observers.RemoveObserverSync(observer);
}

// ---------------------------------------------------------------- setters

bool CSystemConfig::SetDisplayScale(int value)
{
    // As in the setters below, only the value in memory changes; the row is written by Save or
    // TrySave. There is no range check, so the result is true whatever the value.
    Set(&SystemConfigParam::DisplayScale, value);
    return true;
}
bool CSystemConfig::SetNetworkPerformance(int value)
{
    Set(&SystemConfigParam::NetworkPerformance, value);
    return true;
}
bool CSystemConfig::SetPlayPerformance(int value)
{
    Set(&SystemConfigParam::PlayPerformance, value);
    return true;
}
bool CSystemConfig::SetEnableToolBar(bool value)
{
    Set(&SystemConfigParam::EnableToolBar, value);
    return true;
}
bool CSystemConfig::SetEnableAutoLogin(bool value)
{
    Set(&SystemConfigParam::EnableAutoLogin, value);
    return true;
}
bool CSystemConfig::SetEnableResumePreview(bool value)
{
    Set(&SystemConfigParam::EnableResumePreview, value);
    return true;
}
bool CSystemConfig::SetEnableAutoChangeStreamType(bool value)
{
    Set(&SystemConfigParam::EnableAutoChangeStreamType, value);
    return true;
}
bool CSystemConfig::SetEnableAutoSyncTime(bool value)
{
    Set(&SystemConfigParam::EnableAutoSyncTime, value);
    return true;
}
// Only the length is checked; the form hours:minutes:seconds is not.
bool CSystemConfig::SetSyncTime(const std::string &value)
{
    // A refused value never reaches Set, so the earlier time stays in force.
    if (value.size() != kSyncTimeLength)
        return false;
    Set(&SystemConfigParam::SyncTime, value);
    return true;
}
bool CSystemConfig::SetSnapshotPicType(int value)
{
    Set(&SystemConfigParam::SnapshotPicType, value);
    return true;
}
bool CSystemConfig::SetEnableHighlightShow(bool value)
{
    Set(&SystemConfigParam::EnableHighlightShow, value);
    return true;
}
bool CSystemConfig::SetEnableRuleShow(bool value)
{
    Set(&SystemConfigParam::EnableRuleShow, value);
    return true;
}
bool CSystemConfig::SetEnableDisconnectMultiStreams(bool value)
{
    Set(&SystemConfigParam::EnableDisconnectMultiStreams, value);
    return true;
}
bool CSystemConfig::SetEnablePwdSafeTip(bool value)
{
    Set(&SystemConfigParam::EnablePwdSafeTip, value);
    return true;
}
bool CSystemConfig::SetEnableWheelControlZoom(bool value)
{
    Set(&SystemConfigParam::EnableWheelControlZoom, value);
    return true;
}
bool CSystemConfig::SetApplicationMaximizationType(int value)
{
    Set(&SystemConfigParam::ApplicationMaximizationType, value);
    return true;
}
bool CSystemConfig::SetEnableHardDecode(bool value)
{
    Set(&SystemConfigParam::EnableHardDecode, value);
    return true;
}
bool CSystemConfig::SetDownloadFileMode(int value)
{
    Set(&SystemConfigParam::DownloadFileMode, value);
    return true;
}
// Returns nothing, as there is no case in which the value is refused. Once saved, a change here
// and one of the server port are announced by the same notification.
void CSystemConfig::SetEnableDeviceAutoUpgrade(bool value)
{
    Set(&SystemConfigParam::EnableDeviceAutoUpgrade, value);
}
void CSystemConfig::SetUpgradeServerPort(unsigned short value)
{
    Set(&SystemConfigParam::UpgradeServerPort, value);
}
bool CSystemConfig::SetVideoSavedPath(const std::string &value)
{
    // Counts bytes, not characters, so a path with multi-byte characters reaches the limit sooner;
    // a path of exactly the limit is accepted. An empty path passes too, but once saved it is read
    // back by the next Load as missing and replaced by the default folder.
    if (value.size() > kMaxPathLength)
        return false;
    Set(&SystemConfigParam::VideoSavedPath, value);
    return true;
}
bool CSystemConfig::SetPictureSavedPath(const std::string &value)
{
    if (value.size() > kMaxPathLength)
        return false;
    Set(&SystemConfigParam::PictureSavedPath, value);
    return true;
}
bool CSystemConfig::SetProfileSavedPath(const std::string &value)
{
    if (value.size() > kMaxPathLength)
        return false;
    Set(&SystemConfigParam::ProfileSavedPath, value);
    return true;
}

void CSystemConfig::SetReservedOption(int) {}
// Accepts the value and drops it: the result is true, yet GetReservedValueA still returns 0. The
// other reserved setters store nothing either.
bool CSystemConfig::SetReservedValueA(int)
{
    return true;
}
bool CSystemConfig::SetReservedOptionA(bool)
{
    return true;
}
bool CSystemConfig::SetReservedValueB(int)
{
    return true;
}
bool CSystemConfig::SetReservedValueC(int)
{
    return true;
}
bool CSystemConfig::SetReservedValueD(int)
{
    return true;
}
void CSystemConfig::SetDefaultServicePort(unsigned short port)
{
    s_defaultServicePort.store(port);
}

// ---------------------------------------------------------------- table

bool CSystemConfig::ReadTable(bool *pbFilledIn)
{
    // Built up apart from m_current, so that other threads never see a half-read row and the mutex
    // is not held during the query.
    SystemConfigParam record; // defaults, folders computed now
    TableStore::CSQRuda3Recordset rs;
    SystemDB()->Execute("SELECT * FROM System", rs);
    // A table of another shape is not read at all.
    if (rs.m_nColumnCount != kColumnCount)
        return false;
    // Every value the row holds is taken. A column without one (NULL) keeps
    // its default, and so does an empty save folder: a row made before the
    // first start (by the password tool, say) leaves the folders to the user
    // who runs the program.
    bool filledIn = false;
    // Besides telling whether the column holds a value, notes in filledIn that a default had to
    // stand in. Every read through it therefore adds to the answer that makes Load write the row
    // back.
    auto has = [&](const char *name) {
        const bool held = !rs.IsNull(name);
        filledIn = filledIn || !held;
        return held;
    };
    auto readInt = [&](int &field, const char *name) {
        if (has(name))
            field = rs.GetInt(name);
    };
    auto readFlag = [&](bool &field, const char *name) {
        if (has(name))
            field = rs.GetInt(name) != 0;
    };
    auto readFolder = [&](std::string &field, const char *name) {
        const std::string folder = rs.GetString(name);
        if (folder.empty())
            filledIn = true;
        else
            field = folder;
    };
    // Without a row nothing is read and filledIn stays false: the defaults become current, but
    // Load does not store them.
    if (!rs.IsEOF()) {
        readInt(record.DisplayScale, "DisplayScale");
        readFlag(record.EnableToolBar, "EnableToolBar");
        readInt(record.NetworkPerformance, "NetworkPerformance");
        readInt(record.PlayPerformance, "PlayPerformance");
        readFlag(record.EnableAutoLogin, "EnableAutoLogin");
        readFlag(record.EnableResumePreview, "EnableResumePreview");
        readFlag(record.EnableAutoSyncTime, "EnableAutoSyncTime");
        if (has("SyncTime"))
            record.SyncTime = rs.GetString("SyncTime");
        readInt(record.SnapshotPicType, "SnapshotPicType");
        readFolder(record.VideoSavedPath, "VideoSavedPath");
        readFolder(record.PictureSavedPath, "PictureSavedPath");
        readFolder(record.ProfileSavedPath, "ProfileSavedPath");
        readFlag(record.EnableDisconnectMultiStreams, "EnableDisconnectMultiStreams");
        readFlag(record.EnablePwdSafeTip, "EnablePwdSafeTip");
        readFlag(record.EnableWheelControlZoom, "EnableWheelControlZoom");
        readInt(record.ApplicationMaximizationType, "ApplicationMaximizationType");
        readInt(record.DownloadFileMode, "DownloadFileMode");
        readFlag(record.EnableDeviceAutoUpgrade, "EnableDeviceAutoUpgrade");
        // Keeps the low 16 bits, the range of a port: a stored 65616 is read as 80.
        if (has("UpgradeServerPort"))
            record.UpgradeServerPort = static_cast<unsigned short>(rs.GetInt("UpgradeServerPort") & 0xFFFF);
        readFlag(record.EnableAutoChangeStreamType, "EnableAutoChangeStreamType");
        readFlag(record.EnableHardDecode, "EnableHardDecode");
        readFlag(record.EnableHighlightShow, "EnableHighlightShow");
        readFlag(record.EnableRuleShow, "EnableRuleShow");
    }
    // Reached only when the column count fits; a caller has to set its flag beforehand, as Load
    // does, since the early return leaves it alone.
    if (pbFilledIn != nullptr)
        *pbFilledIn = filledIn;
    // Replaces all current values, unsaved ones included. m_saved is left to the caller; Load
    // copies it straight afterwards, or TrySave would compare against outdated values.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_current = record;
    return !rs.IsEOF();
}

// The old row goes only together with the new one's insert: a failure rolls
// both back.
bool CSystemConfig::WriteRow(const SystemConfigParam &record)
{
    // Replaces the row instead of updating it, so the table holds exactly one row after the
    // commit, whether it held none or several before. The insert is not tried when the delete
    // fails.
    CSystemDBConn *db = SystemDB();
    if (!BeginSystemWrite(ZEZOZ_LOCATION(kSource, "static bool talvix::CSystemConfig::WriteRow(const "
                                                  "talvix::SystemConfigParam &)")))
        return false;
    if (db->Execute("DELETE FROM System") && db->Execute(kInsertSql, InsertBindings(record)))
        return CommitSystemWrite(ZEZOZ_LOCATION(kSource, "static bool talvix::CSystemConfig::WriteRow(const "
                                                         "talvix::SystemConfigParam &)"));
    db->Rollback();
    return false;
}

// Empties the table but keeps the table itself; the values in memory stay as they are.
bool CSystemConfig::DeleteSystemTable()
{
    return SystemDB()->Execute("DELETE FROM System");
}

// Reads the row into both copies, so that nothing counts as unsaved afterwards. The result of
// ReadTable is not needed: with an empty table the defaults are current, and with a table of
// another shape the earlier values stay.
void CSystemConfig::Load()
{
    bool filledIn = false;
    ReadTable(&filledIn);
    SystemConfigParam record;
    {
        // The scope ends before Write, which takes the same mutex; std::mutex is not recursive, so
        // holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_saved = m_current;
        record = m_current;
    }
    // What was filled in (this user's folders above all) is stored now, with
    // every value the row held; a complete row is not written.
    if (filledIn)
        Write(record, true);
}

// Turns the automatic login on in the table alone; the values in memory follow only at the next
// Load. An existing row keeps its other settings, and an empty table gets a row of defaults.
bool CSystemConfig::StoreAutoLoginForFirstStart()
{
    CSystemDBConn *db = SystemDB();
    if (!BeginSystemWrite(
            ZEZOZ_LOCATION(kSource, "static bool talvix::CSystemConfig::StoreAutoLoginForFirstStart()")))
        return false;
    TableStore::CSQRuda3Recordset rs;
    // The count is taken inside the transaction of the write that depends on it. If the query
    // fails, done is false, both branches are skipped and the transaction is rolled back.
    bool done = db->Execute("SELECT COUNT(*) FROM System", rs) && !rs.IsEOF();
    if (done && rs.GetInt(0) == 0) {
        // The folders are left to whoever runs the program: the caller's home
        // is not theirs.
        SystemConfigParam record;
        record.EnableAutoLogin = true;
        // Empty folders are the mark ReadTable looks for: it keeps the defaults of the user
        // running the program and has Load store them.
        record.VideoSavedPath.clear();
        record.PictureSavedPath.clear();
        record.ProfileSavedPath.clear();
        done = db->Execute(kInsertSql, InsertBindings(record));
    } else if (done) {
        done = db->Execute("UPDATE System SET EnableAutoLogin = ?", {Flag(true)});
    }
    if (done)
        return CommitSystemWrite(
            ZEZOZ_LOCATION(kSource, "static bool talvix::CSystemConfig::StoreAutoLoginForFirstStart()"));
    db->Rollback();
    return false;
}

// Values not yet saved are not written here; that takes a Save beforehand.
void CSystemConfig::Unload() {}

// Stores the record, then settles both copies. With bRestore the record also becomes current,
// dropping values set meanwhile; without it they are kept. Example: scale 1 is saved, 2 is being
// written and 3 is set during the write. Afterwards m_saved holds 2 and m_current 3, so the next
// TrySave writes 3. If the write fails, both are 1 again.
bool CSystemConfig::Write(const SystemConfigParam &record, bool bRestore)
{
    // Done without the mutex, so getters and setters do not wait for the database.
    const bool written = WriteRow(record);
    SystemConfigParam before;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        before = m_saved;
        if (!written)
            m_current = m_saved;
        else if (bRestore)
            m_current = m_saved = record;
        else
            m_saved = record; // a value set meanwhile stays current, unsaved
    }
    // Posted after the mutex is released, and only for a stored row: observers are not told of
    // values that were rolled back.
    if (written)
        PostChanges(before, record);
    return written;
}

void CSystemConfig::Save()
{
    TrySave();
}

// Having nothing to save counts as success and leaves the database alone. False means the write
// failed and the current values went back to the saved ones.
bool CSystemConfig::TrySave()
{
    SystemConfigParam record;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current == m_saved)
            return true;
        record = m_current;
    }
    // The copy taken above is what gets written, so a setter running now cannot mix its value into
    // this row.
    return Write(record, false);
}

void CSystemConfig::RestoreDefault()
{
    TryRestoreDefault();
}

// Resets every setting, the automatic login and the save folders among them, and discards unsaved
// values. If the write fails, the last saved settings apply, not the defaults.
bool CSystemConfig::TryRestoreDefault()
{
    return Write(SystemConfigParam(), true); // defaults, folders computed now
}

// ---------------------------------------------------------------- notification

// Only these changes are announced; the others are written silently.
void CSystemConfig::PostChanges(const SystemConfigParam &before, const SystemConfigParam &after)
{
    // Compares the row saved before with the new one, so a value changed and changed back between
    // two saves is not announced.
    if (before.DisplayScale != after.DisplayScale)
        PostNotification(ISystemConfigObserver::Param(0));
    if (before.EnableToolBar != after.EnableToolBar)
        PostNotification(ISystemConfigObserver::Param(2));
    // The two upgrade settings share one notification: changing both in one save posts a single
    // Param(4).
    if (before.EnableDeviceAutoUpgrade != after.EnableDeviceAutoUpgrade ||
        before.UpgradeServerPort != after.UpgradeServerPort)
        PostNotification(ISystemConfigObserver::Param(4));
}

// Does not call the observers itself but posts a task made through m_factory, so Write returns
// without waiting for them.
void CSystemConfig::PostNotification(const ISystemConfigObserver::Param &param)
{
    PostNotifyTask(m_factory, &CSystemConfig::NotifyObservers, param);
}

// Run by the posted task. Observers get only the param, not the new value, and read the setting
// through the getters, which may by then hold a later one.
void CSystemConfig::NotifyObservers(const ISystemConfigObserver::Param &param)
{
    m_observers.Notify(&ISystemConfigObserver::UpdateSystemConfig, param);
}

} // namespace talvix
