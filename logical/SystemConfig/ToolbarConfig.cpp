/*
 * Keeps the toolbar choice in memory as a current and a saved record and stores it as one table
 * row per slot. A new choice goes into the current record first; TrySave then writes it, makes it
 * the saved record and posts a notification, or puts the saved record back when the write fails.
 * The mutex guards both records but is not held during a database write or while a notification is
 * posted.
 */
#include "ToolbarConfig.h"

#include "NotifyTask.h"
#include "SystemDB.h"
#include "zezoz/Log.h"

namespace talvix {

#define kSource "logical/SystemConfig/ToolbarConfig"

CToolbarConfig::CToolbarConfig() : m_factory(this) {}

// Pending notifications are revoked first; one under way is waited for.
CToolbarConfig::~CToolbarConfig()
{
    m_factory.RevokeAll();
}

const ToolbarItemArray *CToolbarConfig::GetToolbarParam()
{
    // The address stays the same for the life of this object, which is why later changes are
    // stored into m_current in place through Publish.
    return &m_current;
}

bool CToolbarConfig::AddObserver(IToolbarConfigObserver *observer)
{
    return m_observers.AddObserver(observer);
}
bool CToolbarConfig::RemoveObserver(IToolbarConfigObserver *observer)
{
    return m_observers.RemoveObserver(observer);
}
bool CToolbarConfig::RemoveObserverSync(IToolbarConfigObserver *observer)
{
    return m_observers.RemoveObserverSync(observer);
}

void CToolbarConfig::Publish(const ToolbarItemArray &record)
{
    // Relaxed stores keep each single value whole but give no order between them: a reader without
    // the mutex may see some slots new and others still old. CopyToolbarParam takes the mutex and
    // so gets one consistent record.
    for (int i = 0; i < ToolbarItemArray::kSlotCount; ++i) {
        __atomic_store_n(&m_current.tool[i], record.tool[i], __ATOMIC_RELAXED);
        __atomic_store_n(&m_current.shown[i], record.shown[i], __ATOMIC_RELAXED);
    }
}

void CToolbarConfig::SetToolbarParam(const ToolbarItemArray &param)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Publish(param);
}

ToolbarItemArray CToolbarConfig::CopyToolbarParam()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current;
}

void CToolbarConfig::Load()
{
    ToolbarItemArray record; // the default record
    bool used = false;
    TableStore::CSQRuda3Recordset rs;
    SystemDB()->Execute("SELECT * FROM Toolbar", rs);
    for (; !rs.IsEOF(); rs.Next()) {
        // The columns are read in the order WriteRows inserts them: slot, shown, tool. The
        // unsigned comparison below covers both ends of the range, since a slot of -1 turns into a
        // huge number and is skipped like 12.
        const int slot = rs.GetInt(0);
        // Rows outside the twelve slots are skipped; of two rows for one
        // slot the later wins.
        if (static_cast<unsigned>(slot) >= static_cast<unsigned>(ToolbarItemArray::kSlotCount))
            continue;
        record.shown[slot] = rs.GetInt(1) != 0;
        record.tool[slot] = rs.GetInt(2);
        used = true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Slots without a row keep their default as soon as one usable row was found. With none at
    // all, the current record goes back to the saved one, which on a first load is still the
    // default record.
    if (used) {
        Publish(record);
        m_saved = record;
    } else {
        Publish(m_saved);
    }
}

void CToolbarConfig::Unload() {}

// The old rows go only together with the new ones' inserts: a failure rolls
// all of them back.
bool CToolbarConfig::WriteRows(const ToolbarItemArray &record)
{
    CSystemDBConn *db = SystemDB();
    if (!BeginSystemWrite(ZEZOZ_LOCATION(kSource, "static bool talvix::CToolbarConfig::WriteRows(const "
                                                  "ToolbarItemArray &)")))
        return false;
    // The first statement that fails clears ok, which ends the loop and leads to the rollback.
    bool ok = db->Execute("DELETE FROM Toolbar");
    for (int slot = 0; ok && slot < ToolbarItemArray::kSlotCount; ++slot)
        ok = db->Execute("INSERT INTO Toolbar VALUES(?, ?, ?)",
                         {slot, record.shown[slot] ? 1 : 0, record.tool[slot]});
    if (ok)
        return CommitSystemWrite(ZEZOZ_LOCATION(kSource, "static bool talvix::CToolbarConfig::WriteRows(const "
                                                         "ToolbarItemArray &)"));
    db->Rollback();
    return false;
}

bool CToolbarConfig::ClearRows()
{
    CSystemDBConn *db = SystemDB();
    if (!BeginSystemWrite(ZEZOZ_LOCATION(kSource, "static bool talvix::CToolbarConfig::ClearRows(void)")))
        return false;
    if (db->Execute("DELETE FROM Toolbar"))
        return CommitSystemWrite(ZEZOZ_LOCATION(kSource, "static bool talvix::CToolbarConfig::ClearRows(void)"));
    db->Rollback();
    return false;
}

void CToolbarConfig::Save()
{
    TrySave();
}

bool CToolbarConfig::TrySave()
{
    // The record is copied under the lock and written without it, so a thread calling
    // SetToolbarParam does not wait for the database.
    ToolbarItemArray record;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current == m_saved)
            return true;
        record = m_current;
    }
    const bool written = WriteRows(record);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (written)
            m_saved = record; // a record set meanwhile stays current, unsaved
        else
            Publish(m_saved);
    }
    if (written)
        PostNotification(IToolbarConfigObserver::Param(0));
    return written;
}

void CToolbarConfig::RestoreDefault()
{
    TryRestoreDefault();
}

bool CToolbarConfig::TryRestoreDefault()
{
    const ToolbarItemArray defaults;
    // Restoring empties the table instead of writing twelve default rows; the next start finds no
    // row and keeps its default record.
    const bool written = ClearRows();
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (written) {
            // Compared with the saved record, not the current one: dropping a choice that was
            // never saved sends no notification.
            changed = m_saved != defaults;
            m_saved = defaults;
        }
        // Needed in both cases: after a successful clear this publishes the defaults, after a
        // failed one the record that is still stored.
        Publish(m_saved);
    }
    if (changed)
        PostNotification(IToolbarConfigObserver::Param(0));
    return written;
}

void CToolbarConfig::PostNotification(const IToolbarConfigObserver::Param &param)
{
    PostNotifyTask(m_factory, &CToolbarConfig::NotifyObservers, param);
}

void CToolbarConfig::NotifyObservers(const IToolbarConfigObserver::Param &param)
{
    m_observers.Notify(&IToolbarConfigObserver::UpdateToolbarConfig, param);
}

} // namespace talvix
