// The local file player over real clips made for the test: states, pictures
// in a window, zoom, snapshots, refusals and the player's life cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include "EventBound.h"
#include "TestClips.h"
#include "avstage/AvstageTest.h"
#include "avstage/PlayLocalFile.h"
#include "callrecorder/CallRecorder.h"
#include "zezoz/Error.h"
#include "zezoz/LogCapture.h"

using Avstage::CPlayLocalFile;
using Avstage::StateType;

namespace {

// One bound serves both kinds of waiting here: on the observer's condition variable and in the GUI
// event loop. It is reached just when something fails to happen, so a passing run does not spend
// it.
constexpr auto kLimit = std::chrono::milliseconds(talvix::test::kEventBoundMs);

// Observer that keeps every state code, and the threads that brought them.
class CStateLog : public Avstage::CPlayLocalFileObserver
{
public:
    // Called on the player's own thread while the test thread reads the log, so everything goes
    // through m_mutex. The thread id is kept with the state so that a test can check where the
    // calls came from.
    void UpdatePlayState(StateType state) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_states.push_back(state);
        m_threads.insert(std::this_thread::get_id());
        m_changed.notify_all();
    }
    // Waits until the code has come `count` times in all.
    bool WaitFor(StateType state, size_t count = 1)
    {
        // The count covers the whole log, not just what comes after this call, so a state that
        // arrived earlier satisfies it at once. To wait for a second play, pass 2. Returns false
        // when kLimit runs out. It does not run GUI events while it waits.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kLimit, [&] {
            return size_t(std::count(m_states.begin(), m_states.end(), state)) >= count;
        });
    }
    // Returns a copy taken under the lock, as plain ints, so that a test can compare the whole
    // sequence with a list of numbers.
    std::vector<int> States()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::vector<int>(m_states.begin(), m_states.end());
    }
    std::set<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<StateType> m_states;
    std::set<std::thread::id> m_threads;
};

