#include "zezoz/Singleton.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Zezoz {
namespace details {

namespace {
// Never destroyed: the exit handler runs after static destructors may have.
std::mutex &RegistryMutex()
{
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}
std::vector<void (*)()> &Registry()
{
    static std::vector<void (*)()> *registry = new std::vector<void (*)()>;
    return *registry;
}

void DestroyAll()
{
    for (;;) {
        void (*destroy)() = nullptr;
        {
            std::lock_guard<std::mutex> lock(RegistryMutex());
            if (Registry().empty())
                return;
            destroy = Registry().back();
            Registry().pop_back();
        }
        destroy(); // may create and register another singleton: it goes next
    }
}
} // namespace

void RegisterSingletonDestroyer(void (*destroy)())
{
    static const bool installed = (std::atexit(&DestroyAll), true);
    (void)installed;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().push_back(destroy);
}

void UnregisterSingletonDestroyer(void (*destroy)())
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    std::vector<void (*)()> &r = Registry();
    r.erase(std::remove(r.begin(), r.end(), destroy), r.end());
}

} // namespace details
} // namespace Zezoz
