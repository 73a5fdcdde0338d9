#pragma once
// Delayed destruction of a removed group or camera: the task holds a
// reference and lets it go once it is the last holder, so the entity dies on
// the notify loop after every task posted before it, and never while a
// caller still holds it.
#include "Entity.h"
#include "zezoz/RefCounted.h"
#include "zezoz/Task.h"

namespace talvix {

class CDestroyEntityTask : public Zezoz::CDelayTask
{
public:
    explicit CDestroyEntityTask(const Zezoz::CScopedRefptr<CEntity> &entity) : m_entity(entity)
    {
        if (m_entity)
            m_entity->SetValid(false);
    }
    void Run() override
    {
        if (!m_entity || m_entity->HasOneRef())
            SetStillDelay(false);
    }

private:
    Zezoz::CScopedRefptr<CEntity> m_entity;
};

// Invalidates the entity at once and posts its destruction to the notify loop.
void PostDestroyEntity(const Zezoz::CScopedRefptr<CEntity> &entity);

} // namespace talvix