// Runs the GUI thread's events until pred holds or the limit is reached.
bool Until(const std::function<bool()> &pred)
{
    // pred is tested before the deadline and before any events run, so a condition that already
    // holds returns true at once. The event loop has to turn in between because window changes
    // reach the GUI thread as events; a plain sleep would hold them back.
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The module is part of the comparison, so the same code number set by another module does not
// pass for the player's error.
Zezoz::ErrorCode PlayerError(int code)
{
    return Zezoz::ErrorCode{Avstage::kErrorModule, code};
}

// The bar that a column of the whole picture shows, at a quarter of its height.
QRgb BarPixel(const QImage &image, double bar)
{
    // Adding 0.5 aims at the middle of one of the seven equal bars, away from edges blurred by
    // scaling. In a picture 352 by 288, bar 0 is read at x = 25 (0.5 / 7 * 352) and bar 3 at x =
    // 176, both at y = 72.
    return image.pixel(int((bar + 0.5) / 7 * image.width()), image.height() / 4);
}

bool ShowsAllBars(const QImage &image)
{
    // A null image has no pixels to read. Presented() returns one on a timeout, so the result can
    // be handed straight to this check.
    if (image.isNull())
        return false;
    for (int bar = 0; bar < 7; ++bar)
        if (!TestClips::ShowsBar(BarPixel(image, bar), bar))
            return false;
    return true;
}

// Gives each test a fresh player, observer and window, while the folder of clips is shared by the
// whole suite. A test calls Start() to get a clip playing, then follows it through m_log for
// states, Presented() for pictures and AvstageTest for the media properties underneath.
class PlayLocalFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Lets clips with a tone play on a machine without a sound device. The refusal test
        // changes this variable for one call and must put it back, since the process shares it.
        qputenv("TALVIX_AUDIO_OUTPUT", "null");
        // Lives on the heap so that TearDownTestSuite decides when it goes: deleting a
        // QTemporaryDir removes the folder and the clips in it.
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Path(const char *name) { return s_dir->filePath(name).toStdString(); }

    // The clips, made on first use: each test program makes only those it
    // plays. Colour bars with a tone and a creation time of kSoundCreated;
    // bars only, last modified at kSilentModified; a tone only.
    static std::string Clip(const char *name, const TestClips::ClipSpec &spec,
                            int64_t modified = 0)
    {
        const std::string path = Path(name);
        // The name alone decides whether a clip is made. A second call with the same name and
        // another spec gets the file of the first, so each spec needs its own name.
        if (!QFile::exists(QString::fromStdString(path))) {
            // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so
            // cannot stand in a function that returns a string.
            EXPECT_TRUE(TestClips::MakeClip(path, spec)) << name;
            QFile file(QString::fromStdString(path));
            // The time is set after the clip has been written, as writing would change it again.
            // Zero means that the file keeps the time it was made.
            if (modified && file.open(QIODevice::ReadWrite)) {
                EXPECT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(modified),
                                             QFileDevice::FileModificationTime));
            }
        }
        return path;
    }
    static std::string Sound()
    {
        TestClips::ClipSpec spec;
        spec.creationTime = "2016-03-05T14:07:09Z";
        return Clip("sound.mp4", spec);
    }
    static std::string Silent()
    {
        TestClips::ClipSpec spec;
        spec.sound = false;
        return Clip("silent.mp4", spec, kSilentModified);
    }
    static std::string AudioOnly()
    {
        TestClips::ClipSpec spec;
        spec.video = false;
        return Clip("tone.mp4", spec);
    }
    static std::string WriteFile(const char *name, const QByteArray &content)
    {
        QFile file(QString::fromStdString(Path(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return Path(name);
    }

    void SetUp() override
    {
        // Both resets come before the player is built, so that no injected failure reaches it and
        // the first recorded call is this player's RegisterObserver.
        AvstageTest::Reset();
        CallRecorder::Clear();
        // Larger than the frame inside it, which leaves room for a test to grow the frame to 400
        // by 300.
        m_window.resize(400, 340);
        // Owned by m_window through the Qt parent link, so it is not deleted here.
        m_frame = new QWidget(&m_window);
        m_frame->setGeometry(0, 0, 352, 288);
        // Asking for the id makes the child a native window, which the player needs as its target.
        m_frame->winId();
        m_window.show();
        m_player.reset(new CPlayLocalFile);
        m_player->RegisterObserver(&m_log);
    }
    void TearDown() override
    {
        // The player goes first, while the log and the window it uses still exist. Resetting it
        // here also ends its calls before AvstageTest is reset.
        m_player.reset();
        AvstageTest::Reset();
    }

    bool Start(const std::string &path)
    {
        // The plays already logged are counted before the call, so a second Start() in one test
        // waits for its own play state: with one in the log it waits for two. Counting after
        // StartPlay could include the new state and then wait for one that never comes.
        const std::vector<int> states = m_log.States();
        const size_t started = std::count(states.begin(), states.end(), Avstage::STATE_PLAY);
        return m_player->StartPlay(path, Window(), std::string()) &&
               m_log.WaitFor(Avstage::STATE_PLAY, started + 1);
    }
    // The video frame: a native child, as in the player window.
    WId Window() { return m_frame->winId(); }
    // How far (in thousandths) a single frame moves the clip. The first of
    // two steps goes from wherever it stands to a picture's own time.
    int StepDistance()
    {
        // Positions of 600, 605 and 625 give 5 for the first step, which is dropped, and 20 for
        // the second, which is returned. The result is -1 if a step is refused or the position
        // does not move within the limit, which no expected distance matches.
        int before = m_player->GetPlayPos();
        int distance = -1;
        for (int step = 0; step < 2; ++step) {
            if (!m_player->Frame() || !Until([&] { return m_player->GetPlayPos() != before; }))
                return -1;
            // Adding the distance makes before the position just reached, so the next round
            // measures from there and not from the start.
            distance = m_player->GetPlayPos() - before;
            before += distance;
        }
        return distance;
    }
    // The same from the clip's start (however far a slow machine has played).
    int StepDistanceFromStart()
    {
        // The position is read straight after the seek, without waiting: the seek must be complete
        // when SetPlayPos returns.
        if (!m_player->SetPlayPos(0) || m_player->GetPlayPos() != 0)
            return -1;
        return StepDistance();
    }
    // The next image put into the window that satisfies pred.
    QImage Presented(const std::function<bool(const QImage &)> &pred)
    {
        // The first look is at the image already in the window, so pred must tell the wanted
        // picture from the one shown before. On a timeout the result is a null image, which
        // callers have to check.
        QImage found;
        if (!Until([&] {
                found = AvstageTest::LastPresentedImage(*m_player);
                return !found.isNull() && pred(found);
            }))
            return QImage();
        return found;
    }

    // One picture lasts 40 ms, and 40 of 2000 ms is 20 thousandths. The clips run slightly over
    // two seconds, so a real step is a little under 20 and tests allow a small difference.
    static constexpr int kPicture = 20; // thousandths of a two-second clip, 25 a second
    static constexpr int64_t kSilentModified = 1500000000;
    static constexpr int64_t kSoundCreated = 1457186829; // 2016-03-05T14:07:09Z
    static QTemporaryDir *s_dir;

    // Members are destroyed in reverse order, so the log, declared first, goes last.
    CStateLog m_log; // outlives the player
    QWidget m_window;
    QWidget *m_frame = nullptr;
    std::unique_ptr<CPlayLocalFile> m_player;
};

QTemporaryDir *PlayLocalFileTest::s_dir = nullptr;

// Takes one clip through the player's controls and compares the complete list of states at the
// end. A control call added or removed here therefore changes that list as well.
TEST_F(PlayLocalFileTest, StatesComeInCallOrderFromThePlayersOwnThread)
{
    EXPECT_EQ(m_player->GetVolume(), 0xFFFF);
    ASSERT_TRUE(m_player->StartPlay(Sound(), Window(), std::string()));
    ASSERT_TRUE(m_log.WaitFor(Avstage::STATE_PLAY));
    EXPECT_TRUE(m_player->IsPlay());
    // Whole seconds: the clip's 2.02 s count as 2.
    EXPECT_EQ(m_player->GetRecordTime(), 2u);

    ASSERT_TRUE(m_player->Pause(true));
    EXPECT_TRUE(m_player->IsPause());
    // The time on display is the creation time plus the seconds played. Both sides are read while
    // paused, so the clip cannot pass into the next second between the two reads.
    EXPECT_EQ(m_player->GetOSDTime(), kSoundCreated + m_player->GetPlayedTime());
    ASSERT_TRUE(m_player->Pause(false));
    EXPECT_FALSE(m_player->IsPause());
    ASSERT_TRUE(m_player->Frame());
    EXPECT_TRUE(m_player->IsFrame());
    EXPECT_FALSE(m_player->IsPause());
    ASSERT_TRUE(m_player->Normal());
    EXPECT_FALSE(m_player->IsFrame());
    // The rest paused, so that the clip cannot end before its time.
    ASSERT_TRUE(m_player->Pause(true));
    ASSERT_TRUE(m_player->Normal());
    EXPECT_TRUE(m_player->IsPause()); // normal speed, still paused

    // The speed is a power of two. Two steps up give level 2, and 2 to the power 2 is 4. The five
    // steps down that follow lead to 2 - 5 = -3, and 2 to the power -3 is 0.125.
    ASSERT_TRUE(m_player->Fast());
    ASSERT_TRUE(m_player->Fast());
    EXPECT_EQ(m_player->GetPlaySpeed(), 2);
    EXPECT_EQ(AvstageTest::MediaProperty(*m_player, "speed"), "4.000000");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(m_player->Slow());
    EXPECT_EQ(m_player->GetPlaySpeed(), -3);
    EXPECT_EQ(AvstageTest::MediaProperty(*m_player, "speed"), "0.125000");
    EXPECT_FALSE(m_player->Slow()); // the end of the range
    EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(Avstage::ERROR_SPEED_LIMIT));
    EXPECT_EQ(m_player->GetPlaySpeed(), -3);
    ASSERT_TRUE(m_player->Normal());

    EXPECT_EQ(AvstageTest::MediaProperty(*m_player, "mute"), "yes"); // sound starts closed
    // Half of 0x10000 has to come out as exactly 50 percent. Dividing by 0xFFFF without rounding
    // would give 50.000763 and fail the check.
    ASSERT_TRUE(m_player->SetVolume(0x8000));
    EXPECT_EQ(m_player->GetVolume(), 0x8000);
    EXPECT_EQ(AvstageTest::MediaProperty(*m_player, "volume"), "50.000000");
    ASSERT_TRUE(m_player->OpenSound());
    EXPECT_EQ(AvstageTest::MediaProperty(*m_player, "mute"), "no");
    m_player->CloseSound();
    EXPECT_EQ(AvstageTest::MediaProperty(*m_player, "mute"), "yes");

    // Leaves about a tenth of a second to play, so the end comes soon after the pause is lifted.
    ASSERT_TRUE(m_player->SetPlayPos(950));
    ASSERT_TRUE(m_player->Pause(false));
    ASSERT_TRUE(m_log.WaitFor(Avstage::STATE_FILE_END));
    EXPECT_EQ(m_player->GetPlayPos(), 1000);
    EXPECT_EQ(m_player->GetPlayedTime(), 2u);
    EXPECT_TRUE(m_player->IsPlay()); // the last picture stays until StopPlay
    m_player->StopPlay();
    EXPECT_FALSE(m_player->IsPlay());
    m_player->StopPlay(); // nothing open: no second stop
    EXPECT_FALSE(m_player->Pause(true));
    EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(Avstage::ERROR_NOT_PLAYING));

    // By code: 1 play, 3 pause, 4 resume, 5 single frame, 8 normal speed, 6 faster, 7 slower, 10
    // volume, 11 sound opened or closed, 12 end of file, 2 stop. The seek adds no state, and
    // neither do the refused Slow, the second StopPlay and the refused Pause.
    EXPECT_EQ(m_log.States(),
              (std::vector<int>{1, 3, 4, 5, 8, 3, 8, 6, 6, 7, 7, 7, 7, 7, 8, 10, 11, 11, 4, 12, 2}));
    const std::set<std::thread::id> threads = m_log.Threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());

    // The queries made between these calls, such as GetVolume and IsPlay, leave no line, which is
    // why Pause comes directly after StartPlay.
    const std::vector<std::string> calls = CallRecorder::Texts("Avstage");
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "Avstage RegisterObserver()");
    EXPECT_EQ(calls[1], "Avstage StartPlay(\"" + Sound() + "\", " +
                            std::to_string(Window()) + ", \"\")");
    EXPECT_EQ(calls[2], "Avstage Pause(true)");
}

