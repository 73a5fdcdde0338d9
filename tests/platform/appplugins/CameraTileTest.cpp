// A camera tile of the live view built on its own, with a pool of the test's
// for its reads, over a fake channel: what it asks of the channel, when it
// reads, which picture lands last, and an offline camera. A picture file
// named "*.held" holds "#rrggbb" and is read by an image format of the
// test's own, which waits until the test lets it through: a read that is
// still under way.
#define QT_STATICPLUGIN // the format plug-in below is built into the test
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QLabel>
#include <QPixmap>
#include <QPluginLoader>
#include <QPushButton>
#include <QtPlugin>
#include <QPluginLoader>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include "CameraTile.h"
#include "FakeDeviceManager.h"
#include "FakeGroupManager.h"
#include "callrecorder/CallRecorder.h"

using namespace talvix;
using AppPlugins::CCameraTile;

// Colours in failure messages by name; "none" for no picture.
void PrintTo(const QColor &colour, std::ostream *out)
{
    *out << (colour.isValid() ? colour.name().toStdString() : std::string("none"));
}

// Reads of "*.held" files pass one at a time as the test lets them.
QSemaphore &HeldReads()
{
    static QSemaphore passes;
    return passes;
}

class HeldPictureHandler : public QImageIOHandler
{
public:
    bool canRead() const override { return true; }
    bool read(QImage *image) override
    {
        HeldReads().acquire();
        const QColor colour(QString::fromLatin1(device()->readAll().trimmed()));
        *image = QImage(160, 120, QImage::Format_RGB32);
        image->fill(colour);
        return colour.isValid();
    }
};

class HeldPicturePlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "HeldPicture.json")

public:
    Capabilities capabilities(QIODevice *, const QByteArray &format) const override
    {
        return format == "held" ? CanRead : Capabilities();
    }
    QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override
    {
        auto *handler = new HeldPictureHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

Q_IMPORT_PLUGIN(HeldPicturePlugin)

namespace {

const QColor kBlue(30, 60, 200);
const QColor kRed(200, 40, 40);
const QColor kGreen(40, 170, 60);

QByteArray Png(const QColor &colour)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class CameraTileTest : public ::testing::Test
{
protected:
    // The picture plug-in's instance is made on first use, without a lock:
    // made here, before any reader thread, the writes and the reads of the
    // pictures only find it.
    static void SetUpTestSuite() { QPluginLoader::staticInstances(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        CallRecorder::Clear();
        // As many readers as the view has: two reads could run at once.
        m_pool.setMaxThreadCount(2);
        m_groups.cameraNames = {"Door"};
        auto device = m_devices.MakeDevice("device-4", "Gate", 0);
        m_channel = std::make_shared<fakes::FakeChannel>("channel-1", fakes::FakeChannelValues());
        device->channels.push_back(m_channel);
        m_devices.AddDevice(device);
    }

    void TearDown() override
    {
        // However the test ended, no read stays held.
        HeldReads().release(8);
        m_window.reset();
        m_pool.waitForDone();
        HeldReads().acquire(HeldReads().available());
        EXPECT_EQ(0, m_groups.handedOut) << "the tile gives its camera back";
        EXPECT_EQ(0, m_devices.OutstandingChannelHandles());
    }

    // The tile of camera 1 ("channel-1") in a window of its own, not shown yet.
    CCameraTile *MakeTile()
    {
        std::vector<ICamera *> cameras;
        EXPECT_TRUE(m_groups.GetCameras(cameras, 4));
        AppPlugins::ViewContext context;
        context.groups = &m_groups;
        context.devices = &m_devices;
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_tile = new CCameraTile(cameras.at(0), QStringLiteral("Gate / Door"), context, &m_pool, m_window.get());
        layout->addWidget(m_tile);
        return m_tile;
    }

    QString Path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    void WritePicture(const QString &path, const QColor &colour)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(Png(colour)), Png(colour).size());
    }
    // A picture whose read waits until Pass.
    void WriteHeldPicture(const QString &path, const QColor &colour)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(colour.name().toLatin1());
    }
    static void Pass() { HeldReads().release(); }

    // What the device plug-in answers of the channel: its picture file and
    // whether its device is logged in.
    void SetChannel(const QString &picture, bool online)
    {
        fakes::FakeChannelValues values = m_channel->Values();
        values.texts[32] = picture.toStdString();
        values.flag30 = online;
        m_channel->SetValues(values);
    }
    // The camera's notification, as the notify loop calls the tile.
    void Say(ICameraObserver::State state)
    {
        m_tile->UpdateCameraState(ICameraObserver::Param(1, state, std::string()));
    }

    // The tile's reads of picture files so far.
    static int Reads()
    {
        int reads = 0;
        for (const CallRecorder::Call &call : CallRecorder::Calls("MainViewPlugin"))
            reads += call.operation == "CCameraTile::LoadPicture" ? 1 : 0;
        return reads;
    }
    int Asked() { return m_channel->Flag33Calls(); }
    QLabel *Picture() const { return m_tile->findChild<QLabel *>(QStringLiteral("TilePicture")); }
    // The colour in the middle of the picture shown; invalid when none is.
    QColor Shown() const
    {
        const QPixmap pixmap = Picture()->pixmap(Qt::ReturnByValue);
        return pixmap.isNull() ? QColor() : QColor(pixmap.toImage().pixel(pixmap.width() / 2, pixmap.height() / 2));
    }

    // Until the tile has nothing left to read: the camera's notifications
    // delivered, the reads run and their pictures landed.
    void Settle()
    {
        int before;
        do {
            before = Reads();
            QCoreApplication::processEvents();
            m_pool.waitForDone();
            QCoreApplication::processEvents();
        } while (m_pool.activeThreadCount() > 0 || Reads() != before);
    }

    // Returns once every reader free now has run what was queued before.
    void RunQueued()
    {
        QSemaphore done;
        m_pool.start([&done] { done.release(); });
        done.acquire();
        QCoreApplication::processEvents();
    }

    // Declared first: it goes last, once the tile's reads are through.
    QThreadPool m_pool;
    QTemporaryDir m_dir;
    fakes::FakeGroupManager m_groups;
    fakes::FakeDeviceManager m_devices;
    std::shared_ptr<fakes::FakeChannel> m_channel;
    std::unique_ptr<QWidget> m_window;
    CCameraTile *m_tile = nullptr;
};

} // namespace

