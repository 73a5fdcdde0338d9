/*
 * Keeps devices and their channels in an SQLite file and checks what it reads back. Opening probes
 * the file first, creates it from the schema when it is missing, and refuses one that lacks the
 * device tables. Loading copies valid rows into plain records and counts the rest, while changes
 * run as transactions, so a device and its channels are written or removed together. One mutex
 * guards the connection in each of these operations, and database exceptions are turned into a
 * false result with a text.
 */
#include "DeviceStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>

#include "DbSchema.h"
#include "viewbroker/ProgramPlace.h"

namespace DevicePlugin {

namespace {

// The limit counts bytes, not characters, so a UTF-8 name with accents reaches it sooner. A zero
// byte inside is refused because code that treats the text as a C string would see only the part
// before it.
bool Fits(const std::string &text, size_t max, bool mayBeEmpty = false)
{
    return (mayBeEmpty || !text.empty()) && text.size() <= max &&
           text.find('\0') == std::string::npos;
}

bool Fail(std::string *error, const std::string &why)
{
    if (error)
        *error = why;
    return false;
}

// The order of the columns must match the order of the bindings in InsertDevice.
const char kInsertDevice[] =
    "INSERT INTO Device (GUID, Name, Address, Port, UserName, Password, Serial, MAC, DeviceClass, "
    "TypeCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char kInsertChannel[] =
    "INSERT INTO Channel (GUID, DeviceGUID, Number, Name, Enabled) VALUES (?, ?, ?, ?, ?)";
// Only the name and the enabled flag can change; a channel keeps its GUID, device and number for
// as long as its row exists.
const char kUpdateChannel[] = "UPDATE Channel SET Name = ?, Enabled = ? WHERE GUID = ?";
const char kDeleteChannel[] = "DELETE FROM Channel WHERE GUID = ?";
const char kDeleteDeviceChannels[] = "DELETE FROM Channel WHERE DeviceGUID = ?";
const char kDeleteDevice[] = "DELETE FROM Device WHERE GUID = ?";
// Load reads these columns by position, 0 to 11, so a change here has to be made there too. A
// device without a CloudDevice row still appears, with mode 0 and an empty domain, and the rowid
// order keeps devices in the order they were added.
const char kSelectDevices[] =
    "SELECT Device.GUID, Name, Address, Port, UserName, Password, Serial, MAC, DeviceClass, TypeCode, "
    "ifnull(CloudDevice.Mode, 0), ifnull(CloudDevice.Domain, '') "
    "FROM Device LEFT JOIN CloudDevice ON CloudDevice.DeviceGUID = Device.GUID ORDER BY Device.rowid";
// Files made before devices came through the cloud account get the table at
// their next opening.
const char kCreateCloudDevice[] =
    "CREATE TABLE IF NOT EXISTS CloudDevice (DeviceGUID TEXT PRIMARY KEY NOT NULL, Mode INTEGER NOT NULL, "
    "Domain TEXT NOT NULL DEFAULT '')";
const char kInsertCloudDevice[] = "INSERT INTO CloudDevice (DeviceGUID, Mode, Domain) VALUES (?, ?, ?)";
const char kDeleteCloudDevice[] = "DELETE FROM CloudDevice WHERE DeviceGUID = ?";
const char kSelectChannels[] =
    "SELECT GUID, DeviceGUID, Number, Name, Enabled FROM Channel ORDER BY DeviceGUID, Number";

// Throws on a database error, so it belongs inside an InTransaction body, which rolls back.
void Insert(TableStore::CSQRuda3Conn &conn, const ChannelRow &c)
{
    conn.Execute(kInsertChannel, TableStore::CBindings{c.guid, c.deviceGUID, c.number, c.name,
                                                        c.enabled ? 1 : 0});
}

} // namespace

// Decides which stored devices Load accepts. Only the MAC and the cloud domain may be empty; the
// port must be 1 to 65535, and an unknown device class or cloud mode rejects the whole row.
bool CDeviceStore::IsValid(const DeviceRow &row)
{
    return Fits(row.guid, kMaxGUIDBytes) && Fits(row.name, kMaxNameBytes) &&
           Fits(row.address, kMaxAddressBytes) && row.port > 0 && row.port <= 65535 &&
           Fits(row.user, kMaxUserBytes) && Fits(row.sealedPassword, kMaxSealedBytes) &&
           Fits(row.serial, kMaxSerialBytes) && Fits(row.mac, kMaxMacBytes, true) &&
           (row.deviceClass == 1 || row.deviceClass == 2) && row.typeCode >= 0 &&
           row.typeCode <= 65535 &&
           (row.cloudMode == 0 || row.cloudMode == kCloudHandedOver || row.cloudMode == kCloudBySerial) &&
           Fits(row.domain, kMaxDomainBytes, true);
}

// Unlike a device, a channel may have an empty name.
bool CDeviceStore::IsValid(const ChannelRow &row)
{
    return Fits(row.guid, kMaxGUIDBytes) && Fits(row.deviceGUID, kMaxGUIDBytes) &&
           row.number >= 1 && row.number <= kMaxChannelNumber && Fits(row.name, kMaxNameBytes, true);
}

// When the store is already open this returns true at once, whatever folder is passed. On failure
// the connection stays closed, so a later call can try again. notRead is filled only when the file
// itself could not be read; other failures are told through error alone.
bool CDeviceStore::Open(const std::string &programDir, std::string *error, FileNotRead *notRead)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_conn.IsOpen())
        return true;
    const std::string path = programDir + kDBName;
    // Opened first as any working file is read (through a link the operator
    // made, never waiting on a FIFO), so that one this user may not read is
    // told as that, with its error; the database library only says it
    // cannot open it. One that leads nowhere is not a missing database:
    // nothing is made behind it.
    FileNotRead seen;
    QByteArray probe;
    int err = 0;
    struct stat st;
    switch (ViewBroker::ReadWorkingFile(QFile::decodeName(path.c_str()), 0, probe, err)) {
    case ViewBroker::WorkingRead::kRead:
        break;
    case ViewBroker::WorkingRead::kWrongKind:
        seen.notRegular = true;
        break;
    case ViewBroker::WorkingRead::kUnreadable:
        seen.error = err;
        break;
    case ViewBroker::WorkingRead::kMissing:
        // lstat looks at the link itself: success after kMissing means that a name exists whose
        // target does not. stat would fail in both cases, and a new database would be created
        // behind the link.
        if (lstat(path.c_str(), &st) == 0)
            seen.error = ENOENT; // a link to nowhere
        else if (!talvix::dbschema::CreateDatabaseFromSchema(programDir + kSchemaPath, path, error))
            return false;
        break;
    }
    if (seen.IsSet()) {
        if (notRead)
            *notRead = seen;
        return Fail(error, seen.notRegular ? std::string("the database is not a regular file")
                                           : std::string("the database cannot be read: ") + std::strerror(seen.error));
    }
    try {
        m_conn.Open(path, true, std::string());
        // A file that is not ours (an older client's, a damaged one) is
        // refused here rather than at the first write.
        TableStore::CSQRuda3Recordset rs;
        m_conn.Execute("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN (?, ?)",
                       TableStore::CBindings{"Device", "Channel"}, rs);
        // Both names must be found: a file with only a Device table counts 1 and is refused.
        if (rs.GetInt(0) != 2) {
            m_conn.Close();
            return Fail(error, "the database has no device tables");
        }
        // Runs after the table check, so a database that is refused is not altered.
        m_conn.Execute(kCreateCloudDevice);
    } catch (const TableStore::CSQlite3Error &e) {
        m_conn.Close();
        return Fail(error, e.GetErrorMessage());
    }
    return true;
}

