// The camera picture frame with the device plug-in the program loads: a
// camera of a simulated device, whose pictures the plug-in draws on its own
// thread when asked, reaches the frame as the camera parameter dialog shows
// it.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QtTest/QTest>

#include "EventBound.h"
#include "ChanPicFrame.h"
#include "DeviceManagerDelegate.h"
#include "GroupManager.h"
#include "HubFixture.h"
#include "ModifyCameraDlg.h"
#include "PluginManager.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkTest.h"
#include "widgetry/PushButton.h"
#include "widgetry/TargetPath.h"
#include "zezoz/Singleton.h"

using namespace talvix;
namespace fs = std::filesystem;

namespace {

const char kFrontGate[] = "192.0.2.11"; // one channel

CPluginManager *PM()
{
    return Zezoz::CSingleton<CPluginManager>::Instance();
}
CGroupManager *GM()
{
    return Zezoz::CSingleton<CGroupManager>::Instance();
}

// Counts the queued calls each object receives; the objects are only
// compared, never touched.
class MetaCallCounter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++m_counts[watched];
        return false;
    }
    int For(const void *object) const
    {
        auto it = m_counts.find(object);
        return it == m_counts.end() ? 0 : it->second;
    }

private:
    std::map<const void *, int> m_counts;
};

class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

class ChanPicFrameTest : public test::HubTest
{
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const char *db : {"Local", "System"})
            ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase(db));
        ASSERT_NO_FATAL_FAILURE(
            m_folder.ShipPlugins(TALVIX_PLUGIN_LIST, {DEVICE_PLUGIN_FILE}, DEVICEPLUGIN_SCHEMA));
        fs::create_directories(m_dir + "ChannelCapture");
        fs::copy_file(TALVIX_PLACEHOLDER_PICTURE, m_dir + CChanPicFrame::kPlaceholder);
        Widgetry::SetTargetPathForTest(QString::fromStdString(m_dir));
        DevlinkTest::Reset();
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().LoadFile(DEVICESIM_SHIPPED_TABLE));

        PM()->Init();
        m_plugin = dynamic_cast<DevicePlugin::CDeviceManagerDelegate *>(PM()->GetDeviceManager());
        ASSERT_NE(m_plugin, nullptr);
        DevicePlugin::DeviceLoginParam login;
        login.address = kFrontGate;
        login.port = 8000;
        login.user = "admin";
        login.password = "Simulated#2024";
        StrGUID guid;
        Zezoz::ErrorCode error;
        ASSERT_TRUE(m_plugin->AddDevice(login, guid, error)) << error.module << "-" << error.code;
        Pump();
        GroupRef group = GM()->FindGroupByDeviceGUID(guid);
        ASSERT_TRUE(group);
        std::vector<CameraRef> cameras;
        group->GetCameras(cameras);
        ASSERT_EQ(cameras.size(), 1u);
        m_camera = cameras[0];
        ASSERT_TRUE(m_camera->GetChannelFlagB()); // online
        m_picture = m_camera->GetChannelText();
        ASSERT_FALSE(m_picture.empty());
        CallRecorder::Clear();
    }

    void TearDown() override
    {
        m_camera = CameraRef();
        if (m_plugin)
            Pump();
        PM()->Uninit();
        Zezoz::CSingleton<CPluginManager>::DestroyInstanceForTest();
        Widgetry::SetTargetPathForTest(QString());
        HubTest::TearDown();
        DevlinkTest::Reset();
    }

    // The plug-in's reports, the notify loop and what they queued for the
    // GUI thread, until nothing is left.
    void Pump()
    {
        do {
            m_plugin->WaitForReports();
            FlushNotifications();
        } while (DeliverQueuedCalls() > 0);
    }

    // How often the channel was asked to take a picture.
    int Captures() const
    {
        const std::string call =
            "DevicePlugin CChannel::GetChannelFlag33(\"" + m_camera->GetChannelGUID() + "\")";
        int n = 0;
        for (const std::string &text : CallRecorder::Texts("DevicePlugin"))
            n += text == call ? 1 : 0;
        return n;
    }

    void Post(int state)
    {
        m_camera->PostNotification(ICameraObserver::Param(m_camera->GetID(), state, std::string()));
    }

    // The colour the frame shows near its top-left corner, and that of a
    // picture file there.
    static QString Shown(CChanPicFrame *frame)
    {
        return QColor(frame->grab().toImage().pixel(10, 10)).name();
    }
    static QString InFile(const std::string &path)
    {
        const QImage image(QString::fromStdString(path));
        EXPECT_FALSE(image.isNull()) << path;
        return image.isNull() ? QString() : QColor(image.pixel(10, 10)).name();
    }
    std::string Placeholder() const { return m_dir + CChanPicFrame::kPlaceholder; }
    void WritePicture(Qt::GlobalColor colour)
    {
        QImage image(352, 288, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(m_picture), "PNG"));
    }

    DevicePlugin::CDeviceManagerDelegate *m_plugin = nullptr;
    CameraRef m_camera;
    std::string m_picture;
};

TEST_F(ChanPicFrameTest, ACameraWithoutAPictureShowsThePlaceholderUntilTheDeviceDrawsOne)
{
    ASSERT_FALSE(fs::exists(m_picture));
    CModifyCameraDlg dialog(m_camera);
    auto *frame = dialog.findChild<CChanPicFrame *>("m_pChanPicFrame");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Shown(frame), InFile(Placeholder()));
    EXPECT_EQ(Captures(), 1);

    Pump(); // drawn on the plug-in's thread, announced with state 7
    ASSERT_TRUE(fs::exists(m_picture));
    const QString first = InFile(m_picture);
    EXPECT_NE(first, InFile(Placeholder()));
    EXPECT_EQ(Shown(frame), first);
    EXPECT_EQ(Captures(), 1);

    // Refresh has the device draw again; each picture differs.
    QTest::mouseClick(dialog.findChild<Widgetry::CPushButton *>("m_pRefreshPicBtn"),
                      Qt::LeftButton);
    EXPECT_EQ(Captures(), 2);
    Pump();
    EXPECT_NE(InFile(m_picture), first);
    EXPECT_EQ(Shown(frame), InFile(m_picture));
}

