#pragma once
// The transaction of the "Entity" connection. Every table goes through that
// one connection, so a transaction begun through any table covers them all;
// each table names these as its own Begin and Commit.
namespace talvix {
namespace EntityTransaction {

bool Begin();
bool Commit();

} // namespace EntityTransaction
} // namespace talvix
