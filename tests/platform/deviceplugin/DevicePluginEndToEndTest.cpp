// The device plug-in as the program uses it: the plug-in host loads the real
// module from a program folder of the test's own, a device of the simulated
// network is added through the plug-in's add operation, and its group and
// cameras reach the entity model (through the real observer hub on this, the
// GUI thread) and the "Entity" database; they are kept and bound again after
// a restart, and what the plug-in no longer has is reconciled away.
//
// The platform stand-ins are shared libraries, so the module's device SDK,
// simulated network, call recorder and program folder are the test's own.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "BaseDBConn.h"
#include "DBCheckImpl.h"
#include "DBExportImpl.h"
#include "DBImportImpl.h"
#include "DeviceManagerDelegate.h"
#include "DevicePluginHostFixture.h"
#include "FailingDisk.h"
#include "GroupManager.h"
#include "WithoutFileRights.h"
#include "WriteLockHolder.h"
#include "devicesim/DeviceNetwork.h"
#include "schemashift/ZipAndUnzip.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ProgramPlace.h"
#include "zezoz/LogCapture.h"
#include "zezoz/Singleton.h"

using namespace talvix;
namespace fs = std::filesystem;

namespace {

const char kWarehouse[] = "192.0.2.13"; // channels 1-3 on, 4 ("Spare") off
const char kWarehouseSerial[] = "RUDEN-000000013";
const char kFrontGate[] = "192.0.2.11"; // one channel

CGroupManager *GM() { return Zezoz::CSingleton<CGroupManager>::Instance(); }

class DevicePluginEndToEndTest : public test::DevicePluginHostTest
{
protected:
    void SetUp() override
    {
        DevicePluginHostTest::SetUp();
        if (HasFatalFailure())
            return;
        m_capture = Zezoz::CCaptureAppender::Attach();
    }

    void TearDown() override
    {
        DevicePluginHostTest::TearDown();
        if (m_capture)
            m_capture->Detach();
    }

    // Plug-in unload, group manager clear, and load again: a restart of the
    // program's plug-in step.
    void Restart()
    {
        Pump();
        PM()->Uninit();
        EXPECT_EQ(m_plugin->OutstandingDeviceHandles(), 0);
        EXPECT_EQ(m_plugin->OutstandingChannelHandles(), 0);
        GM()->Clear();
        ASSERT_NO_FATAL_FAILURE(Load());
        Pump();
    }

    // The channel GUIDs of a device, in channel order.
    std::vector<StrGUID> ChannelGUIDs(const StrGUID &device)
    {
        std::vector<IAbstractChannel *> channels;
        m_plugin->GetChannels(channels, device);
        std::vector<StrGUID> guids;
        for (IAbstractChannel *channel : channels) {
            guids.push_back(channel->GetChannelGUID());
            m_plugin->ReleaseChannel(channel);
        }
        return guids;
    }

    // What the "Entity" file holds, committed, for one bound value.
    int CountRows(const std::string &sql, const TableStore::CBindValue &value)
    {
        TableStore::CSQRuda3Conn reader;
        reader.Open(m_dir + "Entity", false, std::string());
        TableStore::CSQRuda3Recordset rs;
        reader.Execute(sql, TableStore::CBindings{value}, rs);
        return rs.GetInt(0);
    }

    int GroupRows(const StrGUID &device)
    {
        return CountRows("SELECT count(*) FROM Grouping WHERE DeviceGUID = ?", device);
    }
    int CameraRows(ID group)
    {
        return CountRows("SELECT count(*) FROM Camera WHERE GroupID = ?", static_cast<int>(group));
    }
    int CameraRowsOfChannel(const StrGUID &channel)
    {
        return CountRows("SELECT count(*) FROM Camera WHERE ChannelGUID = ?", channel);
    }

    std::vector<CameraRef> Cameras(const GroupRef &group)
    {
        std::vector<CameraRef> cameras;
        if (group)
            group->GetCameras(cameras);
        return cameras;
    }

    bool Logged(const std::string &level, const std::string &message)
    {
        for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
            if (e.level == level && e.message == message)
                return true;
        return false;
    }

    // What the device plug-in's refusal noted for the start's message box
    // (the list names the upgrade-server plug-in too, which this folder lacks).
    std::vector<std::string> DevicePluginRefusals()
    {
        std::vector<std::string> refusals;
        for (const CPluginManager::FailedManagerPlugin &plugin : PM()->GetFailedManagerPlugins())
            if (plugin.file == "plugins/libDevicePlugin.so")
                refusals.push_back(plugin.refusal);
        return refusals;
    }

