// The Windows stand-in: locks, debug output, memory counters, desktop,
// version, module loading, windows and monitors.
#include "gdi/Gdi.h"
#include "winshim/Debug.h"
#include "winshim/Desktop.h"
#include "winshim/Module.h"
#include "winshim/Process.h"
#include "winshim/Sync.h"
#include "winshim/SysInfo.h"
#include "winshim/Window.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace winshim;

namespace {

// Entering twice must take two leaves to undo. The probes run on other threads, because the
// owner's own attempt succeeds while it holds the section.
TEST(WinShimSync, CriticalSectionIsRecursiveAndExclusive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_EQ(TryEnterCriticalSection(&cs), 1); // the owner again
    BOOL other = 1;
    // The join comes before other is read, so the plain variable shared by reference is never used
    // by two threads at once.
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_EQ(other, 0);
    LeaveCriticalSection(&cs);
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_EQ(other, 0); // still held once
    LeaveCriticalSection(&cs);
    // Ownership belongs to a thread, so the probe that gets the section must leave it itself,
    // before the thread ends and the section is deleted.
    std::thread([&] {
        other = TryEnterCriticalSection(&cs);
        if (other)
            LeaveCriticalSection(&cs);
    }).join();
    EXPECT_EQ(other, 1);
    DeleteCriticalSection(&cs);

    DWORD a = GetCurrentThreadId(), b = 0;
    std::thread([&] { b = GetCurrentThreadId(); }).join();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, GetCurrentThreadId());
}

TEST(WinShimDebug, SinkCapturesAndEmptySinkDiscards)
{
    std::vector<std::string> seen;
    // The sink holds a reference to the local vector, so it has to be taken out again before the
    // test returns.
    winshim::testing::SetDebugOutputSink([&](const std::string &t) { seen.push_back(t); });
    OutputDebugStringA("one");
    OutputDebugStringA(nullptr);
    // Installing a sink hands back the one it replaces. With none installed, "lost" reaches no
    // one, and the null string above added no entry either, which leaves exactly one element in
    // seen.
    auto previous = winshim::testing::SetDebugOutputSink(nullptr);
    EXPECT_TRUE(static_cast<bool>(previous));
    OutputDebugStringA("lost");
    EXPECT_EQ(seen, std::vector<std::string>{"one"});
}

// Takes one reading for the tests that compare before and after. It checks with EXPECT because the
// ASSERT macros return without a value and so only work in void functions.
PROCESS_MEMORY_COUNTERS Counters()
{
    PROCESS_MEMORY_COUNTERS c;
    std::memset(&c, 0, sizeof c);
    EXPECT_EQ(GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c), 1);
    return c;
}

// Compares readings around two mappings: one only reserved, one written to. The margins allow for
// other memory the process gains or loses meanwhile.
TEST(WinShimProcess, CountersFollowTouchedMemoryNotReservedAddressSpace)
{
    const PROCESS_MEMORY_COUNTERS before = Counters();
    EXPECT_GT(before.WorkingSetSize, 0u);
    EXPECT_GT(before.PagefileUsage, 0u);
    // 1 << 34 is 16 GiB, a loose ceiling that only catches a figure of a wholly different scale.
    EXPECT_LE(before.PagefileUsage, before.WorkingSetSize + (1ull << 34));
    EXPECT_GE(before.PeakWorkingSetSize, before.WorkingSetSize);

    // A large reservation that is never touched costs nothing.
    const size_t reserved = size_t(1) << 31;
    // PROT_NONE pages can never be backed by use. If the 2 GiB counted, usage would grow by 2048
    // MiB, far over the 64 MiB allowed below.
    void *big = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(big, MAP_FAILED);
    const PROCESS_MEMORY_COUNTERS reservedOnly = Counters();
    EXPECT_LT(reservedOnly.PagefileUsage, before.PagefileUsage + (size_t(64) << 20));
    munmap(big, reserved);

    // Touched anonymous memory counts in both.
    const size_t touched = size_t(96) << 20;
    void *mem = mmap(nullptr, touched, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    // Writing is what makes the kernel back the pages; the mapping alone would not raise the
    // counters. Of the 96 MiB written, 80 must show up, which leaves 16 MiB of slack.
    std::memset(mem, 1, touched);
    const PROCESS_MEMORY_COUNTERS after = Counters();
    EXPECT_GE(after.PagefileUsage, before.PagefileUsage + (size_t(80) << 20));
    EXPECT_GE(after.WorkingSetSize, before.WorkingSetSize + (size_t(80) << 20));
    munmap(mem, touched);
}

// A null record, a short size and a foreign process handle are each refused with 0. The injected
// values and the failure switch outlast a call, so both are cleared at the end for the tests that
// follow.
TEST(WinShimProcess, RefusalsAndInjectedValues)
{
    PROCESS_MEMORY_COUNTERS c;
    EXPECT_EQ(GetProcessMemoryInfo(GetCurrentProcess(), nullptr, sizeof c), 0);
    EXPECT_EQ(GetProcessMemoryInfo(GetCurrentProcess(), &c, 40), 0); // the 32-bit record is too small
    EXPECT_EQ(GetProcessMemoryInfo(reinterpret_cast<HANDLE>(1234), &c, sizeof c), 0);
    winshim::testing::SetProcessMemory(winshim::testing::MemoryCounters{111, 222});
    ASSERT_EQ(GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c), 1);
    EXPECT_EQ(c.WorkingSetSize, 111u);
    EXPECT_EQ(c.PagefileUsage, 222u);
    // The failure switch wins over the injected counters, which are still set at this point.
    winshim::testing::SetProcessMemoryFailure(true);
    EXPECT_EQ(GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c), 0);
    winshim::testing::SetProcessMemoryFailure(false);
    winshim::testing::SetProcessMemory(std::nullopt);
}

