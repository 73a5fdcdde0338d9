#pragma once
// Base of the logic layer's entities (cameras, groups, views).
#include <atomic>

#include "CommonTypes.h"
#include "zezoz/Noncopyable.h"
#include "zezoz/RefCounted.h"

namespace talvix {

// Reference-counted: construction leaves the count at zero; each holder takes
// a reference, and the holder whose Release reaches zero deletes the entity.
// The valid flag is cleared once by whoever removes the entity from the
// model; a removed entity stays in memory while references exist and its
// operations refuse work.
class CEntity : public Zezoz::CRefCountedThreadSafe<CEntity>
{
public:
    explicit CEntity(ID id) : m_id(id) {}
    virtual ~CEntity()
    {
        if (DestroyHook hook = s_destroyHook.load(std::memory_order_acquire))
            hook(m_id);
    }

    // Test aid: called with the id of every entity as it is destroyed.
    typedef void (*DestroyHook)(ID id);
    static void SetDestroyHookForTest(DestroyHook hook) { s_destroyHook.store(hook); }

    ID GetID() const { return m_id; }
    bool IsValid() const { return m_bValid.load(std::memory_order_acquire); }
    void SetValid(bool valid) { m_bValid.store(valid, std::memory_order_release); }

private:
    static inline std::atomic<DestroyHook> s_destroyHook{nullptr};
    std::atomic<bool> m_bValid{true};
    const ID m_id;
};

} // namespace talvix