    std::string ReadKey()
    {
        std::ifstream in(m_dir + "DevicePlugin.key", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The program folder of the same build as before its first start.
    void FreshFolder()
    {
        Zezoz::CSingleton<CEntityDBConn>::DestroyInstanceForTest();
        for (const char *file : {"Entity", "Device", "DevicePlugin.key", "Setup.xml", "DESetup.xml"})
            fs::remove(m_dir + file);
        fs::remove_all(m_dir + "WidgetLayout");
        fs::remove_all(m_dir + "maintain");
        m_folder.MakeDatabase("Entity");
    }

    // The program ends and starts on a fresh program folder, whose first
    // start makes a key of its own; the archive is imported while it runs,
    // and the next start takes it over before the plug-ins load again.
    void RestoreIntoAFreshFolder(const std::string &archive, const StrGUID &guid)
    {
        Pump();
        PM()->Uninit();
        GM()->Clear();
        ASSERT_NO_FATAL_FAILURE(FreshFolder());
        ASSERT_NO_FATAL_FAILURE(Load());
        Pump();
        ASSERT_FALSE(GM()->FindGroupByDeviceGUID(guid));
        {
            CDBImportImpl impl;
            ViewBroker::CDBImportOperation operation(&impl);
            operation.SetImportedFile(QString::fromStdString(archive));
            ASSERT_EQ(operation.Exec(), 0) << impl.GetErrorMessage().toStdString();
        }
        Pump();
        PM()->Uninit();
        GM()->Clear();
        Zezoz::CSingleton<CEntityDBConn>::DestroyInstanceForTest();
        {
            CDBCheckImpl impl;
            ViewBroker::CDBCheckOperation operation(&impl);
            ASSERT_EQ(operation.Exec(), 0);
            EXPECT_TRUE(operation.GetTakeOverError().isEmpty()) << operation.GetTakeOverError().toStdString();
            EXPECT_TRUE(operation.TookOverImport());
        }
        ViewBroker::CInformationMgr::ClearShownNotices();
        ASSERT_NO_FATAL_FAILURE(Load());
        Pump();
    }

    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};

TEST_F(DevicePluginEndToEndTest, AddedDeviceReachesTheEntityModelAndSurvivesARestart)
{
    ASSERT_NO_FATAL_FAILURE(Load());
    IAbstractDBOperation *operation = PM()->GetDBOperation("Device");
    ASSERT_NE(operation, nullptr);

    const StrGUID guid = Add(kWarehouse, "Warehouse");
    // The module logged in through the test's device SDK and call recorder.
    EXPECT_EQ(CallRecorder::Texts("DevlinkSDK").back(),
              "DevlinkSDK DLK_Login_V40(\"192.0.2.13\", 8000, \"admin\", ***, device info)");
    Pump();

    const std::vector<StrGUID> channels = ChannelGUIDs(guid);
    ASSERT_EQ(channels.size(), 4u);
    GroupRef group = GM()->FindGroupByDeviceGUID(guid);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetName(), "Warehouse");
    const ID groupID = group->GetID();
    std::vector<CameraRef> cameras = Cameras(group);
    ASSERT_EQ(cameras.size(), 3u);
    const char *names[] = {"Dock 1", "Dock 2", "Aisle"};
    for (size_t i = 0; i < cameras.size(); ++i) {
        EXPECT_EQ(cameras[i]->GetName(), names[i]);
        EXPECT_EQ(cameras[i]->GetChannelGUID(), channels[i]);
    }
    EXPECT_EQ(GroupRows(guid), 1);
    EXPECT_EQ(CameraRows(groupID), 3);

    // The spare channel switched on at the device: its camera follows.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().Update(
        kWarehouseSerial, [](DeviceSim::Device &d) { d.channels[3].enabled = true; }));
    m_plugin->CheckDevices();
    Pump();
    cameras = Cameras(group);
    ASSERT_EQ(cameras.size(), 4u);
    EXPECT_EQ(cameras[3]->GetName(), "Spare");
    EXPECT_EQ(CameraRowsOfChannel(channels[3]), 1);
    std::vector<ID> cameraIDs;
    for (const CameraRef &camera : cameras)
        cameraIDs.push_back(camera->GetID());
    cameras.clear();
    group = GroupRef();

