// The live view over the device plug-in the program loads, the entity model
// and "Local", as the program shows a site of three devices of the simulated
// network: one is offline when the program starts and comes back later,
// another is lost while its tile shows a picture. The loss travels as in the
// program: the device SDK's link exception, its loop, the network hub on
// this (the GUI) thread, the plug-in's log-out and the camera's notification.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPluginLoader>
#include <QPushButton>
#include <QtTest/QTest>

#include "BaseDBConn.h"
#include "DevicePluginHostFixture.h"
#include "EventBound.h"
#include "GroupManager.h"
#include "GroupManagerDelegate.h"
#include "LocalDataManager.h"
#include "LocalDataManagerDelegate.h"
#include "PluginInterface.h"
#include "PluginViewProvider.h"
#include "SDKException.h"
#include "SystemManager.h"
#include "SystemManagerDelegate.h"
#include "zezoz/LogCapture.h"
#include "zezoz/MessageLoop.h"

using namespace talvix;
namespace fs = std::filesystem;

namespace {

// The bound of a wait for the stand-in devices' pictures: only a run that
// never shows them meets it, also in a sanitizer build on a loaded machine.
constexpr int kWaitMs = talvix::test::kEventBoundMs;

const char kFrontGate[] = "192.0.2.11"; // one channel, "Front Gate"
const char kFrontGateSerial[] = "RUDIC-000000011";
const char kLobby[] = "192.0.2.12"; // one channel, "Lobby"
const char kLobbySerial[] = "RUDIC-000000012";
const char kWarehouse[] = "192.0.2.13"; // "Dock 1", "Dock 2", "Aisle" on

CGroupManager *GM() { return Zezoz::CSingleton<CGroupManager>::Instance(); }
CLocalDataManager *Local() { return Zezoz::CSingleton<CLocalDataManager>::Instance(); }
Zezoz::CMessageLoopBase *SdkLoop() { return Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::Instance(); }

class LiveViewSiteTest : public test::DevicePluginHostTest
{
protected:
    void SetUp() override
    {
        DevicePluginHostTest::SetUp();
        if (HasFatalFailure())
            return;
        Local()->Init();
        ASSERT_NE(Local()->GetLocalFile(), nullptr);
        Zezoz::CSingleton<CSystemManager>::Instance()->Load();
        SdkLoop()->Start();
        Zezoz::CSingleton<CSDKException>::Instance()->RegisterSDKExceptionCallBack();
    }

    void TearDown() override
    {
        // The view gives its cameras and channels back before the plug-ins go.
        if (m_live != nullptr)
            m_live->Uninit();
        Zezoz::CSingleton<CSDKException>::Instance()->UnregisterSDKExceptionCallBack();
        DevlinkTest::Reset();
        Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::DestroyInstanceForTest();
        Zezoz::CSingleton<CSDKException>::DestroyInstanceForTest();
        DevicePluginHostTest::TearDown();
        Local()->Uninit();
        Zezoz::CSingleton<CLocalDataManager>::DestroyInstanceForTest();
        Zezoz::CSingleton<CLocalDBConn>::DestroyInstanceForTest();
        Zezoz::CSingleton<CSystemManager>::DestroyInstanceForTest();
    }

    // The live view plug-in with the managers the program hands it, its
    // main view shown.
    QWidget *ShowLiveView()
    {
        QPluginLoader loader(QStringLiteral(TALVIX_PROGRAM_DIR "plugins/libMainViewPlugin.so"));
        m_live = qobject_cast<IClientAppPluginAPI *>(loader.instance());
        EXPECT_NE(m_live, nullptr) << loader.errorString().toStdString();
        if (m_live == nullptr)
            return nullptr;
        m_live->SetGroupManager(&m_groups);
        m_live->SetDeviceManager(m_plugin);
        m_live->SetSystemManager(&m_system);
        m_live->SetLocalDataManager(&m_local);
        EXPECT_TRUE(m_live->Init());
        QWidget *page = m_live->GetViewProvider()->GetMainView()->GetWidget();
        page->resize(1000, 700);
        page->show();
        return page;
    }

    static QFrame *TileOf(QWidget *page, const QString &name)
    {
        for (QFrame *tile : page->findChildren<QFrame *>(QStringLiteral("CameraTile")))
            if (tile->findChild<QLabel *>(QStringLiteral("TileName"))->text() == name)
                return tile;
        return nullptr;
    }
    static QLabel *PictureOf(QFrame *tile) { return tile->findChild<QLabel *>(QStringLiteral("TilePicture")); }
    static bool ShowsPicture(QFrame *tile) { return !PictureOf(tile)->pixmap(Qt::ReturnByValue).isNull(); }
    static QString StatusOf(QFrame *tile) { return tile->findChild<QLabel *>(QStringLiteral("TileStatus"))->text(); }
    static QPushButton *Button(QFrame *tile, const char *name) { return tile->findChild<QPushButton *>(QLatin1String(name)); }