TEST_F(PlayLocalFileTest, TheWindowShowsThePictureAndTheDrawing)
{
    struct Drawn
    {
        std::atomic<int> calls{0};
        std::atomic<long> user{0};
        std::atomic<int> width{0};
        std::atomic<bool> onGuiThread{false};
    };
    // Static, so that the lambda can use it without a capture and still be passed as a plain
    // callback. Statics outlive the test, hence the counter is set back before use.
    static Drawn drawn;
    drawn.calls = 0;
    const std::thread::id gui = std::this_thread::get_id();
    static std::thread::id s_gui;
    s_gui = gui;
    m_player->RegisterDrawFun(
        [](long, Avstage::HDC dc, long user) {
            drawn.user = user;
            drawn.width = dc->device()->width();
            drawn.onGuiThread = std::this_thread::get_id() == s_gui;
            // Covers x 10 to 29 and y 200 to 219. The check below reads its middle at (20, 210),
            // and the bars are sampled at y = 72, so the square does not hide them.
            dc->fillRect(QRect(10, 200, 20, 20), Qt::white);
            ++drawn.calls;
        },
        1234);
    ASSERT_TRUE(Start(Silent()));

    // The picture fills the window, with what the callback drew on it. (The
    // first may come at the picture's own size, before the window's is known.)
    const QImage shown = Presented([](const QImage &image) {
        return ShowsAllBars(image) && image.pixel(20, 210) == qRgb(255, 255, 255);
    });
    ASSERT_EQ(shown.size(), QSize(352, 288));
    EXPECT_EQ(drawn.user, 1234);
    EXPECT_EQ(drawn.width, 352);
    // The callback runs on a thread other than the GUI's, which is why the values it leaves for
    // the test are atomics.
    EXPECT_FALSE(drawn.onGuiThread);

    // Pause, then a fresh look at the same picture on request.
    ASSERT_TRUE(m_player->Pause(true));
    // Taken while paused, so that the rise waited for below comes from RefreshPlay and not from
    // the clip running on.
    const int count = AvstageTest::PresentedCount(*m_player);
    m_player->RefreshPlay();
    ASSERT_TRUE(Until([&] { return AvstageTest::PresentedCount(*m_player) > count; }));
    EXPECT_TRUE(ShowsAllBars(AvstageTest::LastPresentedImage(*m_player)));

    // A larger window gets pictures of its size.
    m_frame->resize(400, 300);
    EXPECT_FALSE(Presented([](const QImage &image) {
                     return image.size() == QSize(400, 300) && ShowsAllBars(image);
                 }).isNull());

    // Stopped: the picture is taken off the window.
    QWindow *surface = m_frame->windowHandle()->findChild<QWindow *>();
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->flags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(surface->isVisible());
    m_player->StopPlay();
    // The window is hidden, not destroyed, so the pointer found above can still be asked. Hiding
    // may need GUI events, so the test runs them while it waits.
    EXPECT_TRUE(Until([&] { return !surface->isVisible(); }));
}