    ASSERT_NO_FATAL_FAILURE(Restart());
    group = GM()->FindGroupByDeviceGUID(guid);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetID(), groupID);
    IAbstractDevice *encoder = m_plugin->FindDevice(guid);
    EXPECT_TRUE(group->IsSameDevice(encoder)); // bound to the encoder
    m_plugin->ReleaseDevice(encoder);
    cameras = Cameras(group);
    ASSERT_EQ(cameras.size(), 4u);
    for (size_t i = 0; i < cameras.size(); ++i) {
        EXPECT_EQ(cameras[i]->GetID(), cameraIDs[i]);
        EXPECT_EQ(cameras[i]->GetChannelValue28(), static_cast<int>(i) + 1); // bound
        EXPECT_TRUE(cameras[i]->GetChannelFlagB()) << i;                     // logged in again
    }
    EXPECT_EQ(CameraRows(groupID), 4);
    EXPECT_EQ(m_plugin->OutstandingDeviceHandles(), 1);
    EXPECT_EQ(m_plugin->OutstandingChannelHandles(), 4);

    // The database operation the host registered takes the plug-in's file
    // from an unpacked archive, within an import only.
    std::vector<std::string> dbNames;
    operation = PM()->GetDBOperation("Device");
    ASSERT_NE(operation, nullptr);
    operation->GetDBNames(dbNames);
    EXPECT_EQ(dbNames, std::vector<std::string>{"Device"});
    fs::create_directories(m_root + "/unpacked");
    fs::copy_file(m_dir + "Device", m_root + "/unpacked/Device");
    EXPECT_FALSE(operation->ImportDB(QString::fromStdString(m_root + "/unpacked/Device")));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/import"));
    const std::string archive = m_root + "/device.zip";
    {
        CDBExportImpl impl;
        ViewBroker::CDBExportOperation operation(&impl);
        operation.SetExportedFile(QString::fromStdString(archive));
        ASSERT_EQ(operation.Exec(), 0) << impl.GetErrorMessage().toStdString();
    }
    {
        CDBImportImpl impl;
        ViewBroker::CDBImportOperation import(&impl);
        import.SetImportedFile(QString::fromStdString(archive));
        EXPECT_EQ(import.Exec(), 0) << impl.GetErrorMessage().toStdString();
    }
    EXPECT_TRUE(fs::is_regular_file(m_dir + "maintain/import/files/Device"));
    EXPECT_TRUE(fs::is_regular_file(m_dir + "maintain/import/files/dbfiles/DevicePlugin.key"));

    cameras.clear();
    group = GroupRef();
    Pump();
    PM()->Uninit();
    EXPECT_EQ(m_plugin->OutstandingDeviceHandles(), 0);
    EXPECT_EQ(m_plugin->OutstandingChannelHandles(), 0);
}

TEST_F(DevicePluginEndToEndTest, WhatThePluginNoLongerHasIsReconciledAway)
{
    ASSERT_NO_FATAL_FAILURE(Load());
    const StrGUID gate = Add(kFrontGate, "Gate");
    const StrGUID warehouse = Add(kWarehouse, "Warehouse");
    Pump();
    const std::vector<StrGUID> channels = ChannelGUIDs(warehouse);
    ASSERT_EQ(channels.size(), 4u);
    GroupRef gateGroup = GM()->FindGroupByDeviceGUID(gate);
    ASSERT_TRUE(gateGroup);
    const ID gateID = gateGroup->GetID();
    gateGroup = GroupRef();
    ASSERT_EQ(CameraRows(gateID), 1);
    ASSERT_EQ(CameraRowsOfChannel(channels[1]), 1);

    // While the program is down, the plug-in's file loses the gate, and the
    // warehouse loses its second channel on the device and in the file.
    Pump();
    PM()->Uninit();
    GM()->Clear();
    {
        TableStore::CSQRuda3Conn device;
        device.Open(m_dir + "Device", true, std::string());
        device.Execute("DELETE FROM Channel WHERE DeviceGUID = ?", TableStore::CBindings{gate});
        device.Execute("DELETE FROM Device WHERE GUID = ?", TableStore::CBindings{gate});
        device.Execute("DELETE FROM Channel WHERE GUID = ?", TableStore::CBindings{channels[1]});
    }
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().Update(kWarehouseSerial, [](DeviceSim::Device &d) {
        d.channels.erase(d.channels.begin() + 1);
    }));
    m_capture->Clear();

    ASSERT_NO_FATAL_FAILURE(Load());
    Pump();
    EXPECT_FALSE(GM()->FindGroup(gateID));
    EXPECT_EQ(GroupRows(gate), 0);
    EXPECT_EQ(CameraRows(gateID), 0);
    EXPECT_TRUE(Logged("ERROR", "Failed to find IAbstractDevice from plugin, IAbstractDevice guid: " + gate));

    GroupRef group = GM()->FindGroupByDeviceGUID(warehouse);
    ASSERT_TRUE(group);
    const std::vector<CameraRef> cameras = Cameras(group);
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0]->GetChannelGUID(), channels[0]);
    EXPECT_EQ(cameras[1]->GetChannelGUID(), channels[2]);
    EXPECT_EQ(CameraRowsOfChannel(channels[1]), 0);
    EXPECT_TRUE(Logged("ERROR", "Failed to find IAbstractChannel from plugin, IAbstractChannel guid: " +
                                    channels[1] + ", plugin id: "));
    // Kept: the device by its group, two channels by their cameras, and the
    // spare channel watched until it is switched on.
    EXPECT_EQ(m_plugin->OutstandingDeviceHandles(), 1);
    EXPECT_EQ(m_plugin->OutstandingChannelHandles(), 3);
}

