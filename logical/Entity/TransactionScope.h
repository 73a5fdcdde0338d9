#pragma once
// A transaction on the "Entity" connection that commits on every way out,
// also on errors and exceptions. Scopes nest: an inner one joins the outer.
// A caller that reports success calls Commit and reports what it answers:
// the destructor's commit has nobody to tell.
#include "EntityDB.h"

namespace talvix {

class CEntityTransactionScope
{
public:
    explicit CEntityTransactionScope(bool active = true) : m_bActive(active)
    {
        if (m_bActive)
            GroupingTable::Begin();
    }
    ~CEntityTransactionScope()
    {
        if (m_bActive && !m_bEnded)
            GroupingTable::Commit();
    }
    CEntityTransactionScope(const CEntityTransactionScope &) = delete;
    CEntityTransactionScope &operator=(const CEntityTransactionScope &) = delete;

    // Ends the transaction; false when what it holds did not reach the file
    // (it is rolled back then). An inactive scope answers true.
    bool Commit()
    {
        if (!m_bActive || m_bEnded)
            return m_bCommitted;
        m_bEnded = true;
        m_bCommitted = GroupingTable::Commit();
        return m_bCommitted;
    }

private:
    const bool m_bActive;
    bool m_bEnded = false;
    bool m_bCommitted = true;
};

} // namespace talvix
