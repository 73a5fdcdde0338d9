#pragma once
// The toolbar choice: the current record and the copy last loaded or
// written. SetToolbarParam changes the current record only; Save writes the
// table Toolbar and tells the observers. Load, Save and RestoreDefault run on
// the GUI thread; the current record is read by plug-ins on threads of their
// own through the pointer GetToolbarParam hands out; code of this tree reads
// it through CopyToolbarParam.
#include <mutex>

#include "ObserverList.h"
#include "SettingsInterface.h"
#include "zezoz/RunnableMethod.h"

namespace talvix {

class CToolbarConfig : public IToolbarConfig
{
public:
    CToolbarConfig();
    ~CToolbarConfig() override;
    CToolbarConfig(const CToolbarConfig &) = delete;
    CToolbarConfig &operator=(const CToolbarConfig &) = delete;

    // IToolbarConfig
    const ToolbarItemArray *GetToolbarParam() override;
    bool AddObserver(IToolbarConfigObserver *observer) override;
    bool RemoveObserver(IToolbarConfigObserver *observer) override;
    bool RemoveObserverSync(IToolbarConfigObserver *observer) override;

    // Nothing is written or sent until Save.
    void SetToolbarParam(const ToolbarItemArray &param);
    // One consistent copy of the current record.
    ToolbarItemArray CopyToolbarParam();

    void Load();
    void Unload();
    // Writes all twelve rows when the record differs from the saved copy
    // and, once written, sends one notification. A failed write keeps the
    // old rows, and the current record goes back to them.
    void Save();
    // Save with its answer: true when the current record is on disk (also
    // when nothing needed writing), false when the write failed.
    bool TrySave();
    // Back to the default record, which an empty table stands for. A failed
    // write keeps the old rows and the record as stored.
    void RestoreDefault();
    bool TryRestoreDefault();

    void PostNotification(const IToolbarConfigObserver::Param &param);

private:
    static bool WriteRows(const ToolbarItemArray &record);
    static bool ClearRows();
    // Stores into the current record field by field, each store whole, for
    // the readers that hold its address. Called with m_mutex held.
    void Publish(const ToolbarItemArray &record);
    void NotifyObservers(const IToolbarConfigObserver::Param &param);

    std::mutex m_mutex; // guards both records; the current one is also
                        // read without it through GetToolbarParam
    ToolbarItemArray m_current;
    ToolbarItemArray m_saved;
    Zezoz::CScopedRunnableMethodFactory<CToolbarConfig> m_factory;
    CObserverList<IToolbarConfigObserver> m_observers;
};

} // namespace talvix