    // The plug-in's reports and what they queue until the condition holds.
    bool Until(const std::function<bool()> &condition)
    {
        return QTest::qWaitFor([&] {
            Pump();
            QCoreApplication::processEvents();
            return condition();
        }, kWaitMs);
    }

    ID CameraOf(const StrGUID &device)
    {
        GroupRef group = GM()->FindGroupByDeviceGUID(device);
        std::vector<CameraRef> cameras;
        if (group)
            group->GetCameras(cameras);
        return cameras.empty() ? INVALID_ID : cameras[0]->GetID();
    }
    std::string ChannelPictureOf(const StrGUID &device)
    {
        std::vector<IAbstractChannel *> channels;
        m_plugin->GetChannels(channels, device);
        std::string path;
        for (IAbstractChannel *channel : channels) {
            if (path.empty())
                path = channel->GetChannelText32();
            m_plugin->ReleaseChannel(channel);
        }
        return path;
    }
    // What is stored of the camera: files of the picture and clip folders,
    // and its rows of "Local".
    QStringList Stored(ID camera)
    {
        QStringList stored = QDir(QString::fromStdString(m_dir + "shots")).entryList(QDir::Files) +
                             QDir(QString::fromStdString(m_dir + "clips")).entryList(QDir::Files);
        std::vector<PictureFileRecord> pictures;
        Local()->GetLocalFile()->QueryPictureFiles(pictures, camera, 0, QDateTime::currentSecsSinceEpoch() + 60);
        for (const PictureFileRecord &row : pictures)
            stored << QStringLiteral("picture row ") + QString::fromStdString(row.FilePath);
        std::vector<VideoFileRecord> clips;
        Local()->GetLocalFile()->QueryVideoFiles(clips, camera, 0, QDateTime::currentSecsSinceEpoch() + 60);
        for (const VideoFileRecord &row : clips)
            stored << QStringLiteral("clip row ") + QString::fromStdString(row.FilePath);
        return stored;
    }

    CGroupManagerDeletage m_groups;
    CSystemManagerDelegate m_system;
    CLocalDataManagerDelegate m_local;
    IClientAppPluginAPI *m_live = nullptr;
};

} // namespace

TEST_F(LiveViewSiteTest, AnOfflineDevicesCamerasShowOfflineStoreNothingAndGetAPictureWhenItIsBack)
{
    ASSERT_NO_FATAL_FAILURE(Load());
    const StrGUID gate = Add(kFrontGate, "Front Gate");
    const StrGUID lobby = Add(kLobby, "Lobby");
    Add(kWarehouse, "Warehouse");
    // The program starts again while the lobby is off the network.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline(kLobbySerial, false));
    Pump();
    PM()->Uninit();
    GM()->Clear();
    ASSERT_NO_FATAL_FAILURE(Load());
    Pump();
    CSystemConfig *config = Zezoz::CSingleton<CSystemManager>::Instance()->GetSystemConfig();
    config->SetSnapshotPicType(0);
    ASSERT_TRUE(config->SetPictureSavedPath(m_dir + "shots"));
    ASSERT_TRUE(config->SetVideoSavedPath(m_dir + "clips"));

    QWidget *page = ShowLiveView();
    ASSERT_NE(page, nullptr);
    const QStringList online = {"Front Gate / Front Gate", "Warehouse / Dock 1", "Warehouse / Dock 2",
                                "Warehouse / Aisle"};
    ASSERT_TRUE(Until([&] {
        for (const QString &name : online)
            if (TileOf(page, name) == nullptr || !ShowsPicture(TileOf(page, name)))
                return false;
        return TileOf(page, "Lobby / Lobby") != nullptr;
    })) << "the online cameras' pictures";
    QFrame *lobbyTile = TileOf(page, "Lobby / Lobby");
    EXPECT_EQ(PictureOf(lobbyTile)->text(), "Offline");
    EXPECT_FALSE(ShowsPicture(lobbyTile));
    const std::string lobbyPicture = ChannelPictureOf(lobby);
    ASSERT_FALSE(lobbyPicture.empty());
    EXPECT_FALSE(fs::exists(lobbyPicture)) << "the offline device drew nothing";

    QTest::mouseClick(Button(lobbyTile, "SnapshotButton"), Qt::LeftButton);
    EXPECT_EQ(StatusOf(lobbyTile), "The camera is offline: no snapshot was taken.");
    QTest::mouseClick(Button(lobbyTile, "RecordButton"), Qt::LeftButton);
    EXPECT_FALSE(Button(lobbyTile, "RecordButton")->isChecked());
    EXPECT_EQ(StatusOf(lobbyTile), "The camera is offline: nothing was recorded.");
    EXPECT_FALSE(m_live->GetViewProvider()->GetMainView()->IsBusy());
    EXPECT_EQ(Stored(CameraOf(lobby)), QStringList());

    // Back on the network: logged in at the next check, asked for a picture,
    // and it shows.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline(kLobbySerial, true));
    m_plugin->CheckDevices();
    ASSERT_TRUE(Until([&] { return ShowsPicture(lobbyTile); })) << PictureOf(lobbyTile)->text().toStdString();
    EXPECT_TRUE(fs::exists(lobbyPicture));
    EXPECT_EQ(StatusOf(lobbyTile), "") << "the offline line no longer holds";

    // The front gate is lost while its tile shows a picture.
    QFrame *gateTile = TileOf(page, "Front Gate / Front Gate");
    ASSERT_TRUE(DevlinkTest::LoseDevice(kFrontGateSerial));
    DevlinkTest::WaitForCallbacks();
    ASSERT_TRUE(SdkLoop()->Flush());
    ASSERT_TRUE(Until([&] { return PictureOf(gateTile)->text() == "Offline"; }));
    EXPECT_FALSE(ShowsPicture(gateTile)) << "the picture from before the loss is gone";
    QTest::mouseClick(Button(gateTile, "SnapshotButton"), Qt::LeftButton);
    EXPECT_EQ(StatusOf(gateTile), "The camera is offline: no snapshot was taken.");
    EXPECT_EQ(Stored(CameraOf(gate)), QStringList());
    EXPECT_TRUE(ShowsPicture(lobbyTile));
    page->hide();
}