TEST_F(ChanPicFrameTest, OnlyStateSevenShowsANewPicture)
{
    CChanPicFrame frame;
    frame.resize(352, 288);
    frame.SetCamera(m_camera);
    Pump();
    const QString drawn = Shown(&frame);
    ASSERT_EQ(drawn, InFile(m_picture));

    ASSERT_NO_FATAL_FAILURE(WritePicture(Qt::red));
    for (int state : {0, 2, 3, 4, 8, 11})
        Post(state);
    Pump();
    EXPECT_EQ(Shown(&frame), drawn);
    Post(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    Pump();
    EXPECT_EQ(Shown(&frame), QColor(Qt::red).name());
    EXPECT_EQ(Captures(), 1); // at binding only
}

TEST_F(ChanPicFrameTest, AFrameLetGoOfItsCameraFollowsItNoMore)
{
    CChanPicFrame frame;
    frame.SetCamera(m_camera);
    Pump();
    const QString drawn = Shown(&frame);

    frame.ClearCamera();
    ASSERT_NO_FATAL_FAILURE(WritePicture(Qt::blue));
    Post(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    Pump();
    EXPECT_EQ(Shown(&frame), drawn);
    frame.RefreshPicture();
    frame.UpdatePicture();
    EXPECT_EQ(Captures(), 1);
    EXPECT_EQ(Shown(&frame), drawn);

    // Bound again, to a channel that has its picture: shown at once, none asked for.
    frame.SetCamera(m_camera);
    EXPECT_EQ(Shown(&frame), QColor(Qt::blue).name());
    EXPECT_EQ(Captures(), 1);

    // Bound to none: empty, and deaf to the camera.
    frame.SetCamera(CameraRef());
    auto *label = frame.findChild<QLabel *>("label");
    EXPECT_TRUE(label->pixmap(Qt::ReturnByValue).isNull());
    Post(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    Pump();
    EXPECT_TRUE(label->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(ChanPicFrameTest, AnOfflineCameraIsNotAskedForAPicture)
{
    // The channel reports that its device went offline.
    m_camera->UpdateChannelState(IAbstractChannelObserver::Param(m_camera->GetChannelGUID(), 3));
    Pump();
    ASSERT_FALSE(m_camera->GetChannelFlagB());
    CallRecorder::Clear();

    CChanPicFrame frame;
    frame.SetCamera(m_camera);
    frame.RefreshPicture();
    EXPECT_EQ(Captures(), 0);
    EXPECT_EQ(Shown(&frame), InFile(Placeholder()));
}

TEST_F(ChanPicFrameTest, ADialogDestroyedWithNotificationsQueuedGetsNoneOfThem)
{
    MetaCallCounter calls;
    QCoreApplication::instance()->installEventFilter(&calls);
    auto dialog = std::make_unique<CModifyCameraDlg>(m_camera);
    const CChanPicFrame *frame = dialog->findChild<CChanPicFrame *>("m_pChanPicFrame");
    Pump();
    const int before = calls.For(frame);

    // While the dialog lives they arrive, queued to the GUI thread.
    for (int i = 0; i < 3; ++i)
        Post(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    FlushNotifications();
    EXPECT_EQ(calls.For(frame), before);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calls.For(frame), before + 3);

    // Queued, and some still on their way, when the dialog goes.
    for (int i = 0; i < 3; ++i)
        Post(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    FlushNotifications();
    for (int i = 0; i < 50; ++i)
        Post(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    dialog.reset();
    // And none reaches the frame once it is gone.
    Post(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    FlushNotifications();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::instance()->removeEventFilter(&calls);
    EXPECT_EQ(calls.For(frame), before + 3);
}

TEST_F(ChanPicFrameTest, AShownDialogStopsPainting)
{
    // The name field's blinking cursor repaints the dialog behind it.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    struct RestoreFlash
    {
        int ms;
        ~RestoreFlash() { QApplication::setCursorFlashTime(ms); }
    } restore{flashTime};
    CModifyCameraDlg dialog(m_camera);
    Pump();
    PaintCounter paints;
    dialog.installEventFilter(&paints);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, talvix::test::kEventBoundMs));
    // The device's picture may come late on a loaded machine; its paint is
    // not a repaint loop.
    auto *frame = dialog.findChild<CChanPicFrame *>("m_pChanPicFrame");
    ASSERT_NE(frame, nullptr);
    for (int round = 0; round < 500 && Shown(frame) != InFile(m_picture); ++round)
        QTest::qWait(20);
    // Settled: a quarter of a second without a paint, however slow the
    // machine (a frame that keeps repainting itself never gets there).
    int quiet = 0;
    int last = paints.count;
    for (int round = 0; round < 500 && quiet < 12; ++round) {
        QTest::qWait(20);
        quiet = paints.count == last ? quiet + 1 : 0;
        last = paints.count;
    }
    ASSERT_GE(quiet, 12) << "still painting";
    const int settled = paints.count;
    EXPECT_GT(settled, 0);
    for (int round = 0; round < 10; ++round)
        QTest::qWait(20);
    EXPECT_EQ(paints.count, settled);
    EXPECT_EQ(Shown(frame), InFile(m_picture));
}

} // namespace