// A switch depends on two things: the state of the desktop and the access asked for when the
// handle was opened. The test varies one at a time.
TEST(WinShimDesktop, SwitchFailsOnlyOnASecureDesktop)
{
    EXPECT_EQ(OpenDesktopA("Winlogon", 0, 0, DESKTOP_SWITCHDESKTOP), nullptr);
    HDESK d = OpenDesktopA("Default", 0, 0, DESKTOP_SWITCHDESKTOP);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SwitchDesktop(d), 1);
    winshim::testing::SetSecureDesktopActive(true);
    EXPECT_EQ(SwitchDesktop(d), 0);
    winshim::testing::SetSecureDesktopActive(false);
    EXPECT_EQ(CloseDesktop(d), 1);
    // The secure desktop is off again, and only the access argument differs from the handle above,
    // so the refusal comes from the missing DESKTOP_SWITCHDESKTOP right.
    HDESK noAccess = OpenDesktopA("Default", 0, 0, 0);
    EXPECT_EQ(SwitchDesktop(noAccess), 0);
    CloseDesktop(noAccess);
    winshim::testing::SetOpenDesktopFails(true);
    EXPECT_EQ(OpenDesktopA("Default", 0, 0, DESKTOP_SWITCHDESKTOP), nullptr);
    winshim::testing::SetOpenDesktopFails(false);
}

// dwOSVersionInfoSize is an input: the caller states the size of its record, and the query fills
// no more than that.
TEST(WinShimSysInfo, ConfigurableVersionAndRecordSizes)
{
    OSVERSIONINFOEXA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_EQ(GetVersionExA(&info), 1);
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    winshim::testing::SetSystemVersion(6, 2, 9200);
    info.dwOSVersionInfoSize = kBaseVersionInfoSize;
    // 77 is a marker. If the query wrote the full record despite the base size, it would be
    // overwritten.
    info.wServicePackMajor = 77; // past the base record: untouched
    ASSERT_EQ(GetVersionExA(&info), 1);
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 2u);
    EXPECT_EQ(info.dwBuildNumber, 9200u);
    EXPECT_EQ(info.wServicePackMajor, 77);
    info.dwOSVersionInfoSize = 100;
    EXPECT_EQ(GetVersionExA(&info), 0);
    EXPECT_EQ(GetVersionExA(nullptr), 0);
    info.dwOSVersionInfoSize = sizeof info;
    winshim::testing::SetVersionQueryFails(true);
    EXPECT_EQ(GetVersionExA(&info), 0);
    // One reset undoes both the 6.2 version and the failure switch: the next query succeeds and
    // reports 10 again.
    winshim::testing::ResetSystemVersion();
    ASSERT_EQ(GetVersionExA(&info), 1);
    EXPECT_EQ(info.dwMajorVersion, 10u);
}

