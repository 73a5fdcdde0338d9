/*
 * Turns objects into integer handles for the host and back, and keeps the last error of each
 * thread. The maps and the count of reserved talks share m_mutex. A lookup hands out a further
 * shared reference, so an object outlives the removal of its handle for as long as a caller still
 * works with it. Removal moves the pointer out under the lock and lets it go after unlocking.
 * Errors need no lock: a thread writes its own slot and stamps it with a global generation, which
 * ClearAll advances.
 */
#include "sgw_client_handle.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "sgw_client_implement.h"
#include "sgw_client_preview.h"
#include "tgw_client_device_record.h"
#include "tgw_client_device_talk.h"

CSgwClientHandle::~CSgwClientHandle()
{
    Clear();
}

template <typename Map, typename Ptr, typename Taken>
int CSgwClientHandle::AddTo(Map &map, Ptr p, Taken taken)
{
    if (!p)
        return -1;
    VYR_Guard guard(m_mutex);
    int handle;
    // Negative draws are rejected, which keeps -1 free to mean failure. The taken callback runs
    // with m_mutex held, so it can look into another map without locking; drawing and storing
    // under one lock stops two threads from getting the same number.
    do {
        handle = VYR_Rand();
    } while (handle < 0 || map.count(handle) || taken(handle));
    map.emplace(handle, std::move(p));
    return handle;
}

int CSgwClientHandle::AddClient(std::shared_ptr<CSgwClient> client)
{
    return AddTo(m_clients, std::move(client), [](int) { return false; });
}

int CSgwClientHandle::AddPreview(std::shared_ptr<CPreview> preview)
{
    // Both stream maps share one range of numbers: a handle names a stream in one map or the
    // other, not in both.
    return AddTo(m_previews, std::move(preview), [this](int h) { return m_devicePreviews.count(h) != 0; });
}

int CSgwClientHandle::AddDevicePreview(std::shared_ptr<CDevicePreview> preview)
{
    return AddTo(m_devicePreviews, std::move(preview), [this](int h) { return m_previews.count(h) != 0; });
}

int CSgwClientHandle::AddRecord(std::shared_ptr<CDeviceRecord> record)
{
    return AddTo(m_records, std::move(record), [](int) { return false; });
}

int CSgwClientHandle::AddTalk(std::shared_ptr<CDeviceTalk> talk)
{
    return AddTo(m_talks, std::move(talk), [](int) { return false; });
}

bool CSgwClientHandle::ReserveTalkPlace(size_t limit)
{
    VYR_Guard guard(m_mutex);
    // Places still being started count like open talks. With a limit of 4, three open talks and
    // one reservation make 4 and the next request is refused.
    if (m_talks.size() + m_reservedTalks >= limit)
        return false;
    ++m_reservedTalks;
    return true;
}

void CSgwClientHandle::ReleaseTalkPlace()
{
    VYR_Guard guard(m_mutex);
    if (m_reservedTalks > 0)
        --m_reservedTalks;
}

int CSgwClientHandle::AddReservedTalk(std::shared_ptr<CDeviceTalk> talk)
{
    // Under one lock: the place never counts twice or not at all.
    VYR_Guard guard(m_mutex);
    // AddTalk and ReleaseTalkPlace lock m_mutex again on this thread, so this relies on VYR_Mutex
    // being recursive. When AddTalk fails, the place stays reserved and the caller gives it back.
    const int handle = AddTalk(std::move(talk));
    if (handle != -1)
        ReleaseTalkPlace();
    return handle;
}

namespace {

template <typename Map>
typename Map::mapped_type FindIn(VYR_Mutex &mutex, Map &map, int handle)
{
    VYR_Guard guard(mutex);
    auto it = map.find(handle);
    return it == map.end() ? typename Map::mapped_type() : it->second;
}

// Takes the entry out under the lock; the caller drops it after unlocking.
template <typename Map>
typename Map::mapped_type TakeFrom(VYR_Mutex &mutex, Map &map, int handle)
{
    VYR_Guard guard(mutex);
    auto it = map.find(handle);
    if (it == map.end())
        return typename Map::mapped_type();
    auto p = std::move(it->second);
    map.erase(it);
    return p;
}

} // namespace

