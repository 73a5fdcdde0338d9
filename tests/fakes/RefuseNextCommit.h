#pragma once
// A commit that does not reach the file, as one that a full disk or an I/O
// error ends: while the object lives, the next commit on the handle becomes
// a rollback and later ones go through. It takes over the handle's commit
// hook (SQLite has one per handle) and leaves the handle without one.
#include <sqlite3.h>

namespace talvix {
namespace test {

class RefuseNextCommit
{
public:
    explicit RefuseNextCommit(sqlite3 *db) : m_db(db)
    {
        sqlite3_commit_hook(m_db, &OnCommit, this);
    }
    ~RefuseNextCommit() { sqlite3_commit_hook(m_db, nullptr, nullptr); }
    RefuseNextCommit(const RefuseNextCommit &) = delete;
    RefuseNextCommit &operator=(const RefuseNextCommit &) = delete;

    // Whether a commit came and was refused.
    bool Refused() const { return m_refused; }

private:
    static int OnCommit(void *self)
    {
        auto *me = static_cast<RefuseNextCommit *>(self);
        const bool refuse = !me->m_refused;
        me->m_refused = true;
        return refuse ? 1 : 0;
    }

    sqlite3 *m_db;
    bool m_refused = false;
};

} // namespace test
} // namespace talvix