// A region is given as left, top, right and bottom in fractions of the picture. The clip stays
// paused throughout, so each change must redraw the standing picture by itself.
TEST_F(PlayLocalFileTest, DisplayRegionsCropThePictureOrAreRefused)
{
    ASSERT_TRUE(Start(Silent()));
    ASSERT_TRUE(m_player->Pause(true));
    ASSERT_FALSE(Presented(ShowsAllBars).isNull());

    // The left half: the fourth bar at the right edge.
    ASSERT_TRUE(m_player->SetDisplayRegion(0, 0, 0.5f, 1));
    const QImage half = Presented([](const QImage &image) {
        // The left half holds 3.5 bars. At 96 percent of the width that is 0.96 * 3.5 = 3.36,
        // inside bar 3. In the whole picture the same spot lies in bar 6, so the image shown
        // before the change does not match.
        return TestClips::ShowsBar(image.pixel(image.width() * 96 / 100, image.height() / 4), 3);
    });
    ASSERT_FALSE(half.isNull());
    EXPECT_EQ(half.size(), QSize(352, 288));
    EXPECT_TRUE(TestClips::ShowsBar(half.pixel(10, half.height() / 4), 0));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Region
    {
        float left, top, right, bottom;
    };
    // These are edges outside 0 to 1, regions with no width or height, left beyond right, and NaN.
    // NaN makes every ordered comparison false, so a check that looks just for values out of range
    // would let it through.
    const Region refused[] = {
        {-0.1f, 0, 1, 1}, {0, 0, 1.1f, 1},  {0.5f, 0, 0.5f, 1}, {0.6f, 0, 0.5f, 1},
        {0, 0.5f, 1, 0.5f}, {0, 0, 0, 1},   {nan, 0, 1, 1},     {0, 0, 1, nan},
    };
    for (const Region &r : refused) {
        SCOPED_TRACE(::testing::Message() << r.left << "," << r.top << "," << r.right << ","
                                          << r.bottom);
        // Cleared for each region, otherwise the error left by the one before would satisfy the
        // check.
        Zezoz::Error::SetLastError(0, 0);
        EXPECT_FALSE(m_player->SetDisplayRegion(r.left, r.top, r.right, r.bottom));
        EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(Avstage::ERROR_REGION));
    }
    AvstageTest::InjectFailure("SetDisplayRegion");
    // All zeros is a region the player accepts, as the loop below shows, so this refusal can come
    // just from the injected failure.
    EXPECT_FALSE(m_player->SetDisplayRegion(0, 0, 0, 0));
    EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(Avstage::ERROR_INJECTED));

    // (1,1,0,0) and (0,0,0,0) both bring back the whole picture.
    for (float first : {1.0f, 0.0f}) {
        // Zooms in first and waits until that shows. Otherwise the whole picture already in the
        // window would satisfy the check after the reset.
        ASSERT_TRUE(m_player->SetDisplayRegion(0.25f, 0.25f, 0.5f, 0.5f));
        ASSERT_FALSE(Presented([](const QImage &image) { return !ShowsAllBars(image); }).isNull());
        ASSERT_TRUE(m_player->SetDisplayRegion(first, first, 0, 0));
        EXPECT_FALSE(Presented(ShowsAllBars).isNull()) << first;
    }
}

