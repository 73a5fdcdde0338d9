#pragma once
// A sound database file that this thread cannot reach while the object
// lives: held whole by another process (exclusive lock), or another user's
// file with the thread's rights to pass over permissions dropped.
#include <memory>
#include <string>

#include "WithoutFileRights.h"
#include "WriteLockHolder.h"

namespace talvix {
namespace test {

class UnreachableFile
{
public:
    UnreachableFile(const std::string &path, bool bLocked)
    {
        if (bLocked) {
            m_holder.reset(new WriteLockHolder(path, WriteLockHolder::Hold::Whole));
            m_set = m_holder->IsHeld();
        } else if (WithoutFileRights::MakeForeign(path)) {
            m_rights.reset(new WithoutFileRights);
            m_set = m_rights->Holds();
        }
    }
    bool IsSet() const { return m_set; }

private:
    std::unique_ptr<WriteLockHolder> m_holder;
    std::unique_ptr<WithoutFileRights> m_rights;
    bool m_set = false;
};

} // namespace test
} // namespace talvix