// What a tile asks of its channel when it first shows: a channel with a
// picture is not asked for another, one without is asked once; an offline
// camera is neither asked nor read, whatever file it has from before.
TEST_F(CameraTileTest, AtItsFirstShowATileAsksOnlyAnOnlineChannelWithoutAPicture)
{
    struct Case
    {
        const char *name;
        bool picture;
        bool online;
        int asked;
        const char *text; // shown in place of a picture; null: the picture
    };
    const Case cases[] = {
        {"a picture, online", true, true, 0, nullptr},
        {"no picture, online", false, true, 1, "No picture"},
        {"a picture from before, offline", true, false, 0, "Offline"},
        {"no picture, offline", false, false, 0, "Offline"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CallRecorder::Clear();
        const int askedBefore = Asked();
        WritePicture(Path("door.png"), kBlue);
        SetChannel(c.picture ? Path("door.png") : Path("none.png"), c.online);
        MakeTile();
        m_window->show();
        Settle();
        EXPECT_EQ(c.asked, Asked() - askedBefore);
        EXPECT_EQ(c.text == nullptr ? 1 : 0, Reads());
        if (c.text == nullptr)
            EXPECT_EQ(kBlue, Shown());
        else
            EXPECT_EQ(c.text, Picture()->text());
        // Seen again: nothing more is asked or read.
        m_window->hide();
        m_window->show();
        Settle();
        EXPECT_EQ(c.asked, Asked() - askedBefore);
        EXPECT_EQ(c.text == nullptr ? 1 : 0, Reads());
        m_window.reset();
    }
}

// A capture that comes while a read runs is read after it, never beside it:
// the picture that lands last is the newest.
TEST_F(CameraTileTest, ThePictureThatLandsLastIsTheNewest)
{
    WriteHeldPicture(Path("first.held"), kBlue);
    SetChannel(Path("first.held"), true);
    MakeTile();
    m_window->show();
    ASSERT_TRUE(CallRecorder::WaitFor("MainViewPlugin", "CCameraTile::LoadPicture", 1));

    // A newer picture is captured while the first is read.
    WritePicture(Path("second.png"), kRed);
    SetChannel(Path("second.png"), true);
    Say(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    QCoreApplication::processEvents();
    RunQueued(); // whatever the other reader was given is through
    Pass();
    Settle();
    EXPECT_EQ(2, Reads());
    EXPECT_EQ(kRed, Shown()) << "the newer picture is on show";
}

// A hidden tile reads nothing; seen again, it reads the newest picture once.
TEST_F(CameraTileTest, AHiddenTileReadsNothingAndTheNewestPictureOnceSeenAgain)
{
    WritePicture(Path("first.png"), kBlue);
    SetChannel(Path("first.png"), true);
    MakeTile();
    m_window->show();
    Settle();
    ASSERT_EQ(1, Reads());
    ASSERT_EQ(kBlue, Shown());

    m_window->hide();
    WritePicture(Path("second.png"), kRed);
    SetChannel(Path("second.png"), true);
    Say(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    Say(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    Settle();
    EXPECT_EQ(1, Reads()) << "nothing read while hidden";

    m_window->show();
    Settle();
    EXPECT_EQ(2, Reads());
    EXPECT_EQ(kRed, Shown());
}

// A camera that goes offline shows "Offline" at once, also when a read of
// its last picture lands later; Snapshot and Record refuse. Back online it
// asks for a picture of now (once seen, when it came back while hidden).
TEST_F(CameraTileTest, ACameraThatGoesOfflineShowsOfflineAndRefusesUntilItIsBack)
{
    WritePicture(Path("first.png"), kBlue);
    SetChannel(Path("first.png"), true);
    MakeTile();
    m_window->show();
    Settle();
    ASSERT_EQ(kBlue, Shown());
    ASSERT_EQ(0, Asked());

    // A new picture is being read when the device goes.
    WriteHeldPicture(Path("second.held"), kRed);
    SetChannel(Path("second.held"), true);
    Say(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    QCoreApplication::processEvents();
    ASSERT_TRUE(CallRecorder::WaitFor("MainViewPlugin", "CCameraTile::LoadPicture", 2));
    SetChannel(Path("second.held"), false);
    Say(ICameraObserver::CAMERA_CHANNEL_OFFLINE);
    QCoreApplication::processEvents();
    EXPECT_EQ("Offline", Picture()->text());
    EXPECT_FALSE(Shown().isValid()) << "the picture from before is gone";
    Pass();
    Settle();
    EXPECT_EQ("Offline", Picture()->text());
    EXPECT_FALSE(Shown().isValid()) << "a read that lands after the camera went is not shown";

    auto *status = m_tile->findChild<QLabel *>(QStringLiteral("TileStatus"));
    m_tile->findChild<QPushButton *>(QStringLiteral("SnapshotButton"))->click();
    EXPECT_EQ("The camera is offline: no snapshot was taken.", status->text());
    auto *record = m_tile->findChild<QPushButton *>(QStringLiteral("RecordButton"));
    record->click();
    EXPECT_FALSE(record->isChecked());
    EXPECT_EQ("The camera is offline: nothing was recorded.", status->text());
    EXPECT_EQ(0, Asked());

    // Back online: a picture of now is asked for, and shown once captured.
    WritePicture(Path("third.png"), kGreen);
    SetChannel(Path("third.png"), true);
    Say(ICameraObserver::CAMERA_CHANNEL_ONLINE);
    Settle();
    EXPECT_EQ(1, Asked());
    Say(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    Settle();
    EXPECT_EQ(kGreen, Shown());

    // Gone and back while hidden: asked once it is seen again.
    m_window->hide();
    SetChannel(Path("third.png"), false);
    Say(ICameraObserver::CAMERA_CHANNEL_OFFLINE);
    SetChannel(Path("third.png"), true);
    Say(ICameraObserver::CAMERA_CHANNEL_ONLINE);
    Settle();
    EXPECT_EQ(1, Asked());
    m_window->show();
    Settle();
    EXPECT_EQ(2, Asked());
}

// A status about the camera being offline or without a picture goes once
// that no longer holds; what happened to a recording stays.
TEST_F(CameraTileTest, AStatusThatNoLongerHoldsGoes)
{
    SetChannel(Path("none.png"), true);
    MakeTile();
    m_window->show();
    Settle();
    auto *status = m_tile->findChild<QLabel *>(QStringLiteral("TileStatus"));
    auto *snapshot = m_tile->findChild<QPushButton *>(QStringLiteral("SnapshotButton"));
    auto *record = m_tile->findChild<QPushButton *>(QStringLiteral("RecordButton"));
    record->click();
    ASSERT_EQ("No picture from this camera yet.", status->text());
    SetChannel(Path("none.png"), false);
    Say(ICameraObserver::CAMERA_CHANNEL_OFFLINE);
    SetChannel(Path("none.png"), true);
    Say(ICameraObserver::CAMERA_CHANNEL_ONLINE);
    Settle();
    EXPECT_EQ("No picture from this camera yet.", status->text()) << "still none";
    WritePicture(Path("first.png"), kBlue);
    SetChannel(Path("first.png"), true);
    Say(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    Settle();
    ASSERT_EQ(kBlue, Shown());
    EXPECT_EQ("", status->text()) << "the picture is there";

    // Offline: both refusals go once the camera is back, before its new
    // picture comes.
    for (QPushButton *button : {snapshot, record}) {
        SetChannel(Path("first.png"), false);
        Say(ICameraObserver::CAMERA_CHANNEL_OFFLINE);
        Settle();
        button->click();
        ASSERT_TRUE(status->text().startsWith("The camera is offline")) << status->text().toStdString();
        SetChannel(Path("first.png"), true);
        Say(ICameraObserver::CAMERA_CHANNEL_ONLINE);
        QCoreApplication::processEvents();
        EXPECT_EQ("", status->text());
        Settle();
    }

    // A recording the camera's loss ended: its outcome stays, the loss goes.
    record->click();
    ASSERT_TRUE(record->isChecked());
    SetChannel(Path("first.png"), false);
    Say(ICameraObserver::CAMERA_CHANNEL_OFFLINE);
    Settle();
    EXPECT_EQ("The camera went offline. The recording could not be stored.", status->text());
    SetChannel(Path("first.png"), true);
    Say(ICameraObserver::CAMERA_CHANNEL_ONLINE);
    Settle();
    EXPECT_EQ("The recording could not be stored.", status->text());
    snapshot->click();
    EXPECT_EQ("Pictures cannot be stored now.", status->text());
    SetChannel(Path("first.png"), false);
    Say(ICameraObserver::CAMERA_CHANNEL_OFFLINE);
    SetChannel(Path("first.png"), true);
    Say(ICameraObserver::CAMERA_CHANNEL_ONLINE);
    Say(ICameraObserver::CAMERA_PICTURE_CAPTURED);
    Settle();
    EXPECT_EQ("Pictures cannot be stored now.", status->text()) << "it still holds";
}

// A status too long for two lines shows two, cut in the middle of the
// second, with the whole text as the tool tip; the buttons stay.
TEST_F(CameraTileTest, ALongStatusKeepsToTwoLines)
{
    SetChannel(Path("none.png"), false);
    MakeTile();
    QFont large = m_tile->font();
    large.setPointSize(22);
    m_tile->setFont(large);
    m_window->show();
    Settle();
    auto *status = m_tile->findChild<QLabel *>(QStringLiteral("TileStatus"));
    auto *snapshot = m_tile->findChild<QPushButton *>(QStringLiteral("SnapshotButton"));
    const QRect before = snapshot->geometry();
    const int height = status->height();
    EXPECT_GE(status->contentsRect().height(), 2 * status->fontMetrics().lineSpacing());

    snapshot->click();
    QCoreApplication::processEvents();
    const QString text = "The camera is offline: no snapshot was taken.";
    EXPECT_EQ(text, status->text());
    EXPECT_EQ(text, status->toolTip());
    const QStringList lines = m_tile->GetStatusLines();
    ASSERT_EQ(2, lines.size());
    EXPECT_TRUE(text.startsWith(lines[0])) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QChar(0x2026))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("taken.")) << "cut in its middle: " << lines[1].toStdString();
    for (const QString &line : lines)
        EXPECT_LE(status->fontMetrics().horizontalAdvance(line), status->contentsRect().width()) << line.toStdString();
    EXPECT_EQ(before, snapshot->geometry());
    EXPECT_EQ(height, status->height());
}

#include "CameraTileTest.moc"