TEST_F(PlayLocalFileTest, SnapshotsAreThePictureAtItsOwnSizeUnderTheNameGiven)
{
    const std::string idle = Path("idle.jpg");
    EXPECT_FALSE(m_player->Snapshot(idle, Avstage::SNAPSHOT_JPEG));
    EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(Avstage::ERROR_NOT_PLAYING));

    ASSERT_TRUE(Start(Sound()));
    ASSERT_TRUE(m_player->SetDisplayRegion(0, 0, 0.5f, 0.5f)); // the file is never zoomed
    ASSERT_TRUE(m_player->Pause(true));
    ASSERT_TRUE(Until([&] { return !AvstageTest::LastPresentedImage(*m_player).isNull(); }));

    QTemporaryDir folder;
    struct Case
    {
        const char *name;
        Avstage::SnapshotType type;
        const char *format;
    };
    // The content follows the type, whatever the name ends with.
    const Case cases[] = {
        {"a_20160305140709_123.jpg", Avstage::SNAPSHOT_JPEG, "jpeg"},
        {"a_20160305140709_124.bmp", Avstage::SNAPSHOT_BMP, "bmp"},
        {"named.bmp", Avstage::SNAPSHOT_JPEG, "jpeg"},
        {"noextension", Avstage::SNAPSHOT_BMP, "bmp"},
    };
    QStringList written;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = folder.filePath(c.name).toStdString();
        ASSERT_TRUE(m_player->Snapshot(name, c.type));
        EXPECT_EQ(m_player->GetLastSnapshotPath(), name);
        QImageReader reader(QString::fromStdString(name));
        // Without this the reader would also go by the file's extension, and a JPEG named .bmp is
        // one of the cases.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(c.format));
        const QImage image = reader.read();
        // 160 by 120 is the clip's own size, not the window's 352 by 288. The seven bars show that
        // the region set above was left out.
        EXPECT_EQ(image.size(), QSize(160, 120));
        EXPECT_TRUE(ShowsAllBars(image));
        written << c.name;
    }
    written.sort();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), written); // nothing else

    const std::string last = m_player->GetLastSnapshotPath();
    // A file where a folder should be.
    {
        QFile file(folder.filePath("afile"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        written << "afile";
        written.sort();
    }
    struct Refusal
    {
        std::string name;
        // Held as an int so that the table can carry 7, which is not a snapshot type; the cast is
        // made at the call.
        int type;
        int error;
        std::string logged; // the Warn line of a file not written: the file and the system's reason
    };
    const std::string missing = folder.filePath("missing/x.jpg").toStdString();
    const std::string underFile = folder.filePath("afile/x.jpg").toStdString();
    const Refusal refusals[] = {
        {missing, 0, Avstage::ERROR_WRITE_FILE,
         "The file [" + missing + "] was not written: No such file or directory."},
        {underFile, 1, Avstage::ERROR_WRITE_FILE,
         "The file [" + underFile + "] was not written: Not a directory."},
        {std::string(), 0, Avstage::ERROR_PARAMETER, ""},
        {folder.filePath("x.jpg").toStdString(), 7, Avstage::ERROR_PARAMETER, ""},
    };
    auto capture = Zezoz::CCaptureAppender::Attach();
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        // Emptied for each case, so the lines compared belong to this call. A failed write logs
        // exactly one line, a refused parameter none.
        capture->Clear();
        EXPECT_FALSE(m_player->Snapshot(r.name, static_cast<Avstage::SnapshotType>(r.type)));
        EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(r.error));
        std::vector<std::string> lines;
        for (const Zezoz::CCapturedLogEvent &e : capture->Events())
            lines.push_back(e.level + " " + e.logger + " " + e.message);
        EXPECT_EQ(lines, r.logged.empty() ? std::vector<std::string>{}
                                          : std::vector<std::string>{"WARN Avstage.CPlayLocalFile " + r.logged});
    }
    capture->Detach();
    AvstageTest::InjectFailure("Snapshot");
    EXPECT_FALSE(m_player->Snapshot(folder.filePath("y.jpg").toStdString(), Avstage::SNAPSHOT_JPEG));
    EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(Avstage::ERROR_INJECTED));
    // Folders are listed too, so a failed snapshot that created the folder "missing" would show up
    // here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                            QDir::Name),
              written);
    EXPECT_EQ(m_player->GetLastSnapshotPath(), last);
}