// The capital letters show that the built-in library is found whatever the case of its name. Its
// entry points are the shim's own functions, so the addresses can be compared directly, and a name
// it does not offer gives null.
TEST(WinShimModule, BuiltInUser32AndFiles)
{
    HMODULE user32 = LoadLibraryA("USER32.DLL");
    ASSERT_NE(user32, nullptr);
    EXPECT_EQ(GetProcAddress(user32, "SwitchDesktop"), reinterpret_cast<FARPROC>(&SwitchDesktop));
    EXPECT_NE(GetProcAddress(user32, "OpenDesktopA"), nullptr);
    EXPECT_EQ(GetProcAddress(user32, "MessageBoxA"), nullptr);
    EXPECT_EQ(FreeLibrary(user32), 1);

    EXPECT_EQ(LoadLibraryA("/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    HMODULE libm = LoadLibraryA("libm.so.6");
    ASSERT_NE(libm, nullptr);
    EXPECT_NE(GetProcAddress(libm, "cos"), nullptr);
    EXPECT_EQ(FreeLibrary(libm), 1);
}

// The return value is the length of the path, with 0 for failure. Any function's address can stand
// for the module that contains it.
TEST(WinShimModule, FileNameFromAddressIsFullAndNeverCut)
{
    char path[PATH_MAX];
    // Counters is compiled into the test program, so its address must lead to the running
    // executable.
    const DWORD n = GetModuleFileNameFromAddress(reinterpret_cast<const void *>(&Counters), path, sizeof path);
    ASSERT_GT(n, 0u);
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the one added below.
    const ssize_t m = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(m, 0);
    self[m] = '\0';
    EXPECT_STREQ(path, self); // the program itself

    HMODULE libm = LoadLibraryA("libm.so.6");
    ASSERT_NE(libm, nullptr);
    // The library was loaded by its bare name, yet the path reported for an address inside it must
    // be absolute.
    const void *cosine = reinterpret_cast<const void *>(GetProcAddress(libm, "cos"));
    const DWORD n2 = GetModuleFileNameFromAddress(cosine, path, sizeof path);
    ASSERT_GT(n2, 0u);
    EXPECT_EQ(path[0], '/');
    EXPECT_NE(std::string(path).find("libm"), std::string::npos);

    // Eight bytes cannot hold the path, and the answer is 0, not a shortened path that might be
    // taken for a real one.
    char small[8];
    EXPECT_EQ(GetModuleFileNameFromAddress(cosine, small, sizeof small), 0u);
    EXPECT_EQ(GetModuleFileNameFromAddress(nullptr, path, sizeof path), 0u);
    FreeLibrary(libm);

    winshim::testing::SetModuleFileNameOverride("/opt/render/libX.so");
    // The override answers in place of the real path of Counters. 19 is the length of the text
    // without its terminator: 4 for /opt, 7 for /render and 8 for /libX.so.
    EXPECT_EQ(GetModuleFileNameFromAddress(reinterpret_cast<const void *>(&Counters), path, sizeof path), 19u);
    EXPECT_STREQ(path, "/opt/render/libX.so");
    winshim::testing::SetModuleFileNameOverride("");
}

TEST(WinShimWindow, VirtualWindowsAndMonitors)
{
    // The rectangle gives edges, not a size: 740 - 100 makes the client 640 wide and 530 - 50
    // makes it 480 high.
    HWND w = winshim::testing::CreateVirtualWindow({100, 50, 740, 530}, false);
    EXPECT_EQ(IsWindow(w), 1);
    EXPECT_EQ(IsWindowVisible(w), 0);
    // ShowWindow returns the earlier visibility, not success, so 0 is right for a window created
    // hidden.
    EXPECT_EQ(ShowWindow(w, SW_SHOW), 0);
    EXPECT_EQ(IsWindowVisible(w), 1);
    RECT client;
    ASSERT_EQ(GetClientRect(w, &client), 1);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    POINT origin = {0, 0};
    // The client origin lands on the window's own corner, 100, 50, so these windows have no frame
    // around the client area.
    ASSERT_EQ(ClientToScreen(w, &origin), 1);
    EXPECT_EQ(origin.x, 100);
    EXPECT_EQ(origin.y, 50);
    // MoveWindow takes width and height, unlike the edges used at creation, so the client is 1922
    // wide although it starts at -1.
    ASSERT_EQ(MoveWindow(w, -1, -1, 1922, 1082, 1), 1);
    ASSERT_EQ(GetClientRect(w, &client), 1);
    EXPECT_EQ(client.right, 1922);
    EXPECT_EQ(DestroyWindow(w), 1);
    EXPECT_EQ(IsWindow(w), 0);
    EXPECT_EQ(GetClientRect(w, &client), 0);
    EXPECT_EQ(IsWindow(0), 0);

    winshim::testing::ResetMonitors(1280, 1024);
    // The second monitor adjoins the first on the right. The screen metrics keep describing the
    // primary alone, 1280 and not 2560, while the monitor count takes in both.
    const HMONITOR second = winshim::testing::AddMonitor({1280, 0, 2560, 1024}, false);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    std::vector<std::pair<HMONITOR, LONG>> seen;
    // The lambda captures nothing so that it can convert to a plain callback pointer; the vector
    // travels through the LPARAM instead. Returning 1 keeps the enumeration going.
    auto collect = [](HMONITOR m, HDC, RECT *r, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<std::pair<HMONITOR, LONG>> *>(data)->push_back({m, r->left});
        return 1;
    };
    ASSERT_EQ(EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&seen)), 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, 0); // primary first
    EXPECT_EQ(seen[1].first, second);
    MONITORINFO info;
    // cbSize tells the call which record it is given, so it must be set before the query.
    info.cbSize = sizeof info;
    ASSERT_EQ(GetMonitorInfoA(second, &info), 1);
    EXPECT_EQ(info.rcMonitor.left, 1280);
    EXPECT_EQ(info.dwFlags, 0u);
    ASSERT_EQ(GetMonitorInfoA(seen[0].first, &info), 1);
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    // Being primary does not depend on being added first or on lying at 0, 0. The width now comes
    // from this monitor: 0 - (-1920) = 1920.
    winshim::testing::AddMonitor({-1920, 0, 0, 1080}, true); // a new primary
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    winshim::testing::ResetMonitors();
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
}

} // namespace

