// The real program at rest after its start: the share of one core it uses
// over a rest period (30 s by default, TALVIX_REST_SECONDS), on an empty site
// and on a site of 64 devices of four cameras each, and the site's share as a
// ratio to the empty site's in the same run. Each run starts the program from
// a fresh copy of the program folder on an X server of its own, waits for the
// start to end (its last log line; on the site, every device's login), lets
// what the start set going settle (the first paint of the main window, the
// devices coming online in the views, the device plug-in's first checks), and
// reads the process's CPU time (/proc/<pid>/stat) and its threads' time on a
// processor and context switches before and after the rest period. The
// busiest threads are printed with each run, and so are the start's cost:
// the time to the main window and to every device's login, and the memory
// resident at rest.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>

#include <sqlite3.h>

#include "DeviceStore.h"
#include "PasswordCipher.h"
#include "ProgramFixture.h"
#include "RatioReporter.h"

namespace {

using Talvix::test::CXServer;
using Talvix::test::ProgramTest;
using Talvix::test::ReadWholeFile;

constexpr int kSiteDevices = 64;
constexpr int kCamerasPerDevice = 4;
constexpr const char *kDevicePassword = "Simulated#2024";
// After the start's last event: longer than the device plug-in's check period
// (10 s), so that the devices' first checks and what they set off are over.
constexpr int kSettleSeconds = 15;

// The fixture's program folder and runs, outside a test.
class ProgramCopy : public ProgramTest
{
public:
    void TestBody() override {}
};

// A site as the program leaves it on disk once its devices were added: the
// simulated network's table, the device plug-in's database and key, and the
// groups and cameras of "Entity".
bool MakeSite(const std::string &dir, int devices, std::string *error)
{
    std::ostringstream table;
    table << "# A site of " << devices << " devices of " << kCamerasPerDevice << " cameras.\n";
    struct Made
    {
        DevicePlugin::DeviceRow row;
        std::vector<DevicePlugin::ChannelRow> channels;
    };
    std::vector<Made> made;
    DevicePlugin::CPasswordCipher cipher;
    if (!cipher.LoadKey(dir + DevicePlugin::CPasswordCipher::kKeyFileName, error))
        return false;
    for (int d = 1; d <= devices; ++d) {
        char name[32], serial[48], mac[24], address[24];
        std::snprintf(name, sizeof name, "Site %02d", d);
        std::snprintf(serial, sizeof serial, "TVXSITE%08d", d);
        std::snprintf(mac, sizeof mac, "02:54:57:00:%02x:%02x", d / 256, d % 256);
        std::snprintf(address, sizeof address, "192.0.2.%d", 100 + d);
        table << "\n[device]\nname = " << name << "\nmodel = TVX-IPC2041\nfirmware = V5.6.3 build 240105\n"
              << "serial = " << serial << "\nmac = " << mac << "\naddress = " << address
              << "\nmask = 255.255.255.0\ngateway = 192.0.2.1\nport = 8000\ntype = encoder\ntypecode = 31\n"
              << "activated = yes\nuser = admin\npassword = " << kDevicePassword << "\n";
        Made m;
        m.row.guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        m.row.name = name;
        m.row.address = address;
        m.row.port = 8000;
        m.row.user = "admin";
        m.row.serial = serial;
        m.row.mac = mac;
        m.row.deviceClass = 1;
        m.row.typeCode = 31;
        if (!cipher.Seal(kDevicePassword, m.row.guid, m.row.sealedPassword)) {
            *error = "the password could not be sealed";
            return false;
        }
        for (int c = 1; c <= kCamerasPerDevice; ++c) {
            DevicePlugin::ChannelRow channel;
            channel.guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            channel.deviceGUID = m.row.guid;
            channel.number = c;
            channel.name = std::string(name) + " Camera " + std::to_string(c);
            table << "channel = " << c << ", on, " << channel.name << "\n";
            m.channels.push_back(channel);
        }
        made.push_back(m);
    }
    {
        std::ofstream out(dir + "DeviceSim.ini", std::ios::trunc);
        out << table.str();
        if (!out.flush()) {
            *error = "DeviceSim.ini could not be written";
            return false;
        }
    }

    {
        DevicePlugin::CDeviceStore store;
        if (!store.Open(dir, error))
            return false;
        for (const Made &m : made) {
            std::string why;
            if (!store.InsertDevice(m.row, m.channels, &why)) {
                *error = "a device row could not be written: " + why;
                return false;
            }
        }
        store.Close();
    }

    sqlite3 *db = nullptr;
    if (sqlite3_open_v2((dir + "Entity").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *error = "Entity could not be opened";
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt *group = nullptr;
    sqlite3_stmt *camera = nullptr;
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT INTO Grouping (ID, Name, DeviceGUID, Sequence) VALUES (?, ?, ?, ?)", -1,
                                 &group, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT INTO Camera (ID, GroupID, Name, Sequence, ChannelGUID) VALUES (?, ?, ?, ?, ?)",
                                 -1, &camera, nullptr) == SQLITE_OK;
    int cameraID = 0;
    for (size_t g = 0; ok && g < made.size(); ++g) {
        const Made &m = made[g];
        const int groupID = static_cast<int>(g) + 1;
        sqlite3_bind_int(group, 1, groupID);
        sqlite3_bind_text(group, 2, m.row.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(group, 3, m.row.guid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(group, 4, static_cast<int>(g));
        ok = sqlite3_step(group) == SQLITE_DONE && sqlite3_reset(group) == SQLITE_OK;
        for (size_t c = 0; ok && c < m.channels.size(); ++c) {
            sqlite3_bind_int(camera, 1, ++cameraID);
            sqlite3_bind_int(camera, 2, groupID);
            sqlite3_bind_text(camera, 3, m.channels[c].name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(camera, 4, static_cast<int>(c));
            sqlite3_bind_text(camera, 5, m.channels[c].guid.c_str(), -1, SQLITE_TRANSIENT);
            ok = sqlite3_step(camera) == SQLITE_DONE && sqlite3_reset(camera) == SQLITE_OK;
        }
    }
    sqlite3_finalize(group);
    sqlite3_finalize(camera);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        *error = std::string("Entity could not be written: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return ok;
}

// The process's CPU time (user and system, all its threads, the ended ones
// included) in seconds.
double ProcessCpuSeconds(pid_t pid)
{
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> f;
    for (std::string v; fields >> v;)
        f.push_back(v);
    // After the name: state is field 3, utime 14 and stime 15.
    if (f.size() < 13)
        return -1;
    const double ticks = std::stod(f[11]) + std::stod(f[12]);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct ThreadWakes
{
    std::string name;
    long long switches = 0; // voluntary and involuntary context switches
    long long runNs = 0;    // time on a processor
};

// Each thread of the process by id, with its context switches and time on a
// processor so far.
std::map<int, ThreadWakes> ThreadSwitches(pid_t pid)
{
    std::map<int, ThreadWakes> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return threads;
    while (dirent *entry = readdir(dir)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0)
            continue;
        std::istringstream status(ReadWholeFile(tasks + "/" + entry->d_name + "/status"));
        ThreadWakes t;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:", 0) == 0)
                t.name = line.substr(line.find_first_not_of(" \t", 5));
            else if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                     line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                t.switches += std::atoll(line.substr(line.find(':') + 1).c_str());
        }
        t.runNs = std::atoll(ReadWholeFile(tasks + "/" + entry->d_name + "/schedstat").c_str());
        threads[tid] = t;
    }
    closedir(dir);
    return threads;
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The process's resident memory (VmRSS); -1 when it cannot be read.
double ResidentKiB(pid_t pid)
{
    std::istringstream status(ReadWholeFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atof(line.c_str() + 6);
    return -1;
}

// Waits for the log to hold count lines with text; false when the program
// ended or the bound passed first.
bool WaitForLogLines(const ProgramCopy &copy, QProcess &program, const std::string &text, size_t count, int boundMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (Count(copy.Log(), text) < count) {
        if (program.state() != QProcess::Running || std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

int RestSeconds()
{
    const char *value = std::getenv("TALVIX_REST_SECONDS");
    const int seconds = value ? std::atoi(value) : 0;
    return seconds > 0 ? seconds : 30;
}

void AtRest(benchmark::State &state)
{
    const int devices = static_cast<int>(state.range(0));
    const int restSeconds = RestSeconds();
    for (auto _ : state) {
        ProgramCopy copy;
        copy.SetUp();
        if (::testing::Test::HasFatalFailure() || copy.m_dir.empty()) {
            state.SkipWithError("the program folder could not be made");
            return;
        }
        std::string error;
        if (devices > 0 && !MakeSite(copy.m_dir, devices, &error)) {
            copy.TearDown();
            state.SkipWithError(("the site could not be made: " + error).c_str());
            return;
        }
        CXServer server(1280, 1024);
        if (server.Display().empty()) {
            copy.TearDown();
            state.SkipWithError("Xvfb did not start");
            return;
        }
        const auto launched = std::chrono::steady_clock::now();
        std::unique_ptr<QProcess> program = copy.Start(copy.Environment(server, false));
        // The start ends with the main window; on the site every device
        // has logged in by then or soon after.
        const bool shown = program->waitForStarted(30000) &&
                           WaitForLogLines(copy, *program, "InitFullScreenLockWidget Success.", 1, 180000);
        const auto windowAt = std::chrono::steady_clock::now();
        const bool started = shown && WaitForLogLines(copy, *program, "Logged in to device [",
                                                      static_cast<size_t>(devices), 180000);
        const auto loggedInAt = std::chrono::steady_clock::now();
        if (!started) {
            program->kill();
            program->waitForFinished();
            std::fprintf(stderr, "%s\n", copy.Log().c_str());
            copy.TearDown();
            state.SkipWithError("the program did not finish its start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        const pid_t pid = static_cast<pid_t>(program->processId());
        const std::map<int, ThreadWakes> before = ThreadSwitches(pid);
        const double cpu0 = ProcessCpuSeconds(pid);
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(restSeconds));
        const double cpu1 = ProcessCpuSeconds(pid);
        const auto wall1 = std::chrono::steady_clock::now();
        const std::map<int, ThreadWakes> after = ThreadSwitches(pid);
        const double residentMiB = ResidentKiB(pid) / 1024.0;
        const double wall = std::chrono::duration<double>(wall1 - wall0).count();
        state.SetIterationTime(wall);

        // Quits through the normal path, as a session's end would.
        const bool running = program->state() == QProcess::Running;
        ::kill(pid, SIGTERM);
        const bool quit = program->waitForFinished(60000) && program->exitStatus() == QProcess::NormalExit &&
                          program->exitCode() == 0;
        if (!quit) {
            program->kill();
            program->waitForFinished();
        }
        copy.TearDown();
        if (!running || cpu0 < 0 || cpu1 < 0) {
            state.SkipWithError("the program ended during the rest period");
            return;
        }
        if (!quit) {
            state.SkipWithError("the program did not quit cleanly on SIGTERM");
            return;
        }

        long long wakes = 0;
        struct Busy
        {
            double ms;
            double switches;
            std::string name;
            bool operator<(const Busy &o) const { return ms < o.ms; }
        };
        std::vector<Busy> busiest;
        for (const auto &t : after) {
            auto b = before.find(t.first);
            const long long n = t.second.switches - (b == before.end() ? 0 : b->second.switches);
            const long long ns = t.second.runNs - (b == before.end() ? 0 : b->second.runNs);
            wakes += n;
            busiest.push_back(Busy{ns / 1e6, n / wall, t.second.name + " (" + std::to_string(t.first) + ")"});
        }
        std::sort(busiest.rbegin(), busiest.rend());
        std::printf("%s: %zu threads; the busiest (ms on a processor, context switches per second):",
                    devices > 0 ? "64-device site" : "empty site", after.size());
        for (size_t i = 0; i < busiest.size() && i < 6; ++i)
            std::printf("%s %s %.1f ms %.1f/s", i ? "," : "", busiest[i].name.c_str(), busiest[i].ms,
                        busiest[i].switches);
        std::printf("\n");
        const double windowS = std::chrono::duration<double>(windowAt - launched).count();
        const double loggedInS = std::chrono::duration<double>(loggedInAt - launched).count();
        std::printf("%s: main window %.2f s after the launch, every device logged in after %.2f s, %.1f MiB resident at "
                    "rest\n",
                    devices > 0 ? "64-device site" : "empty site", windowS, loggedInS, residentMiB);
        state.counters["window_s"] = windowS;
        state.counters["logged_in_s"] = loggedInS;
        state.counters["rss_mib"] = residentMiB;
        state.counters["core_pct"] = 100.0 * (cpu1 - cpu0) / wall;
        state.counters["switches_per_s"] = static_cast<double>(wakes) / wall;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("rest_empty_site", AtRest)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("rest_64_device_site", AtRest)
        ->Arg(kSiteDevices)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter("core_pct");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double empty = reporter.Rate("rest_empty_site", "manual_time");
    const double site = reporter.Rate("rest_64_device_site", "manual_time");
    if (empty > 0 || site > 0)
        std::printf("\nShare of one core at rest (%d s, from %d s after the start): empty site %.2f %%, 64-device site "
                    "%.2f %% (goal: below 0.5 %% each); the site / the empty site: %.2f\n",
                    RestSeconds(), kSettleSeconds, empty, site, empty > 0 ? site / empty : 0.0);
    benchmark::Shutdown();
    return 0;
}
