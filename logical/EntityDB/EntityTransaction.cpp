/*
 * Forwards each call to the single Entity connection, which holds the nesting depth itself;
 * nothing is kept here between calls.
 */
#include "EntityTransaction.h"

#include "EntityStatements.h"

namespace talvix {
namespace EntityTransaction {

bool Begin()
{
    return details::EntityConn().Begin();
}

bool Commit()
{
    return details::EntityConn().Commit();
}

bool Rollback()
{
    return details::EntityConn().Rollback();
}

int Depth()
{
    return details::EntityConn().GetTransactionDepth();
}

} // namespace EntityTransaction
} // namespace talvix