namespace {

// Pixels come back row by row, so the one at column x and row y is at y * width + x. A fresh
// window of 30 by 20 gives 600 zeros.
TEST(WinShimWindow, ClientPixelsFollowTheClientSizeAndTakeGdiDrawing)
{
    HWND w = winshim::testing::CreateVirtualWindow({0, 0, 30, 20}, true);
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = winshim::testing::ReadWindowPixels(w, &width, &height);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(pixels, std::vector<uint32_t>(600, 0u));

    HDC dc = GetDC(w);
    ASSERT_NE(dc, nullptr);
    gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::RGB(0, 0, 255));
    gdi::HGDIOBJ old = gdi::SelectObject(dc, pen);
    gdi::MoveToEx(dc, 0, 5, nullptr);
    gdi::LineTo(dc, 30, 5);
    // The old pen goes back in before the new one is deleted, since GDI objects must not be
    // deleted while selected into a device context.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(pen);
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    pixels = winshim::testing::ReadWindowPixels(w);
    // Index 157 is column 7 of row 5, on the line just drawn. The mask drops the top byte, and
    // blue sits in the lowest one.
    EXPECT_EQ(pixels[5 * 30 + 7] & 0xFFFFFF, 0x0000FFu);

    // A move keeps the pixels; a new size starts from zero.
    ASSERT_EQ(MoveWindow(w, 100, 100, 30, 20, 1), 1);
    EXPECT_EQ(winshim::testing::ReadWindowPixels(w)[5 * 30 + 7] & 0xFFFFFF, 0x0000FFu);
    // Both dimensions change, so the old line must be gone and the buffer must hold 40 * 10 = 400
    // zeros.
    ASSERT_EQ(MoveWindow(w, 100, 100, 40, 10, 1), 1);
    pixels = winshim::testing::ReadWindowPixels(w, &width, &height);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(pixels, std::vector<uint32_t>(400, 0u));
    // A window may shrink to zero width, but with no client area left there is nothing to draw on
    // and GetDC gives null.
    ASSERT_EQ(MoveWindow(w, 100, 100, 0, 10, 1), 1);
    EXPECT_EQ(GetDC(w), nullptr);
    DestroyWindow(w);
    EXPECT_TRUE(winshim::testing::ReadWindowPixels(w).empty());
    EXPECT_EQ(GetDC(w), nullptr);
}