void CDeviceStore::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_conn.Close();
}

bool CDeviceStore::IsOpen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_conn.IsOpen();
}

// Replaces the contents of both vectors. Rows that are invalid or beyond the limits are left out
// and counted in skipped but stay in the database. On a database error both vectors come back
// empty and skipped is not written.
bool CDeviceStore::Load(std::vector<DeviceRow> &devices, std::vector<ChannelRow> &channels,
                        int *skipped, std::string *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    devices.clear();
    channels.clear();
    int bad = 0;
    try {
        TableStore::CSQRuda3Recordset rs;
        m_conn.Execute(kSelectDevices, rs);
        for (; !rs.IsEOF(); rs.Next()) {
            DeviceRow d;
            d.guid = rs.GetString(0);
            d.name = rs.GetString(1);
            d.address = rs.GetString(2);
            const int64_t port = rs.GetInt64(3);
            // Checked as 64 bits before narrowing: 4294967376 is 2^32 + 80 and would typically
            // turn into port 80 if cut to 32 bits. Out of range becomes 0, which IsValid refuses.
            d.port = port > 0 && port <= 65535 ? static_cast<int>(port) : 0;
            d.user = rs.GetString(4);
            d.sealedPassword = rs.GetString(5);
            d.serial = rs.GetString(6);
            d.mac = rs.GetString(7);
            d.deviceClass = rs.GetInt(8);
            d.typeCode = rs.GetInt(9);
            d.cloudMode = rs.GetInt(10);
            d.domain = rs.GetString(11);
            if (IsValid(d) && devices.size() < kMaxDevices)
                devices.push_back(d);
            else
                ++bad;
        }
        // Channels are judged on their own, so one whose device was skipped above is still
        // returned; the caller has to match deviceGUID against the devices it got.
        m_conn.Execute(kSelectChannels, rs);
        for (; !rs.IsEOF(); rs.Next()) {
            ChannelRow c;
            c.guid = rs.GetString(0);
            c.deviceGUID = rs.GetString(1);
            const int64_t number = rs.GetInt64(2);
            // Same narrowing rule as for the port: 0 is below the lowest channel number, so
            // IsValid drops the row.
            c.number = number >= 1 && number <= kMaxChannelNumber ? static_cast<int>(number) : 0;
            c.name = rs.GetString(3);
            c.enabled = rs.GetInt(4) != 0;
            if (IsValid(c) && channels.size() < kMaxChannels)
                channels.push_back(c);
            else
                ++bad;
        }
    } catch (const TableStore::CSQlite3Error &e) {
        // A failure halfway leaves no partial list that could be taken for the whole set of
        // devices.
        devices.clear();
        channels.clear();
        return Fail(error, e.GetErrorMessage());
    }
    if (skipped)
        *skipped = bad;
    return true;
}