std::shared_ptr<CSgwClient> CSgwClientHandle::FindClient(int handle)
{
    return FindIn(m_mutex, m_clients, handle);
}

std::shared_ptr<CPreview> CSgwClientHandle::FindPreview(int handle)
{
    return FindIn(m_mutex, m_previews, handle);
}

std::shared_ptr<CDevicePreview> CSgwClientHandle::FindDevicePreview(int handle)
{
    return FindIn(m_mutex, m_devicePreviews, handle);
}

std::shared_ptr<CDeviceRecord> CSgwClientHandle::FindRecord(int handle)
{
    return FindIn(m_mutex, m_records, handle);
}

std::shared_ptr<CDeviceTalk> CSgwClientHandle::FindTalk(int handle)
{
    return FindIn(m_mutex, m_talks, handle);
}

void CSgwClientHandle::RemoveClient(int handle)
{
    std::shared_ptr<CSgwClient> client = TakeFrom(m_mutex, m_clients, handle);
    // Another thread may still hold the session, so its maps are emptied now instead of when the
    // last reference goes.
    if (client)
        client->ClearResources();
}

void CSgwClientHandle::RemovePreview(int handle)
{
    // The returned pointer is a temporary that dies at the end of this statement, after TakeFrom
    // has unlocked. A destructor started here therefore runs without the registry's lock.
    TakeFrom(m_mutex, m_previews, handle);
}

void CSgwClientHandle::RemoveDevicePreview(int handle)
{
    TakeFrom(m_mutex, m_devicePreviews, handle);
}

void CSgwClientHandle::RemoveRecord(int handle)
{
    TakeFrom(m_mutex, m_records, handle);
}

void CSgwClientHandle::RemoveTalk(int handle)
{
    TakeFrom(m_mutex, m_talks, handle);
}

std::shared_ptr<CDeviceTalk> CSgwClientHandle::TakeTalk(int handle)
{
    return TakeFrom(m_mutex, m_talks, handle);
}

void CSgwClientHandle::Clear()
{
    std::map<int, std::shared_ptr<CSgwClient>> clients;
    std::map<int, std::shared_ptr<CPreview>> previews;
    std::map<int, std::shared_ptr<CDevicePreview>> devicePreviews;
    std::map<int, std::shared_ptr<CDeviceRecord>> records;
    std::map<int, std::shared_ptr<CDeviceTalk>> talks;
    {
        // Swapping with empty maps leaves the registry empty before any destructor runs, and holds
        // the lock for a few pointer exchanges. m_reservedTalks is left alone, since a reservation
        // is given back by whoever made it.
        VYR_Guard guard(m_mutex);
        clients.swap(m_clients);
        previews.swap(m_previews);
        devicePreviews.swap(m_devicePreviews);
        records.swap(m_records);
        talks.swap(m_talks);
    }
    // Released outside the lock, in the registry's order.
    clients.clear();
    previews.clear();
    devicePreviews.clear();
    talks.clear();
    records.clear();
}

size_t CSgwClientHandle::TalkCount()
{
    VYR_Guard guard(m_mutex);
    // Counts open talks; places that are merely reserved are not included.
    return m_talks.size();
}

// ---------------------------------------------------------------- last error

namespace {

// Starts at 1 so that a thread's zero-initialised slot never matches.
std::atomic<uint64_t> g_errorGeneration{1};

struct ThreadError
{
    uint64_t generation = 0;
    int code = 0;
};
thread_local ThreadError t_error;

} // namespace

void LastErrorStore::SetLastErrorCode(int code)
{
    t_error.generation = g_errorGeneration.load(std::memory_order_acquire);
    t_error.code = code;
}

int LastErrorStore::GetLastErrorCode()
{
    int code = 0;
    // A code counts only while its stamp equals the current generation. A 1004 stored at
    // generation 1 reads as 0 once ClearAll has moved on to 2.
    if (t_error.generation == g_errorGeneration.load(std::memory_order_acquire))
        code = t_error.code;
    t_error.code = 0;
    return code;
}

void LastErrorStore::ClearAll()
{
    // One thread cannot reach the thread_local slots of the others, so their stamps are made out
    // of date instead.
    g_errorGeneration.fetch_add(1, std::memory_order_acq_rel);
}