TEST(WinShimWindow, ExtendedMonitorRecordNamesTheDevice)
{
    winshim::testing::ResetMonitors(800, 600);
    const HMONITOR second = winshim::testing::AddMonitor({800, 0, 1600, 600}, false);
    MONITORINFOEXA info;
    // Filling with 0x7F leaves no zero byte in szDevice, so the name compares equal only if the
    // query writes its own terminator. cbSize has to be set after the fill.
    std::memset(&info, 0x7F, sizeof info);
    info.cbSize = sizeof info;
    ASSERT_EQ(GetMonitorInfoA(second, &info), 1);
    // With the escapes resolved the name is \\.\DISPLAY2, so the monitor added second gets number
    // 2.
    EXPECT_STREQ(info.szDevice, "\\\\.\\DISPLAY2");
    EXPECT_EQ(info.rcMonitor.left, 800);
    MONITORINFO plain;
    // The same call also accepts the shorter record; cbSize tells the two apart.
    plain.cbSize = sizeof plain;
    EXPECT_EQ(GetMonitorInfoA(second, &plain), 1);
    winshim::testing::ResetMonitors();
}

// The library is hidden under one spelling and shown again under another, so the hidden list has
// to ignore case as loading does.
TEST(WinShimModule, SystemLibrariesComeFromBesideTheShimAndCanBeHidden)
{
    winshim::testing::SetLibraryHidden("USER32.dll", true);
    EXPECT_EQ(LoadLibraryA("user32.dll"), nullptr);
    winshim::testing::SetLibraryHidden("user32.dll", false);
    HMODULE user32 = LoadLibraryA("user32.dll");
    ASSERT_NE(user32, nullptr);
    // The module is already loaded here, so hiding must take effect at each lookup and not just at
    // load time. Other entry points stay visible.
    winshim::testing::SetEntryPointHidden("user32.dll", "SwitchDesktop", true);
    EXPECT_EQ(GetProcAddress(user32, "SwitchDesktop"), nullptr);
    EXPECT_NE(GetProcAddress(user32, "OpenDesktopA"), nullptr);
    // This also brings back single hidden entry points, and the handle obtained earlier keeps
    // working.
    winshim::testing::ShowAllLibraries();
    EXPECT_NE(GetProcAddress(user32, "SwitchDesktop"), nullptr);
}

TEST(WinShimModule, AFileNameHidesThatFileLoadedByItsPath)
{
    // Any shared library of the system serves: hidden by its file name, it
    // is refused by its full path too, and comes back when shown.
    Dl_info info;
    // dladdr reports the file that holds an address and returns 0 when it finds none, so the test
    // needs no fixed library path.
    ASSERT_NE(dladdr(reinterpret_cast<const void *>(&std::strlen), &info), 0);
    const std::string path = info.dli_fname;
    // Keeps what follows the last slash: /lib/libc.so.6 would give libc.so.6. Without a slash,
    // npos + 1 wraps to 0 and the whole name stays.
    const std::string file = path.substr(path.rfind('/') + 1);
    winshim::testing::SetLibraryHidden(file, true);
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
    winshim::testing::SetLibraryHidden(file, false);
    HMODULE module = LoadLibraryA(path.c_str());
    EXPECT_NE(module, nullptr);
    FreeLibrary(module);
}

// With two monitors side by side, the desktop's client area is 800 wide like the primary, not 1600
// like both together.
TEST(WinShimWindow, TheDesktopIsThePrimaryMonitor)
{
    winshim::testing::ResetMonitors(800, 600);
    winshim::testing::AddMonitor({800, 0, 1600, 600}, false);
    const HWND desktop = GetDesktopWindow();
    EXPECT_EQ(IsWindow(desktop), 1);
    EXPECT_EQ(IsWindowVisible(desktop), 1);
    RECT client{};
    ASSERT_EQ(GetClientRect(desktop, &client), 1);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    // The reset clears the windows the tests created, but the desktop handle must survive it.
    winshim::testing::ResetWindows();
    EXPECT_EQ(IsWindow(desktop), 1) << "the desktop is no window of the tests";
    // The desktop can be asked about but not changed: it has no pixel buffer, and destroying or
    // moving it is refused.
    EXPECT_EQ(GetWindowPixels(desktop), nullptr);
    EXPECT_EQ(DestroyWindow(desktop), 0);
    EXPECT_EQ(MoveWindow(desktop, 0, 0, 10, 10, 0), 0);
    winshim::testing::ResetMonitors();
}

} // namespace
