/*
 * Holds three getter pointers that one side connects and the other side calls through. The release
 * stores pair with the acquire load in Ask, so a thread that sees a getter also sees what was
 * written before it was connected.
 */
#include "ManagerSeam.h"

#include <atomic>

namespace talvix {
namespace ManagerSeam {

namespace {
std::atomic<LocalFileGetter> g_localFile{nullptr};
std::atomic<SystemConfigGetter> g_systemConfig{nullptr};
std::atomic<ToolbarConfigGetter> g_toolbarConfig{nullptr};

template <class R>
R *Ask(const std::atomic<R *(*)()> &getter)
{
    // The pointer is loaded once, so the null test and the call use the same value even if another
    // thread disconnects in between.
    R *(*get)() = getter.load(std::memory_order_acquire);
    return get ? get() : nullptr;
}
} // namespace

void ConnectLocalDataManager(LocalFileGetter getLocalFile)
{
    g_localFile.store(getLocalFile, std::memory_order_release);
}

void ConnectSystemManager(SystemConfigGetter getSystemConfig, ToolbarConfigGetter getToolbarConfig)
{
    // The two stores are separate: a reader in between can meet the new system getter and the
    // former toolbar getter.
    g_systemConfig.store(getSystemConfig, std::memory_order_release);
    g_toolbarConfig.store(getToolbarConfig, std::memory_order_release);
}

ILocalFile *GetLocalFile() { return Ask(g_localFile); }
ISystemConfig *GetSystemConfig() { return Ask(g_systemConfig); }
IToolbarConfig *GetToolbarConfig() { return Ask(g_toolbarConfig); }

} // namespace ManagerSeam
} // namespace talvix