// The body runs with m_mutex held, so it must use m_conn directly; calling a public method of the
// store from it would lock the same mutex twice. It signals failure by letting CSQlite3Error
// escape, which undoes its earlier statements.
template <class Body>
bool CDeviceStore::InTransaction(Body body, std::string *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    TableStore::CSQlite3Error refused(0, std::string());
    if (!m_conn.Begin(&refused))
        return Fail(error, refused.GetErrorMessage());
    try {
        body();
    } catch (const TableStore::CSQlite3Error &e) {
        m_conn.Rollback();
        return Fail(error, e.GetErrorMessage());
    }
    return m_conn.Commit(&refused) || Fail(error, refused.GetErrorMessage());
}

// The rows are not checked here. One that IsValid refuses may be stored but would be skipped at
// the next Load, so callers need to check first.
bool CDeviceStore::InsertDevice(const DeviceRow &d, const std::vector<ChannelRow> &channels,
                                std::string *error)
{
    return InTransaction([&] {
        m_conn.Execute(kInsertDevice,
                       TableStore::CBindings{d.guid, d.name, d.address, d.port, d.user,
                                             d.sealedPassword, d.serial, d.mac, d.deviceClass,
                                             d.typeCode});
        // Mode 0 is stored as the absence of a row, which the select's ifnull turns back into 0.
        if (d.cloudMode != 0)
            m_conn.Execute(kInsertCloudDevice, TableStore::CBindings{d.guid, d.cloudMode, d.domain});
        for (const ChannelRow &c : channels)
            Insert(m_conn, c);
    }, error);
}

// The rows that refer to the device go first and the device last. A GUID that matches nothing is
// no error: the statements delete zero rows and the result is true.
bool CDeviceStore::DeleteDevice(const std::string &deviceGUID, std::string *error)
{
    return InTransaction([&] {
        m_conn.Execute(kDeleteDeviceChannels, TableStore::CBindings{deviceGUID});
        m_conn.Execute(kDeleteCloudDevice, TableStore::CBindings{deviceGUID});
        m_conn.Execute(kDeleteDevice, TableStore::CBindings{deviceGUID});
    }, error);
}

// Deletions run first, so a new row never stands beside the deleted one it replaces, for instance
// when channel 2 of a device is dropped and added again under a new GUID. An update whose GUID is
// no longer there changes nothing and does not fail the transaction.
bool CDeviceStore::ApplyChannelChanges(const std::vector<ChannelRow> &inserted,
                                       const std::vector<ChannelRow> &updated,
                                       const std::vector<std::string> &deleted, std::string *error)
{
    return InTransaction([&] {
        for (const std::string &guid : deleted)
            m_conn.Execute(kDeleteChannel, TableStore::CBindings{guid});
        for (const ChannelRow &c : updated)
            m_conn.Execute(kUpdateChannel,
                           TableStore::CBindings{c.name, c.enabled ? 1 : 0, c.guid});
        for (const ChannelRow &c : inserted)
            Insert(m_conn, c);
    }, error);
}

} // namespace DevicePlugin