// Runs the same refusals twice, first with nothing open and then over a paused clip, which must
// come through untouched.
TEST_F(PlayLocalFileTest, FilesThatCannotBePlayedAreRefusedAndTheClipPlaysOn)
{
    // A list of streams saved as a clip would have the player fetch them.
    QTcpServer server;
    // A real listener on a free local port, so that an attempt to fetch the stream in the list
    // would arrive as a connection.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string streamList = WriteFile(
        "list.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\n"
                    "http://127.0.0.1:" +
                        QByteArray::number(server.serverPort()) + "/seg.ts\n#EXT-X-ENDLIST\n");
    struct Case
    {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {std::string(), Avstage::ERROR_PARAMETER},
        {Path("missing.mp4"), Avstage::ERROR_OPEN_FILE},
        {s_dir->path().toStdString(), Avstage::ERROR_OPEN_FILE},
        {WriteFile("text.mp4", "not a clip\n"), Avstage::ERROR_OPEN_FILE},
        {AudioOnly(), Avstage::ERROR_NOT_VIDEO},
        {WriteFile("playlist.mp4", QByteArray("#EXTM3U\n") + Silent().c_str() + "\n"),
         Avstage::ERROR_OPEN_FILE},
        {streamList, Avstage::ERROR_OPEN_FILE},
    };
    for (bool playing : {false, true}) {
        if (playing) {
            ASSERT_TRUE(Start(Sound()));
            // Paused, so that a slow machine cannot let the clip end here.
            ASSERT_TRUE(m_player->Pause(true));
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.path);
            EXPECT_FALSE(m_player->StartPlay(c.path, Window(), std::string()));
            EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(c.error));
        }
        AvstageTest::InjectFailure("StartPlay");
        EXPECT_FALSE(m_player->StartPlay(Silent(), Window(), std::string()));
        EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(Avstage::ERROR_INJECTED));
        EXPECT_EQ(m_player->IsPlay(), playing);
    }
    EXPECT_FALSE(server.waitForNewConnection(0)); // no attempt was made

    // The variable takes effect at the next StartPlay, so a bad option set in the middle of a test
    // is noticed. It is put back before the remaining checks.
    qputenv("TALVIX_AUDIO_OUTPUT", "null:no=option");
    EXPECT_FALSE(m_player->StartPlay(Silent(), Window(), std::string()));
    EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(Avstage::ERROR_AUDIO_OUTPUT));
    qputenv("TALVIX_AUDIO_OUTPUT", "null");
    EXPECT_EQ(m_player->GetRecordTime(), 2u); // still the first clip
    // Both clips last 2 seconds, so the length alone does not tell them apart; the creation time
    // does.
    EXPECT_EQ(m_player->GetOSDTime() - m_player->GetPlayedTime(), kSoundCreated);
    EXPECT_TRUE(m_player->IsPause());
    EXPECT_EQ(m_log.States(), (std::vector<int>{1, 3}));
}

