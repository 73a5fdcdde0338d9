#pragma once
// A transaction on the "Entity" connection that commits on every way out,
// also on errors and exceptions. Scopes nest: an inner one joins the outer.
// A caller that reports success calls Commit and reports what it answers:
// the destructor's commit has nobody to tell.
#include "EntityDB.h"
#include "EntityTransaction.h"
#include "HubTransaction.h"

namespace talvix {

class CEntityTransactionScope
{
public:
    explicit CEntityTransactionScope(bool active = true)
        : m_bActive(active), m_bOutermost(active && EntityTransaction::Depth() == 0)
    {
        // A begin that a lock refused was told by the connection; nothing of
        // this scope is open then, and its commit answers false.
        if (m_bActive && !GroupingTable::Begin()) {
            m_bBegun = false;
            m_bEnded = true;
            m_bCommitted = false;
        }
    }
    ~CEntityTransactionScope()
    {
        if (m_bActive && !m_bEnded)
            GroupingTable::Commit();
    }
    CEntityTransactionScope(const CEntityTransactionScope &) = delete;
    // False when the transaction could not begin: a write then would go to
    // the file alone, outside what Commit answers for.
    bool Begun() const { return m_bBegun; }
    CEntityTransactionScope &operator=(const CEntityTransactionScope &) = delete;

    // Ends the transaction; false when what it holds did not reach the file
    // (it is rolled back then). An inactive scope answers true.
    // A scope that joined only a device's burst of camera changes (left open
    // between the device's events) carries the burst to the file with it:
    // the burst's own commit would come later, with nobody to tell.
    bool Commit()
    {
        if (!m_bActive || m_bEnded)
            return m_bCommitted;
        m_bEnded = true;
        m_bCommitted = GroupingTable::Commit();
        if (m_bCommitted && EntityTransaction::Depth() == 1)
            m_bCommitted = HubTransaction()->Commit();
        return m_bCommitted;
    }

    // Ends the transaction without what it holds when it is the outermost
    // one. Inside another it only ends: a failed statement took nothing with
    // it, and the outer transaction (a device's burst, say) must not be
    // doomed for it.
    void Rollback()
    {
        if (!m_bActive || m_bEnded)
            return;
        m_bEnded = true;
        m_bCommitted = false;
        if (m_bOutermost)
            EntityTransaction::Rollback();
        else
            GroupingTable::Commit();
    }

private:
    const bool m_bActive;
    const bool m_bOutermost;
    bool m_bBegun = true;
    bool m_bEnded = false;
    bool m_bCommitted = true;
};

// Runs one reported write in a transaction of its own (or joined to the
// caller's): true only when the write was done and its transaction reached
// the file, so that memory follows only what the file holds.
template <class Write>
bool CommitWrite(Write write)
{
    CEntityTransactionScope transaction;
    if (!transaction.Begun())
        return false;
    if (write())
        return transaction.Commit();
    transaction.Rollback();
    return false;
}

} // namespace talvix
