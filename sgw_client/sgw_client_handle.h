#pragma once
// The handle registry: the integers the host holds, mapped to the objects
// behind them, and the per-thread last error.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "vyr/vyr.h"

class CSgwClient;
class CPreview;
class CDevicePreview;
class CDeviceRecord;
class CDeviceTalk;

// One process-wide instance per class, made on first use and deleted on
// request; a later Instance makes a new one.
template <typename T>
class singleton
{
public:
    static T *Instance()
    {
        T *p = s_instance.load(std::memory_order_acquire);
        if (p)
            return p;
        std::lock_guard<std::mutex> lock(s_lock);
        p = s_instance.load(std::memory_order_relaxed);
        if (!p) {
            p = new T;
            s_instance.store(p, std::memory_order_release);
        }
        return p;
    }
    // Deletes the instance (if any) and clears the pointer.
    static void DestroyInstance()
    {
        T *p;
        {
            std::lock_guard<std::mutex> lock(s_lock);
            p = s_instance.exchange(nullptr, std::memory_order_acq_rel);
        }
        delete p;
    }
    static bool Exists() { return s_instance.load(std::memory_order_acquire) != nullptr; }

    virtual ~singleton() = default;

protected:
    singleton() = default;

private:
    static std::atomic<T *> s_instance;
    static std::mutex s_lock;
};

template <typename T>
std::atomic<T *> singleton<T>::s_instance{nullptr};
template <typename T>
std::mutex singleton<T>::s_lock;

class CSgwClientHandle : public singleton<CSgwClientHandle>
{
public:
    ~CSgwClientHandle() override;

    // Each returns the new handle, or -1 for an empty pointer.
    int AddClient(std::shared_ptr<CSgwClient> client);
    int AddPreview(std::shared_ptr<CPreview> preview);
    int AddDevicePreview(std::shared_ptr<CDevicePreview> preview);
    int AddRecord(std::shared_ptr<CDeviceRecord> record);
    int AddTalk(std::shared_ptr<CDeviceTalk> talk);
    // The talk limit: a place is reserved before a talk starts (false when
    // limit talks are open or reserved), then taken by AddReservedTalk or
    // given back with ReleaseTalkPlace (also when AddReservedTalk fails).
    bool ReserveTalkPlace(size_t limit);
    void ReleaseTalkPlace();
    int AddReservedTalk(std::shared_ptr<CDeviceTalk> talk);

    // A new reference, or an empty pointer when the handle is not in the map.
    std::shared_ptr<CSgwClient> FindClient(int handle);
    std::shared_ptr<CPreview> FindPreview(int handle);
    std::shared_ptr<CDevicePreview> FindDevicePreview(int handle);
    std::shared_ptr<CDeviceRecord> FindRecord(int handle);
    std::shared_ptr<CDeviceTalk> FindTalk(int handle);

    // Absent handles are ignored. RemoveClient also frees the session's
    // downloaded resources. Objects are released after the registry's lock.
    void RemoveClient(int handle);
    void RemovePreview(int handle);
    void RemoveDevicePreview(int handle);
    void RemoveRecord(int handle);
    void RemoveTalk(int handle);
    // Takes the talk out of the map: only one caller gets it.
    std::shared_ptr<CDeviceTalk> TakeTalk(int handle);

    // Erases every entry: clients, gateway streams, device streams, talks,
    // record searches, in this order.
    void Clear();

    size_t TalkCount();

private:
    friend class singleton<CSgwClientHandle>;
    CSgwClientHandle() = default;

    // Draws handles until one is free in the map (and, for streams, in the
    // other stream map too); stores the pointer under it.
    template <typename Map, typename Ptr, typename Taken>
    int AddTo(Map &map, Ptr p, Taken taken);

    VYR_Mutex m_mutex;
    std::map<int, std::shared_ptr<CSgwClient>> m_clients;
    std::map<int, std::shared_ptr<CPreview>> m_previews;
    std::map<int, std::shared_ptr<CDevicePreview>> m_devicePreviews;
    std::map<int, std::shared_ptr<CDeviceRecord>> m_records;
    std::map<int, std::shared_ptr<CDeviceTalk>> m_talks;
    size_t m_reservedTalks = 0;
};

// The calling thread's last error. Codes are kept per thread; ClearAll
// invalidates every thread's code at once (the final SGW_Fini).
class LastErrorStore
{
public:
    static void SetLastErrorCode(int code);
    // The code, reset to 0 (read once); 0 for a thread that set none.
    static int GetLastErrorCode();
    static void ClearAll();
};