TEST_F(PlayLocalFileTest, AReplacedClipEndsWithoutStopOrEndOfFile)
{
    ASSERT_TRUE(Start(Sound()));
    ASSERT_TRUE(m_player->Fast());
    ASSERT_TRUE(m_player->Pause(true));
    ASSERT_TRUE(m_player->StartPlay(Silent(), Window(), std::string()));
    // Waits for the second play, because the first clip's is already in the log.
    ASSERT_TRUE(m_log.WaitFor(Avstage::STATE_PLAY, 2));
    // A new clip starts at normal speed, playing, with the sound closed.
    EXPECT_FALSE(m_player->IsPause());
    ASSERT_TRUE(m_player->Pause(true));
    EXPECT_EQ(m_player->GetPlaySpeed(), 0);
    EXPECT_EQ(AvstageTest::MediaProperty(*m_player, "mute"), "yes");
    EXPECT_FALSE(m_player->OpenSound());
    EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(Avstage::ERROR_NO_AUDIO));
    // Its time is the file's modification time less its length.
    EXPECT_EQ(m_player->GetOSDTime(), kSilentModified - 2 + m_player->GetPlayedTime());

    ASSERT_TRUE(m_player->SetPlayPos(980));
    ASSERT_TRUE(m_player->Pause(false));
    ASSERT_TRUE(m_log.WaitFor(Avstage::STATE_FILE_END));
    // The second 1 follows the 3 directly: replacing a clip reports neither a stop (2) nor an end
    // of file (12) for the old one. The 12 at the end belongs to the new clip.
    EXPECT_EQ(m_log.States(), (std::vector<int>{1, 6, 3, 1, 3, 4, 12}));
}

TEST_F(PlayLocalFileTest, SeekAndSingleFramesMoveThePosition)
{
    ASSERT_TRUE(Start(Silent()));
    ASSERT_TRUE(m_player->Pause(true));
    // The nearest values outside the range, which runs from 0 to 1000 inclusive.
    for (int position : {-1, 1001}) {
        EXPECT_FALSE(m_player->SetPlayPos(position));
        EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(Avstage::ERROR_PARAMETER));
    }
    // Done when it returns: 1.21 s of 2.02 s shows the picture of 1.24 s.
    ASSERT_TRUE(m_player->SetPlayPos(600));
    // Not the 600 asked for: the position reported is that of the picture on show.
    EXPECT_EQ(m_player->GetPlayPos(), 612);
    EXPECT_EQ(m_player->GetPlayedTime(), 1u);
    EXPECT_TRUE(m_player->IsPause());

    EXPECT_NEAR(StepDistance(), kPicture, 1);
    EXPECT_TRUE(m_player->IsFrame());
    EXPECT_FALSE(m_player->IsPause());
}

TEST_F(PlayLocalFileTest, PictureSkippingLevels)
{
    EXPECT_FALSE(m_player->ThrowBFrame(3));
    EXPECT_EQ(Zezoz::Error::GetLastError(), PlayerError(Avstage::ERROR_PARAMETER));
    ASSERT_TRUE(Start(Silent()));
    EXPECT_EQ(AvstageTest::MediaProperty(*m_player, "vd-lavc-skipframe"), "default");
    const char *names[] = {"default", "nonref", "bidir"};
    // Ends on 2 so that the rest of the test runs without B pictures, and passes through 0 to show
    // that skipping can be turned off again.
    for (unsigned int level : {1u, 0u, 2u}) {
        ASSERT_TRUE(m_player->ThrowBFrame(level));
        EXPECT_EQ(AvstageTest::MediaProperty(*m_player, "vd-lavc-skipframe"), names[level]);
    }
    // The clips run I B B P B B P ...: without the B pictures a single frame
    // passes three pictures.
    ASSERT_TRUE(m_player->Pause(true));
    EXPECT_NEAR(StepDistanceFromStart(), 3 * kPicture, 2);

    // The level holds for the next clip from its first picture.
    ASSERT_TRUE(m_player->StartPlay(Sound(), Window(), std::string()));
    ASSERT_TRUE(m_player->Pause(true));
    EXPECT_EQ(AvstageTest::MediaProperty(*m_player, "vd-lavc-skipframe"), "bidir");
    EXPECT_NEAR(StepDistanceFromStart(), 3 * kPicture, 2);
    EXPECT_FALSE(Presented(ShowsAllBars).isNull());
}