TEST_F(DevicePluginEndToEndTest, ARestoreIntoAFreshProgramFolderLogsTheDevicesInAgain)
{
    const std::string archive = m_root + "/backup.zip";
    const auto exportTo = [](const std::string &path) {
        CDBExportImpl impl;
        ViewBroker::CDBExportOperation operation(&impl);
        operation.SetExportedFile(QString::fromStdString(path));
        return operation.Exec() == 0;
    };
    ASSERT_NO_FATAL_FAILURE(Load());
    const StrGUID guid = Add(kFrontGate, "Gate");
    Pump();
    ASSERT_TRUE(exportTo(archive)) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    // Without its key the devices could not log in elsewhere: no archive.
    const std::string keyFile = m_dir + "DevicePlugin.key";
    const std::string key = ReadKey();
    ASSERT_TRUE(fs::remove(keyFile));
    EXPECT_FALSE(exportTo(m_root + "/keyless.zip"));
    EXPECT_EQ(ViewBroker::CErrorInfo::GetErrorInfo(),
              "The archive would lack DevicePlugin.key: Entity, Device and DevicePlugin.key are restored only "
              "together.");
    EXPECT_FALSE(fs::exists(m_root + "/keyless.zip"));

    // The plug-in logs in with the passwords the archive brought, nobody
    // typing them again.
    ASSERT_NO_FATAL_FAILURE(RestoreIntoAFreshFolder(archive, guid));
    EXPECT_EQ(ReadKey(), key);
    GroupRef group = GM()->FindGroupByDeviceGUID(guid);
    ASSERT_TRUE(group);
    std::vector<CameraRef> cameras = Cameras(group);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_TRUE(cameras[0]->GetChannelFlagB()) << "logged in";
    cameras.clear();
    EXPECT_TRUE(ViewBroker::CInformationMgr::GetEvents().empty());
    group = GroupRef();

    // An older client's archive carries the devices and groups without the
    // key: the imported devices could not log in, so it is refused whole.
    const std::string older = m_root + "/older/";
    fs::create_directories(older);
    Pump();
    PM()->Uninit();
    GM()->Clear();
    Zezoz::CSingleton<CEntityDBConn>::DestroyInstanceForTest();
    fs::copy_file(m_dir + "Device", older + "ZoduDevice");
    fs::copy_file(m_dir + "Entity", older + "Entity");
    ASSERT_EQ(SchemaShift::CZipAndUnzip::kOk,
              SchemaShift::CZipAndUnzip::CompressFromFilesToZip(m_root + "/older.zip",
                                                                {older + "ZoduDevice", older + "Entity"}, -1, ""));
    ASSERT_NO_FATAL_FAILURE(Load());
    Pump();
    {
        CDBImportImpl impl;
        ViewBroker::CDBImportOperation operation(&impl);
        operation.SetImportedFile(QString::fromStdString(m_root + "/older.zip"));
        EXPECT_NE(operation.Exec(), 0);
        EXPECT_EQ(impl.GetErrorMessage(), "Failed to import database, no valid databasees. The archive lacks "
                                          "DevicePlugin.key: Entity, Device and DevicePlugin.key are restored "
                                          "only together.");
    }
    EXPECT_FALSE(fs::exists(m_dir + "maintain/import"));
    Pump();
    PM()->Uninit();
    GM()->Clear();
}


// "Device" and "DevicePlugin.key" may be links the operator made (to keep
// them on another disk): the plug-in uses the files they lead to, its
// devices are listed, bound and logged in to, a device added is kept there,
// and the links stay links. A folder at either is refused naming the place,
// as the one place rule tells it, never as a damaged database, and is left
// as it is.
TEST_F(DevicePluginEndToEndTest, LinkedDatabaseAndKeyAreUsedAndAFolderThereIsRefusedByName)
{
    ASSERT_NO_FATAL_FAILURE(Load());
    const StrGUID gate = Add(kFrontGate, "Gate");
    Pump();
    PM()->Uninit();
    GM()->Clear();
    const std::string disk = m_root + "/disk/";
    fs::create_directories(disk);
    for (const char *file : {"Device", "DevicePlugin.key"}) {
        fs::rename(m_dir + file, disk + file);
        fs::create_symlink(disk + file, m_dir + file);
    }

    ASSERT_NO_FATAL_FAILURE(Load());
    Pump();
    GroupRef group = GM()->FindGroupByDeviceGUID(gate);
    ASSERT_TRUE(group);
    std::vector<CameraRef> cameras = Cameras(group);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_TRUE(cameras[0]->GetChannelFlagB()) << "logged in with the password the linked key opens";
    const StrGUID warehouse = Add(kWarehouse, "Warehouse");
    Pump();
    ASSERT_TRUE(GM()->FindGroupByDeviceGUID(warehouse));
    {
        TableStore::CSQRuda3Conn device;
        device.Open(disk + "Device", false, std::string());
        TableStore::CSQRuda3Recordset rs;
        device.Execute("SELECT count(*) FROM Device", rs);
        EXPECT_EQ(rs.GetInt(0), 2) << "kept where the link leads";
    }
    for (const char *file : {"Device", "DevicePlugin.key"}) {
        EXPECT_TRUE(fs::is_symlink(m_dir + file)) << file;
        EXPECT_EQ(fs::read_symlink(m_dir + file), disk + file) << file;
    }
    cameras.clear();
    group = GroupRef();
    Pump();
    PM()->Uninit();
    GM()->Clear();

    for (const char *file : {"Device", "DevicePlugin.key"}) {
        SCOPED_TRACE(file);
        fs::remove(m_dir + file);
        fs::create_directories(m_dir + file + "/mine");
        m_capture->Clear();
        PM()->Init();
        m_plugin = nullptr;
        EXPECT_EQ(PM()->GetDeviceManager(), nullptr);
        const std::vector<std::string> refusals = DevicePluginRefusals();
        const QString told = ViewBroker::ProgramPlaceText(
            ViewBroker::InspectProgramPlace(m_dir, file, ViewBroker::PlaceKind::kFile), file);
        EXPECT_EQ(refusals, std::vector<std::string>{told.toStdString()});
        EXPECT_TRUE(Logged("ERROR", "Failed to use [" + std::string(file) + "]: " + told.toStdString() + "."));
        EXPECT_TRUE(fs::is_directory(m_dir + file + "/mine")) << "left as it is";
        PM()->Uninit();
        GM()->Clear();
        fs::remove_all(m_dir + file);
        fs::create_symlink(disk + file, m_dir + file);
    }
}

