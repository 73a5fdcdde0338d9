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

} // namespace EntityTransaction
} // namespace talvix