// Changing the level restarts the decoder; a clip without sound has nothing
// else to play meanwhile, which must not count as its end.
TEST_F(PlayLocalFileTest, AClipWithoutSoundPlaysOnWhenTheLevelChangesAtItsStart)
{
    for (unsigned int level : {1u, 2u}) {
        ASSERT_TRUE(Start(Silent()));
        ASSERT_TRUE(m_player->ThrowBFrame(level));
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (m_player->GetPlayedTime() < 1 && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_GE(m_player->GetPlayedTime(), 1u) << "level " << level;
        const std::vector<int> states = m_log.States();
        // The log spans both rounds, so an end of file in either one counts. Each round stops the
        // clip after about one of its two seconds, before its real end.
        EXPECT_EQ(std::count(states.begin(), states.end(), Avstage::STATE_FILE_END), 0) << "level " << level;
        m_player->StopPlay();
        // The level outlasts StopPlay, so it is set back for the next round to begin with the
        // decoder's default.
        ASSERT_TRUE(m_player->ThrowBFrame(0));
    }
}

TEST_F(PlayLocalFileTest, AnUnregisteredObserverHearsNothingMore)
{
    CStateLog other;
    m_player->RegisterObserver(&other);
    ASSERT_TRUE(Start(Silent()));
    ASSERT_TRUE(other.WaitFor(Avstage::STATE_PLAY));
    m_player->AsyncUnregisterObserver(&other);
    ASSERT_TRUE(m_player->Pause(true));
    m_player->StopPlay();
    // Once the first observer has heard the stop, a pause or stop still sent to the other would
    // have had its chance to arrive.
    ASSERT_TRUE(m_log.WaitFor(Avstage::STATE_STOP));
    EXPECT_EQ(other.States(), std::vector<int>{1});
    EXPECT_EQ(m_log.States(), (std::vector<int>{1, 3, 2}));
}

TEST_F(PlayLocalFileTest, UnregisteringWaitsForTheCallUnderWay)
{
    // An observer whose call blocks until the test lets it go.
    struct CBlocking : Avstage::CPlayLocalFileObserver
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool inside = false, release = false;
        std::vector<std::string> events;
        void UpdatePlayState(StateType) override
        {
            std::unique_lock<std::mutex> lock(mutex);
            inside = true;
            changed.notify_all();
            // Waiting gives up the mutex, so the test can take it to see inside and to set release
            // while this call is still held.
            changed.wait(lock, [&] { return release; });
            events.push_back("call ended");
        }
    } blocking;
    ASSERT_TRUE(Start(Silent()));
    // Registered after the clip has started, so the first state it hears, and blocks on, is the
    // pause.
    m_player->RegisterObserver(&blocking);
    // On a thread of its own, so that the test stays free to release the observer even if Pause
    // does not return before the observer does.
    std::thread pauser([&] { m_player->Pause(true); });
    {
        std::unique_lock<std::mutex> lock(blocking.mutex);
        ASSERT_TRUE(blocking.changed.wait_for(lock, kLimit, [&] { return blocking.inside; }));
    }
    std::thread unregister([&] {
        m_player->AsyncUnregisterObserver(&blocking);
        std::lock_guard<std::mutex> lock(blocking.mutex);
        blocking.events.push_back("unregistered");
        blocking.changed.notify_all();
    });
    {
        // Give a wrong early return its chance to show, then let the call end.
        std::unique_lock<std::mutex> lock(blocking.mutex);
        blocking.changed.wait_for(lock, std::chrono::milliseconds(200),
                                  [&] { return !blocking.events.empty(); });
        // Must come before the joins: both threads may be waiting for the blocked call, and
        // joining first would hang the test.
        blocking.release = true;
        blocking.changed.notify_all();
    }
    unregister.join();
    pauser.join();
    // If unregistering had returned during the call, "unregistered" would stand first.
    EXPECT_EQ(blocking.events, (std::vector<std::string>{"call ended", "unregistered"}));
    // release stays true, so a call that came after all would not block but add a third event.
    ASSERT_TRUE(m_player->Pause(false));
    EXPECT_EQ(blocking.events.size(), 2u); // no call after it
}

TEST_F(PlayLocalFileTest, DestroyingAPlayingPlayerEndsItsCalls)
{
    static std::atomic<int> s_draws{0};
    s_draws = 0;
    m_player->RegisterDrawFun([](long, Avstage::HDC, long) { ++s_draws; }, 0);
    ASSERT_TRUE(Start(Sound()));
    // Waits for several draws, so that the player is destroyed in the middle of drawing and not
    // before it has begun.
    ASSERT_TRUE(Until([] { return s_draws >= 3; }));
    m_player.reset(); // still playing, observer still registered
    const int draws = s_draws;
    const size_t states = m_log.States().size();
    // Delivers what the player may have left in the event queue, so a late call would show in the
    // counts compared next.
    QCoreApplication::processEvents();
    EXPECT_EQ(s_draws, draws);
    EXPECT_EQ(m_log.States().size(), states);
    EXPECT_EQ(m_log.States(), std::vector<int>{1}); // no stop reported on the way out
}

} // namespace