// A "Device" or "DevicePlugin.key" that is there but that the program may
// not read (another user's, mode 0600: root without its right to pass over
// permissions) is told as every working file it could not read, with the
// error, in the refusal the start's message box shows and in the log; the
// plug-in does not start, and the file is left byte for byte as it is.
TEST_F(DevicePluginEndToEndTest, ADatabaseOrKeyThatCannotBeReadIsToldWithItsErrorAndLeftAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(Load()); // its first start makes the key
    Pump();
    PM()->Uninit();
    GM()->Clear();
    m_plugin = nullptr;
    for (const char *file : {"Device", "DevicePlugin.key"}) {
        SCOPED_TRACE(file);
        const std::string path = m_dir + file;
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(test::WithoutFileRights::MakeForeign(path));
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        m_capture->Clear();
        {
            const test::WithoutFileRights rights;
            ASSERT_TRUE(rights.Holds());
            PM()->Init();
        }
        EXPECT_EQ(PM()->GetDeviceManager(), nullptr);
        const std::string told = ViewBroker::WorkingFileUnreadable(file, EACCES).toStdString();
        EXPECT_NE(told.find("could not be read (Permission denied)"), std::string::npos) << told;
        EXPECT_EQ(DevicePluginRefusals(), std::vector<std::string>{told});
        EXPECT_TRUE(Logged("ERROR", "Failed to use [" + std::string(file) + "]: " + told + "."));
        PM()->Uninit();
        GM()->Clear();
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        std::ifstream again(path, std::ios::binary);
        EXPECT_TRUE(bytes == std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()));
        ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()), 0);
    }
}

