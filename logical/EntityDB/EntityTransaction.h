#pragma once
// The transaction of the "Entity" connection. Every table goes through that
// one connection, so a transaction begun through any table covers them all;
// each table names these as its own Begin and Commit.
namespace talvix {
namespace EntityTransaction {

bool Begin();
bool Commit();
// Inside another pair it dooms the whole transaction.
bool Rollback();
// The calling thread's nesting depth (0: no transaction open).
int Depth();

} // namespace EntityTransaction
} // namespace talvix
