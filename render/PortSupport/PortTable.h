#pragma once
// The process-wide table of render ports of one renderer library.
//
// A port handle is an opaque nonzero 32-bit token: the slot index plus one in
// the low 9 bits and the slot's generation above them. Every allocation of a
// slot takes a new generation, so the handle of a destroyed port never names
// the port that later takes its slot.
//
// Locks: one table lock guards the entries; one slot lock per index
// serialises the calls on a port. Order: slot lock, then table lock. Slot
// locks are recursive, so a draw callback may call back into its own port.
#include "PortSupport/CriticalSection.h"

#include <cstdint>
#include <new>

template <class TPort>
class CPortTable
{
public:
    static constexpr int kSlotCount = 500;
    enum : uint8_t {
        PORT_SLOT_FREE = 1,
        PORT_SLOT_USED = 2,
        PORT_SLOT_RELEASED = 4,
    };

    CPortTable()
    {
        for (Entry &e : m_entries)
            e = Entry{nullptr, PORT_SLOT_FREE, 0};
    }
    // Ports still open when the library unloads are not deleted: their
    // renderers may hold resources of a process that is going away.
    virtual ~CPortTable() {}

    CPortTable(const CPortTable &) = delete;
    CPortTable &operator=(const CPortTable &) = delete;

    // Takes the lowest empty slot (a released one is reused) and constructs
    // the port there with its index. False for a null out index, a full
    // table or a failed allocation.
    bool Alloc(int *index, uint32_t *handle = nullptr)
    {
        if (!index)
            return false;
        CAutoLock lock(&m_tableLock);
        for (int i = 0; i < kSlotCount; ++i) {
            Entry &e = m_entries[i];
            if (e.object)
                continue;
            TPort *port = new (std::nothrow) TPort(i);
            if (!port)
                return false;
            e.generation = e.generation % kGenerationLimit + 1;
            e.object = port;
            e.state = PORT_SLOT_USED;
            *index = i;
            if (handle)
                *handle = MakeHandle(i, e.generation);
            return true;
        }
        return false;
    }

    // The last steps of creating a port: under the new slot's lock the port
    // is looked up again; the handle, or 0 with the slot freed.
    uint32_t Confirm(int index, uint32_t handle)
    {
        CAutoLock lock(SlotLock(index));
        if (!Get(index, handle)) {
            Free(index);
            return 0;
        }
        return handle;
    }

    // Unlinks the port under the table lock and deletes it after releasing
    // it, so the port's destructor never runs under the table lock. The
    // caller holds the slot lock. An empty slot keeps its state.
    void Free(int index)
    {
        if (index < 0 || index >= kSlotCount)
            return;
        TPort *port = nullptr;
        {
            CAutoLock lock(&m_tableLock);
            Entry &e = m_entries[index];
            if (!e.object)
                return;
            port = e.object;
            e.object = nullptr;
            e.state = PORT_SLOT_RELEASED;
        }
        delete port;
    }

    // The port of the slot when the handle still names it; null otherwise.
    TPort *Get(int index, uint32_t handle)
    {
        if (index < 0 || index >= kSlotCount)
            return nullptr;
        CAutoLock lock(&m_tableLock);
        const Entry &e = m_entries[index];
        if (e.state == PORT_SLOT_RELEASED || !e.object)
            return nullptr;
        return MakeHandle(index, e.generation) == handle ? e.object : nullptr;
    }

    // The slot index of a live handle, or -1.
    int Find(uint32_t handle)
    {
        if (handle == 0)
            return -1;
        const int index = IndexOfHandle(handle);
        if (index < 0)
            return -1;
        CAutoLock lock(&m_tableLock);
        const Entry &e = m_entries[index];
        if (!e.object || MakeHandle(index, e.generation) != handle)
            return -1;
        return index;
    }

    // Runs operation(port, index) for a live handle under its slot lock;
    // 0 for a handle that names no port.
    template <class F>
    int32_t WithSlot(uint32_t handle, F &&operation)
    {
        const int index = Find(handle);
        if (index < 0)
            return 0;
        CAutoLock lock(SlotLock(index));
        TPort *port = Get(index, handle);
        return port ? operation(*port, index) : 0;
    }

    // The same when the slot lock can be taken at once: the calling thread
    // holds it already (it is inside a call on the port) or no thread does.
    // 0 while another thread is in a call on the port.
    template <class F>
    int32_t TryWithSlot(uint32_t handle, F &&operation)
    {
        const int index = Find(handle);
        if (index < 0)
            return 0;
        CCriticalSection *slot = SlotLock(index);
        if (!slot->TryLock())
            return 0;
        int32_t result = 0;
        if (TPort *port = Get(index, handle))
            result = operation(*port, index);
        slot->Unlock();
        return result;
    }

    CCriticalSection *SlotLock(int index)
    {
        return index >= 0 && index < kSlotCount ? &m_slotLocks[index] : nullptr;
    }

    uint8_t State(int index)
    {
        if (index < 0 || index >= kSlotCount)
            return 0;
        CAutoLock lock(&m_tableLock);
        return m_entries[index].state;
    }

    static int IndexOfHandle(uint32_t handle)
    {
        const int index = static_cast<int>(handle & kIndexMask) - 1;
        return index >= 0 && index < kSlotCount ? index : -1;
    }

private:
    static constexpr uint32_t kIndexBits = 9;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
    static constexpr uint32_t kGenerationLimit = (1u << (32 - kIndexBits)) - 1;
    static_assert(kSlotCount < (1 << kIndexBits), "slot index plus one fits the index bits");

    static uint32_t MakeHandle(int index, uint32_t generation)
    {
        return (generation << kIndexBits) | static_cast<uint32_t>(index + 1);
    }

    struct Entry {
        TPort *object;
        uint8_t state;
        uint32_t generation;
    };

    CCriticalSection m_tableLock;
    CCriticalSection m_slotLocks[kSlotCount];
    Entry m_entries[kSlotCount];
};