// A FIFO put at "Device" or "DevicePlugin.key" between the plug-in's look at
// the place and its open of the file (the kill shim's hook, in the test
// program run again): the open never waits for a writer, the plug-in does
// not start, told as for any working file that is no regular file, and the
// FIFO stays.
TEST_F(DevicePluginEndToEndTest, AFifoPutAtItsDatabaseOrKeyBeforeTheOpenIsNeverWaitedOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test::FailingDisk disk(TALVIX_KILL_SHIM);
    for (const char *file : {"Device", "DevicePlugin.key"}) {
        SCOPED_TRACE(file);
        EXPECT_EXIT(
            {
                // Only the failure is bounded: an open that waits for a
                // writer never returns.
                ::alarm(120);
                const std::string path = m_dir + file;
                const std::string fifo = m_root + "/fifo";
                ::mkfifo(fifo.c_str(), 0600);
                ::setenv("KILLSHIM_HOOK", ("openat " + path + " rename " + fifo + " " + path).c_str(), 1);
                PM()->Init();
                ::unsetenv("KILLSHIM_HOOK");
                struct stat st {};
                const bool stays = ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
                const std::string told = ViewBroker::WorkingFileNotRead(ViewBroker::WorkingRead::kWrongKind, file, 0)
                                             .toStdString();
                std::fprintf(stderr, "started %d fifo %d told %d logged %d\n", PM()->GetDeviceManager() != nullptr,
                             stays, DevicePluginRefusals() == std::vector<std::string>{told},
                             Logged("ERROR", "Failed to use [" + std::string(file) + "]: " + told + "."));
                PM()->Uninit();
                fs::remove_all(m_root);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "started 0 fifo 1 told 1 logged 1");
    }
}

// A device whose add was parted from its group: the program was killed
// once the device plug-in had written the device, before "Entity" had its
// group (or the group was refused and so was the device's removal). The
// next start finds the device without a group and makes it, then the
// cameras of its enabled channels as for any channel without one, and says
// so naming the device; a start whose making of the group another
// process's lock refuses loses nothing, says so and tells the user, and the
// start after it makes the group.
TEST_F(DevicePluginEndToEndTest, ADeviceLeftWithoutItsGroupGetsItAndItsCamerasAtTheNextStart)
{
    // The killed run: the test program run again, with a program folder of
    // its own under a folder of this test's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string killed = m_root + "/killed";
    fs::create_directories(killed);
    const char *tmp = std::getenv("TMPDIR");
    const std::string oldTmp = tmp != nullptr ? tmp : "";
    const bool hadTmp = tmp != nullptr;
    ::setenv("TMPDIR", killed.c_str(), 1);
    EXPECT_EXIT(
        {
            Load();
            Add(kWarehouse, "Warehouse");
            // The device's write is done; its group's runs on this (the
            // GUI) thread, which has not taken the report yet.
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    if (hadTmp)
        ::setenv("TMPDIR", oldTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // What it left is this program folder's now: the device plug-in's
    // database and key, and "Entity".
    std::string left;
    for (const auto &entry : fs::directory_iterator(killed))
        if (fs::is_regular_file(entry.path() / "bin" / "Device"))
            left = (entry.path() / "bin").string() + "/";
    ASSERT_FALSE(left.empty()) << "the killed run left no device";
    const auto ours = [](const std::string &name) {
        return name.rfind("Device", 0) == 0 || name.rfind("Entity", 0) == 0;
    };
    Zezoz::CSingleton<CEntityDBConn>::DestroyInstanceForTest();
    for (const auto &entry : fs::directory_iterator(m_dir))
        if (ours(entry.path().filename().string()))
            fs::remove(entry.path());
    // (Not the killed run's shared-memory index: a fresh one is made.)
    for (const auto &entry : fs::directory_iterator(left)) {
        const std::string name = entry.path().filename().string();
        if (ours(name) && name.find("-shm") == std::string::npos)
            fs::copy_file(entry.path(), m_dir + name);
    }
    fs::remove_all(killed);
    const auto devices = [this] {
        std::vector<StrGUID> guids;
        m_plugin->GetDeviceGUIDs(guids);
        return guids;
    };

    // The start under another process's lock of "Entity": the device is
    // kept and logged in, its group cannot be made; told, nothing lost.
    std::string refusedLine;
    StrGUID guid;
    {
        test::WriteLockHolder lock(m_dir + "Entity");
        ASSERT_TRUE(lock.IsHeld());
        ViewBroker::CInformationMgr::ClearShownNotices();
        ASSERT_NO_FATAL_FAILURE(Load());
        ASSERT_EQ(devices().size(), 1u);
        guid = devices()[0];
        refusedLine = "The device [Warehouse] (guid " + guid +
                      ") has no group, and its group could not be made, error 0/50: it is made at the next start.";
        EXPECT_TRUE(Logged("ERROR", refusedLine));
        int told = 0;
        for (const ViewBroker::CInformationMgr::Notice &n : ViewBroker::CInformationMgr::GetShownNotices())
            told += n.strName == "Warehouse" &&
                    n.strMessage == "make the group of a device that has none failed! It is made at the next start." &&
                    n.strErrorInfo == "The database could not be written.";
        EXPECT_EQ(told, 1);
        EXPECT_FALSE(GM()->FindGroupByDeviceGUID(guid));
    }
    EXPECT_EQ(GroupRows(guid), 0);
    EXPECT_EQ(CountRows("SELECT count(*) FROM Camera WHERE 1 = ?", 1), 0);

    // The start after it: the group, then the cameras of the three enabled
    // channels, bound; the log names the device.
    m_capture->Clear();
    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_EQ(devices(), std::vector<StrGUID>{guid});
    GroupRef group = GM()->FindGroupByDeviceGUID(guid);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetName(), "Warehouse");
    IAbstractDevice *encoder = m_plugin->FindDevice(guid);
    EXPECT_TRUE(group->IsSameDevice(encoder));
    m_plugin->ReleaseDevice(encoder);
    const std::vector<StrGUID> channels = ChannelGUIDs(guid);
    const std::vector<CameraRef> cameras = Cameras(group);
    ASSERT_EQ(cameras.size(), 3u);
    for (size_t i = 0; i < cameras.size(); ++i) {
        EXPECT_EQ(cameras[i]->GetChannelGUID(), channels[i]);
        EXPECT_EQ(cameras[i]->GetChannelValue28(), static_cast<int>(i) + 1) << "bound";
    }
    EXPECT_EQ(GroupRows(guid), 1);
    EXPECT_EQ(CameraRows(group->GetID()), 3);
    EXPECT_TRUE(Logged("WARN", "The device [Warehouse] (guid " + guid +
                                   ") had no group: its group [Warehouse] is made, and its cameras with it."));
    EXPECT_FALSE(Logged("ERROR", refusedLine));

    // A start after that finds nothing to make.
    const ID groupID = group->GetID();
    group = GroupRef();
    m_capture->Clear();
    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_EQ(GM()->GetGroupCount(), 1);
    EXPECT_EQ(CameraRows(groupID), 3);
    for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
        EXPECT_EQ(e.message.find("had no group"), std::string::npos) << e.message;
}

// A configuration file the import would refuse stays out of the archive and
// the export says so; the archive then restores the groups, the devices and
// their key into a fresh program folder, with the sound configuration files.
TEST_F(DevicePluginEndToEndTest, AnExportLeavesOutAConfigurationFileTheImportWouldRefuseAndRestores)
{
    const std::string setup = "<ClientConfig Version=\"2.7.0.1\"><Item0><Value>0</Value></Item0></ClientConfig>";
    const std::string deSetup = "<DESetup Version=\"1\"><AESKey>" + std::string(64, 'a') + "</AESKey><AESIV>" +
                                std::string(32, 'b') + "</AESIV><DBSecret>" + std::string(64, 'c') +
                                "</DBSecret></DESetup>";
    const std::string layout = "<Config><Window Name=\"Main\"/></Config>";
    struct Case
    {
        const char *file; // as the program folder holds it
        std::string damaged;
        const char *told;
    };
    const Case cases[] = {
        {"Setup.xml", setup.substr(0, setup.size() / 2),
         "The configuration file Setup.xml was left out of the archive, since it cannot be used: the document "
         "is not well-formed XML."},
        {"DESetup.xml", "<DESetup Version=\"1\"><AESKey/><AESIV/><DBSecret/></DESetup>",
         "The configuration file DESetup.xml was left out of the archive, since it cannot be used: it is not a "
         "complete data-encryption set-up."},
        {"WidgetLayout/CustomWidgetLayout.xml", layout.substr(0, 12),
         "The configuration file CustomWidgetLayout.xml was left out of the archive, since it cannot be used: "
         "the document is not well-formed XML."},
    };
    const auto write = [](const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    };
    const std::string archive = m_root + "/backup.zip";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_NO_FATAL_FAILURE(FreshFolder());
        fs::create_directories(m_dir + "WidgetLayout");
        write(m_dir + "Setup.xml", setup);
        write(m_dir + "DESetup.xml", deSetup);
        write(m_dir + "WidgetLayout/CustomWidgetLayout.xml", layout);
        write(m_dir + c.file, c.damaged);
        ASSERT_NO_FATAL_FAILURE(Load());
        const StrGUID guid = Add(kFrontGate, "Gate");
        Pump();
        {
            CDBExportImpl impl;
            ViewBroker::CDBExportOperation operation(&impl);
            operation.SetExportedFile(QString::fromStdString(archive));
            ASSERT_EQ(operation.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
            EXPECT_EQ(impl.GetLeftOutMessage().toStdString(), c.told);
        }
        const std::string key = ReadKey();
        ASSERT_NO_FATAL_FAILURE(RestoreIntoAFreshFolder(archive, guid));
        EXPECT_EQ(ReadKey(), key);
        // The sound configuration files wait for the configuration step,
        // the one left out does not.
        for (const char *file : {"Setup.xml", "DESetup.xml", "WidgetLayout/CustomWidgetLayout.xml"})
            EXPECT_EQ(fs::exists(m_dir + "maintain/" + file), std::string(file) != c.file) << file;
        GroupRef group = GM()->FindGroupByDeviceGUID(guid);
        ASSERT_TRUE(group);
        std::vector<CameraRef> cameras = Cameras(group);
        ASSERT_EQ(cameras.size(), 1u);
        EXPECT_TRUE(cameras[0]->GetChannelFlagB()) << "logged in";
        EXPECT_TRUE(ViewBroker::CInformationMgr::GetEvents().empty());
        cameras.clear();
        group = GroupRef();
        Pump();
        PM()->Uninit();
        GM()->Clear();
    }
}

} // namespace

enum class SaveFailure { IOError, Lock };

void PrintTo(SaveFailure failure, std::ostream *os)
{
    *os << (failure == SaveFailure::IOError ? "IOErrorOnTheFlush" : "LockHeldPastTheWait");
}

class NewChannelSaveTest : public DevicePluginEndToEndTest, public ::testing::WithParamInterface<SaveFailure>
{
protected:
    // The warehouse encoder, added with its three enabled channels, gains a
    // fifth channel; at the device's next check the plug-in stores it and a
    // burst makes its camera, whose save fails as fail arranges (it undoes
    // the arrangement when the object it gives back goes). Then the program
    // starts again. What the user was told, what was logged, and what
    // memory and the file held after the failure and after the next start.
    std::string Scenario(const std::function<std::shared_ptr<void>()> &fail)
    {
        Load();
        if (HasFatalFailure())
            return "no plug-in";
        const StrGUID guid = Add(kWarehouse, "Warehouse");
        Pump();
        GroupRef group = GM()->FindGroupByDeviceGUID(guid);
        if (!group || Cameras(group).size() != 3u)
            return "no warehouse";
        const ID groupID = group->GetID();
        if (!DeviceSim::CDeviceNetwork::Instance().Update(kWarehouseSerial, [](DeviceSim::Device &d) {
                d.channels.push_back(DeviceSim::Channel{5, true, "Yard"});
            }))
            return "no fifth channel";
        ViewBroker::CInformationMgr::ClearShownNotices();
        m_capture->Clear();
        {
            const std::shared_ptr<void> failing = fail();
            m_plugin->CheckDevices();
            Pump();
        }
        const std::vector<StrGUID> channels = ChannelGUIDs(guid);
        const StrGUID yard = channels.size() == 5u ? channels[4] : StrGUID();
        std::string outcome = "stored " + std::to_string(channels.size()) + " cameras " +
                              std::to_string(Cameras(group).size()) + " rows " + std::to_string(CameraRows(groupID)) +
                              " told " + std::to_string(Told()) + " logged " + std::to_string(LoggedFailedSave());

        group = GroupRef();
        Restart();
        if (HasFatalFailure())
            return outcome + " no plug-in at the next start";
        group = GM()->FindGroupByDeviceGUID(guid);
        int bound = 0;
        for (const CameraRef &camera : Cameras(group))
            bound += camera->GetChannelGUID() == yard && camera->GetChannelValue28() == 5;
        outcome += " next start cameras " + std::to_string(Cameras(group).size()) + " rows " +
                   std::to_string(CameraRows(groupID)) + " yard " + std::to_string(CameraRowsOfChannel(yard)) +
                   " bound " + std::to_string(bound) + " told " + std::to_string(Told());
        return outcome;
    }

    // Notices of the warehouse's unsaved cameras, told as a failed save.
    int Told()
    {
        int told = 0;
        for (const ViewBroker::CInformationMgr::Notice &n : ViewBroker::CInformationMgr::GetShownNotices())
            told += n.strName == "Warehouse" &&
                    n.strMessage == "save new cameras failed! They are added at the next start." &&
                    n.strErrorInfo == "The database could not be written.";
        return told;
    }

    // Log lines at level Error that say a camera was not saved, and why.
    int LoggedFailedSave()
    {
        const std::string commit = "Failed to commit a device's camera changes to database Entity: they are not saved (";
        int logged = 0;
        for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
            logged += e.level == "ERROR" &&
                      ((e.message.rfind(commit, 0) == 0 && e.message.size() > commit.size() + 2 &&
                        e.message.compare(e.message.size() - 2, 2, ").") == 0) ||
                       (e.message.rfind("Failed to CreateCamera. Channel guid: [", 0) == 0 &&
                        e.message.find("], Error: [0-50].") != std::string::npos));
        return logged;
    }
};

// What each failure leaves, and the next start's repair: the camera of the
// fifth channel is made then and bound to its channel.
const char kNewChannelOutcome[] =
    "stored 5 cameras 3 rows 3 told 1 logged 1 next start cameras 4 rows 4 yard 1 bound 1 told 1";

// A new channel's camera whose save another process's lock refuses (held
// past the wait), or whose commit an I/O error ends (the flush of
// "Entity-wal" fails): the user is told as of any failed save, the log says
// it at level Error, memory holds what the file holds, and the next start
// makes the camera.
TEST_P(NewChannelSaveTest, ACameraWhoseSaveFailedIsToldAndMadeAtTheNextStart)
{
    if (GetParam() == SaveFailure::Lock) {
        EXPECT_EQ(Scenario([this]() -> std::shared_ptr<void> {
                      auto lock = std::make_shared<test::WriteLockHolder>(m_dir + "Entity");
                      EXPECT_TRUE(lock->IsHeld());
                      return lock;
                  }),
                  kNewChannelOutcome);
        return;
    }
    // The disk fails in a process of its own (the test program run again,
    // with the kill shim loaded); the flush names the log by its real path.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test::FailingDisk disk(TALVIX_KILL_SHIM);
    EXPECT_EXIT(
        {
            const std::string outcome = Scenario([this, &disk]() -> std::shared_ptr<void> {
                disk.Fail("fsync " + std::to_string(EIO) + " " +
                          fs::weakly_canonical(m_dir + "Entity-wal").string());
                return std::shared_ptr<void>(nullptr, [](void *) { ::unsetenv("KILLSHIM_FAIL"); });
            });
            std::fprintf(stderr, "outcome: %s\n", outcome.c_str());
            Pump();
            PM()->Uninit();
            fs::remove_all(m_root);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), std::string("outcome: ") + kNewChannelOutcome + "\n");
}

INSTANTIATE_TEST_SUITE_P(Failures, NewChannelSaveTest, ::testing::Values(SaveFailure::IOError, SaveFailure::Lock),
                         [](const ::testing::TestParamInfo<SaveFailure> &info) {
                             return ::testing::PrintToString(info.param);
                         });
