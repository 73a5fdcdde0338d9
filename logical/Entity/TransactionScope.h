#pragma once
// A transaction on the "Entity" connection that commits on every way out,
// also on errors and exceptions. Scopes nest: an inner one joins the outer.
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
        if (m_bActive)
            GroupingTable::Commit();
    }
    CEntityTransactionScope(const CEntityTransactionScope &) = delete;
    CEntityTransactionScope &operator=(const CEntityTransactionScope &) = delete;

private:
    const bool m_bActive;
};

} // namespace talvix