// A picture or clip folder where nothing can be stored (a file of the
// user's in its place): the tile names the folder, and the log has a Warn
// line with the tile's text, the folder that could not be made for the file
// and the system's error with its number.
TEST_F(LiveViewSiteTest, APictureOrClipThatCannotBeStoredIsLoggedWithTheFolderAndWhy)
{
    ASSERT_NO_FATAL_FAILURE(Load());
    const StrGUID gate = Add(kFrontGate, "Front Gate");
    // The program starts again with the device in its list.
    Pump();
    PM()->Uninit();
    GM()->Clear();
    ASSERT_NO_FATAL_FAILURE(Load());
    Pump();
    const std::string inTheWay = m_dir + "in-the-way";
    std::ofstream(inTheWay) << "the user's";
    CSystemConfig *config = Zezoz::CSingleton<CSystemManager>::Instance()->GetSystemConfig();
    config->SetSnapshotPicType(0);
    ASSERT_TRUE(config->SetPictureSavedPath(inTheWay));
    ASSERT_TRUE(config->SetVideoSavedPath(inTheWay));
    QWidget *page = ShowLiveView();
    ASSERT_NE(page, nullptr);
    QFrame *tile = nullptr;
    ASSERT_TRUE(Until([&] {
        tile = TileOf(page, "Front Gate / Front Gate");
        return tile != nullptr && ShowsPicture(tile);
    }));
    auto capture = Zezoz::CCaptureAppender::Attach();
    const struct
    {
        const char *what;
        std::function<void()> take;
    } cases[] = {
        {"snapshot", [&] { QTest::mouseClick(Button(tile, "SnapshotButton"), Qt::LeftButton); }},
        {"recording",
         [&] {
             QTest::mouseClick(Button(tile, "RecordButton"), Qt::LeftButton);
             QTest::mouseClick(Button(tile, "RecordButton"), Qt::LeftButton);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        capture->Clear();
        c.take();
        const std::string told =
            "The " + std::string(c.what) + " could not be stored in " + inTheWay + "/.";
        EXPECT_EQ(StatusOf(tile).toStdString(), told);
        std::vector<std::string> warned;
        for (const Zezoz::CCapturedLogEvent &event : capture->Events())
            if (event.level == "WARN")
                warned.push_back(event.message);
        ASSERT_EQ(warned.size(), 1u) << ::testing::PrintToString(warned);
        EXPECT_EQ(warned[0], told + " The folder [" + inTheWay + "] could not be made: Not a directory (errno 20).");
    }
    capture->Detach();
    EXPECT_EQ(Stored(CameraOf(gate)), QStringList()) << "nothing entered into Local";
    page->hide();
}
