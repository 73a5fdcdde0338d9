// The stand-in application plug-ins, loaded from the program folder and
// called through the plug-in and view interfaces only: the views they hand
// out, their widgets (a tile for each camera with its picture, made when its
// row is seen, a recording making the view busy), the release and what they
// record.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QLayout>
#include <QPluginLoader>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "AppStyle.h"
#include "EventBound.h"
#include "FakeDeviceManager.h"
#include "FakeGroupManager.h"
#include "GroupManagerInterface.h"
#include "PluginInterface.h"
#include "PluginViewProvider.h"
#include "callrecorder/CallRecorder.h"

using namespace talvix;

namespace {

// The bound of a wait for the stand-in devices' pictures: only a run that
// never shows them meets it, also in a sanitizer build on a loaded machine.
constexpr int kWaitMs = talvix::test::kEventBoundMs;

IClientAppPluginAPI *Load(const char *file)
{
    QPluginLoader loader(QStringLiteral(TALVIX_PROGRAM_DIR "plugins/") + QLatin1String(file));
    QObject *object = loader.instance();
    if (object == nullptr)
        return nullptr;
    return qobject_cast<IClientAppPluginAPI *>(object);
}

class AppPluginsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CallRecorder::Clear();
        m_main = Load("libMainViewPlugin.so");
        m_playback = Load("libPlaybackPlugin.so");
        ASSERT_NE(nullptr, m_main);
        ASSERT_NE(nullptr, m_playback);
        for (IClientAppPluginAPI *plugin : {m_main, m_playback}) {
            plugin->SetGroupManager(&m_groups);
            ASSERT_TRUE(plugin->Init());
        }
    }
    void TearDown() override
    {
        for (IClientAppPluginAPI *plugin : {m_main, m_playback})
            if (plugin != nullptr)
                plugin->Uninit();
        EXPECT_EQ(0, m_groups.handedOut) << "every group and camera is given back";
    }

    fakes::FakeGroupManager m_groups;
    IClientAppPluginAPI *m_main = nullptr;
    IClientAppPluginAPI *m_playback = nullptr;
};

// The program's look (its font, style and style sheets) while it lives;
// Qt's own again after it.
class ProgramLook
{
public:
    ProgramLook() : m_font(QApplication::font()), m_style(QApplication::style()->objectName())
    {
        QCoreApplication::addLibraryPath(QStringLiteral(TALVIX_PROGRAM_DIR "plugins"));
        Talvix::ApplyApplicationFont();
        Talvix::ApplyApplicationStyle();
    }
    ~ProgramLook()
    {
        qApp->setStyleSheet(QString());
        QApplication::setStyle(m_style);
        QApplication::setFont(m_font);
    }

private:
    const QFont m_font;
    const QString m_style;
};

// A picture as a channel captures it: plain blue.
bool SaveBluePicture(const QString &path)
{
    QImage captured(160, 120, QImage::Format_RGB32);
    captured.fill(Qt::blue);
    return captured.save(path);
}

QStringList Names(const std::vector<IAbstractWidget *> &views)
{
    QStringList names;
    for (IAbstractWidget *view : views)
        names << (view != nullptr ? view->GetName() : QStringLiteral("null"));
    return names;
}

} // namespace

TEST_F(AppPluginsTest, TheLiveViewPluginHandsOutItsMainViewAndFurtherViewsInTurn)
{
    EXPECT_EQ("MainViewPlugin", m_main->GetPluginName());
    IPluginViewProvider *provider = m_main->GetViewProvider();
    ASSERT_NE(nullptr, provider);
    IAbstractWidget *main = provider->GetMainView();
    ASSERT_NE(nullptr, main);
    EXPECT_EQ("PrimaryLiveView", main->GetName());
    EXPECT_EQ(main, provider->GetMainView());
    EXPECT_FALSE(provider->GetScreenMenuText().isEmpty());

    IAbstractWidget *third = provider->CreateView("ThirdLiveView");
    std::vector<IAbstractWidget *> further;
    for (int i = 0; i < 4; ++i)
        further.push_back(provider->CreateView(std::string()));
    EXPECT_EQ((QStringList{"SecondLiveView", "FourthLiveView", "LiveView5", "LiveView6"}), Names(further))
        << "a name already handed out is skipped";
    EXPECT_EQ(third, provider->CreateView("ThirdLiveView")) << "a name gives the view of that name";
    EXPECT_EQ(main, provider->CreateView("PrimaryLiveView"));
    EXPECT_EQ("Lobby", provider->CreateView("Lobby")->GetName());
    for (IAbstractWidget *view : further) {
        EXPECT_TRUE(view->IsEnabled());
        EXPECT_FALSE(view->IsBusy());
    }

    provider->SaveState();
    provider->OnWindowsRestored();
    main->Init();
    main->OnDetached();
    main->Uninit();
    const std::vector<std::string> calls = CallRecorder::Texts("MainViewPlugin");
    for (const char *call : {"MainViewPlugin IPluginViewProvider::SaveState()",
                             "MainViewPlugin IPluginViewProvider::OnWindowsRestored()",
                             "MainViewPlugin IAbstractWidget::Init(\"PrimaryLiveView\")",
                             "MainViewPlugin IAbstractWidget::OnDetached(\"PrimaryLiveView\")",
                             "MainViewPlugin IAbstractWidget::Uninit(\"PrimaryLiveView\")",
                             "MainViewPlugin IPluginViewProvider::CreateView(\"\")"})
        EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), call)) << call;
}

TEST_F(AppPluginsTest, ThePlaybackPluginHasOneViewOnly)
{
    EXPECT_EQ("PlaybackPlugin", m_playback->GetPluginName());
    IPluginViewProvider *provider = m_playback->GetViewProvider();
    ASSERT_NE(nullptr, provider);
    IAbstractWidget *main = provider->GetMainView();
    ASSERT_NE(nullptr, main);
    EXPECT_EQ("Playback", main->GetName());
    EXPECT_EQ(main, provider->CreateView("Playback"));
    EXPECT_EQ(nullptr, provider->CreateView(std::string()));
    EXPECT_EQ(nullptr, provider->CreateView("SecondLiveView"));
    EXPECT_TRUE(provider->GetScreenMenuText().isEmpty());
}

TEST_F(AppPluginsTest, AViewShowsATileForEachCameraAndARecordingMakesItBusy)
{
    // The device plug-in's channel of "Door" has captured a picture; "Yard"'s
    // channel is unknown to it.
    QTemporaryDir dir;
    ASSERT_TRUE(SaveBluePicture(dir.filePath("door.png")));
    fakes::FakeDeviceManager devices;
    auto device = devices.MakeDevice("device-4", "Gate", 0);
    fakes::FakeChannelValues values;
    values.texts[32] = dir.filePath("door.png").toStdString();
    device->channels.push_back(std::make_shared<fakes::FakeChannel>("channel-1", values));
    devices.AddDevice(device);
    m_main->SetDeviceManager(&devices);

    IAbstractWidget *view = m_main->GetViewProvider()->GetMainView();
    QWidget *widget = view->GetWidget();
    ASSERT_NE(nullptr, widget);
    EXPECT_EQ(widget, view->GetWidget());
    EXPECT_EQ(nullptr, widget->parent());
    EXPECT_TRUE(widget->findChildren<QFrame *>("CameraTile").isEmpty()) << "no tile before the view is seen";
    widget->resize(800, 600);
    widget->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget->findChildren<QFrame *>("CameraTile").size() == 2; }, kWaitMs));
    const QList<QFrame *> tiles = widget->findChildren<QFrame *>("CameraTile");
    QStringList names;
    for (QFrame *tile : tiles)
        names << tile->findChild<QLabel *>("TileName")->text();
    EXPECT_EQ((QStringList{"Gate / Door", "Gate / Yard"}), names);
    // Read and scaled off the GUI thread, then shown.
    auto *doorPicture = tiles[0]->findChild<QLabel *>("TilePicture");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doorPicture->pixmap(Qt::ReturnByValue).isNull(); }, kWaitMs));
    const QPixmap door = doorPicture->pixmap(Qt::ReturnByValue);
    EXPECT_EQ(QSize(240, 180), door.size());
    EXPECT_EQ(QColor(Qt::blue).rgb(), door.toImage().pixel(door.width() / 2, door.height() / 2));
    const std::vector<CallRecorder::Call> reads = CallRecorder::Calls("MainViewPlugin");
    const auto read = std::find_if(reads.begin(), reads.end(), [](const CallRecorder::Call &call) {
        return call.operation == "CCameraTile::LoadPicture" && call.arguments == "1";
    });
    ASSERT_NE(reads.end(), read);
    EXPECT_NE(std::this_thread::get_id(), read->thread);
    EXPECT_EQ("No picture", tiles[1]->findChild<QLabel *>("TilePicture")->text());

    // Without a picture nothing records; without the managers of the
    // program nothing is stored, and the tile says so.
    auto *yardRecord = tiles[1]->findChild<QPushButton *>("RecordButton");
    yardRecord->click();
    EXPECT_FALSE(yardRecord->isChecked());
    EXPECT_EQ("No picture from this camera yet.", tiles[1]->findChild<QLabel *>("TileStatus")->text());
    EXPECT_FALSE(view->IsBusy());
    tiles[0]->findChild<QPushButton *>("SnapshotButton")->click();
    EXPECT_EQ("Pictures cannot be stored now.", tiles[0]->findChild<QLabel *>("TileStatus")->text());

    auto *record = tiles[0]->findChild<QPushButton *>("RecordButton");
    record->click();
    EXPECT_TRUE(view->IsBusy());
    EXPECT_TRUE(view->GetBusyMessage().startsWith("PrimaryLiveView")) << view->GetBusyMessage().toStdString();
    widget->hide();
    widget->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(tiles, widget->findChildren<QFrame *>("CameraTile")) << "showing again keeps the tiles";
    EXPECT_TRUE(view->IsBusy()) << "and the recording";
    view->StopWork();
    EXPECT_FALSE(view->IsBusy());
    EXPECT_FALSE(record->isChecked());
    EXPECT_EQ("The recording could not be stored.", tiles[0]->findChild<QLabel *>("TileStatus")->text());

    m_main->Uninit(); // the tiles give their cameras back while the devices are there
    EXPECT_EQ(0, devices.OutstandingChannelHandles());
    m_main->SetDeviceManager(nullptr);
    ASSERT_TRUE(m_main->Init());
}

// A tile's status, however long, keeps to its two lines: the buttons stay
// where the pointer found them, clear of the whole picture, under the
// program's look and in a larger font.
TEST_F(AppPluginsTest, ATilesStatusKeepsTheButtonsInPlaceAndThePictureWhole)
{
    const ProgramLook look;
    QTemporaryDir dir;
    ASSERT_TRUE(SaveBluePicture(dir.filePath("door.png")));
    fakes::FakeDeviceManager devices;
    auto device = devices.MakeDevice("device-4", "Gate", 0);
    fakes::FakeChannelValues door;
    door.texts[32] = dir.filePath("door.png").toStdString();
    fakes::FakeChannelValues yard;
    yard.flag30 = false; // its device is not logged in
    device->channels.push_back(std::make_shared<fakes::FakeChannel>("channel-1", door));
    device->channels.push_back(std::make_shared<fakes::FakeChannel>("channel-2", yard));
    devices.AddDevice(device);
    m_main->SetDeviceManager(&devices);
    QWidget *widget = m_main->GetViewProvider()->GetMainView()->GetWidget();

    for (int points : {0, 15}) {
        SCOPED_TRACE(points);
        if (points > 0) {
            QFont large = QApplication::font();
            large.setPointSize(points);
            QApplication::setFont(large);
            // New tiles, measured in that font.
            m_main->Uninit();
            ASSERT_TRUE(m_main->Init());
            widget = m_main->GetViewProvider()->GetMainView()->GetWidget();
        }
        widget->resize(1000, 700);
        widget->show();
        QList<QFrame *> tiles;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            tiles = widget->findChildren<QFrame *>("CameraTile");
            return tiles.size() == 2 && !tiles[0]->findChild<QLabel *>("TilePicture")->pixmap(Qt::ReturnByValue).isNull();
        }, kWaitMs));
        // Where each tile's picture and buttons are, in the view, with no status yet.
        auto places = [&] {
            QList<QRect> rects;
            for (QFrame *tile : tiles)
                for (const char *name : {"TilePicture", "SnapshotButton", "RecordButton"}) {
                    QWidget *child = tile->findChild<QWidget *>(QLatin1String(name));
                    rects << QRect(child->mapTo(widget, QPoint(0, 0)), child->size());
                }
            return rects;
        };
        const QList<QRect> before = places();
        for (int i = 0; i < 2; ++i) {
            const QRect picture = before[3 * i];
            EXPECT_FALSE(picture.intersects(before[3 * i + 1]) || picture.intersects(before[3 * i + 2]));
        }

        tiles[0]->findChild<QPushButton *>("SnapshotButton")->click(); // "Pictures cannot be stored now."
        tiles[1]->findChild<QPushButton *>("RecordButton")->click();   // the offline camera's two lines
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(before, places()) << "the pictures and buttons stay where they were";
        for (QFrame *tile : tiles) {
            auto *status = tile->findChild<QLabel *>("TileStatus");
            SCOPED_TRACE(status->text().toStdString());
            ASSERT_FALSE(status->text().isEmpty());
            EXPECT_GE(status->contentsRect().height(), 2 * status->fontMetrics().lineSpacing()) << "room for two lines";
            EXPECT_TRUE(tile->rect().contains(status->geometry()));
        }
        widget->hide();
    }
    m_main->Uninit(); // the tiles give their cameras back while the devices are there
    m_main->SetDeviceManager(nullptr);
    ASSERT_TRUE(m_main->Init());
}

// A site of 60 cameras in 20 rows, none of their channels with a picture yet.
TEST_F(AppPluginsTest, ALargeViewMakesTheTilesOfTheRowsInSightAndTheOthersWhenScrolledTo)
{
    const int count = 60;
    m_groups.cameraNames.clear();
    fakes::FakeDeviceManager devices;
    auto device = devices.MakeDevice("device-4", "Gate", 0);
    std::vector<std::shared_ptr<fakes::FakeChannel>> channels;
    for (int i = 1; i <= count; ++i) {
        m_groups.cameraNames.push_back("Camera " + std::to_string(i));
        channels.push_back(std::make_shared<fakes::FakeChannel>("channel-" + std::to_string(i),
                                                                fakes::FakeChannelValues()));
        device->channels.push_back(channels.back());
    }
    devices.AddDevice(device);
    m_main->SetDeviceManager(&devices);
    const auto asked = [&] {
        std::vector<int> calls;
        for (const auto &channel : channels)
            calls.push_back(channel->Flag33Calls());
        return calls;
    };
    // Tiles by camera number (1-based); null where none is made.
    const auto tileOf = [](QWidget *page, int camera) -> QFrame * {
        for (QFrame *tile : page->findChildren<QFrame *>("CameraTile"))
            if (tile->findChild<QLabel *>("TileName")->text() == QStringLiteral("Gate / Camera %1").arg(camera))
                return tile;
        return nullptr;
    };

    QWidget *page = m_main->GetViewProvider()->GetMainView()->GetWidget();
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(std::vector<int>(count, 0), asked()) << "nothing asked before the view is seen";
    page->resize(800, 600);
    page->show();
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_NE(nullptr, scroll);
    QWidget *viewport = scroll->viewport();
    // Settled: a made row lies wholly below the view, and every made tile
    // has shown and asked for its picture.
    const auto allAsked = [&] {
        int askedCount = 0;
        for (int calls : asked())
            askedCount += calls;
        return askedCount == page->findChildren<QFrame *>("CameraTile").size();
    };
    const auto settled = [&] {
        bool below = false;
        for (QFrame *tile : page->findChildren<QFrame *>("CameraTile"))
            below = below || tile->mapTo(viewport, QPoint(0, 0)).y() >= viewport->height();
        return below && allAsked();
    };
    ASSERT_TRUE(QTest::qWaitFor(settled, kWaitMs));

    {
        // The rows in sight and the one after: only the last made row lies
        // wholly outside the view, and each made row is whole.
        std::map<int, int> rows; // top in the view -> tiles
        for (QFrame *tile : page->findChildren<QFrame *>("CameraTile"))
            ++rows[tile->mapTo(viewport, QPoint(0, 0)).y()];
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(0, rows.begin()->first - scroll->widget()->layout()->contentsMargins().top());
        int row = 0;
        for (const auto &entry : rows) {
            const int top = entry.first;
            const int bottom = top + page->findChild<QFrame *>("CameraTile")->height();
            const bool inSight = bottom > 0 && top < viewport->height();
            if (row + 1 == static_cast<int>(rows.size()))
                EXPECT_GE(top, viewport->height()) << "the row after the last in sight";
            else
                EXPECT_TRUE(inSight) << "row at " << top;
            EXPECT_EQ(3, entry.second) << "row at " << top;
            ++row;
        }
        const QList<QFrame *> tiles = page->findChildren<QFrame *>("CameraTile");
        EXPECT_LT(tiles.size(), count / 2) << "most tiles are not made";
        // A tile asks for its picture once, when it first shows; the others
        // not at all.
        const std::vector<int> calls = asked();
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(tileOf(page, i + 1) != nullptr ? 1 : 0, calls[i]) << "camera " << i + 1;
    }
    ASSERT_NE(nullptr, tileOf(page, 1));
    EXPECT_EQ(nullptr, tileOf(page, count));

    // At the end: the last row comes into sight (the area kept room for the
    // rows not made) and the middle rows are still not made.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileOf(page, count) != nullptr && allAsked(); }, kWaitMs))
        << "the last camera's tile";
    QFrame *last = tileOf(page, count);
    ASSERT_TRUE(QTest::qWaitFor([&] { return last->isVisible(); }, kWaitMs));
    EXPECT_FALSE(last->visibleRegion().isEmpty()) << "the last tile is in sight";
    EXPECT_EQ(nullptr, tileOf(page, count / 2));
    const std::vector<int> calls = asked();
    EXPECT_EQ(1, calls[count - 1]);
    EXPECT_EQ(1, calls[0]) << "a tile made earlier stays and asks no more";

    // Half the cameras go: shown again, the view gives back each of them,
    // whether its tile was made or not.
    EXPECT_EQ(count, m_groups.handedOut);
    m_groups.cameraNames.resize(count / 2);
    page->hide();
    page->show();
    EXPECT_EQ(count / 2, m_groups.handedOut);
    EXPECT_EQ(nullptr, tileOf(page, count));
    ASSERT_NE(nullptr, tileOf(page, 1));
    page->hide();
    m_main->Uninit();
    EXPECT_EQ(0, devices.OutstandingChannelHandles());
    m_main->SetDeviceManager(nullptr);
    ASSERT_TRUE(m_main->Init());
}

// A site of 64 devices of 4 cameras under the program's look: with the
// scroll bar's handle at its end, the last row shows whole with its
// buttons, and there is nothing further to scroll to once the rows in sight
// are made.
TEST_F(AppPluginsTest, TheEndOfALargeViewsScrollRangeShowsTheWholeLastRow)
{
    const ProgramLook look;
    ASSERT_FALSE(qApp->styleSheet().isEmpty());
    const int count = 256;
    m_groups.cameraNames.clear();
    for (int i = 1; i <= count; ++i)
        m_groups.cameraNames.push_back("Camera " + std::to_string(i));
    QWidget *page = m_main->GetViewProvider()->GetMainView()->GetWidget();
    ASSERT_NE(nullptr, page);
    page->resize(1000, 640);
    page->show();
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_NE(nullptr, scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    const auto tileOf = [page](int camera) -> QFrame * {
        for (QFrame *tile : page->findChildren<QFrame *>("CameraTile"))
            if (tile->findChild<QLabel *>("TileName")->text() == QStringLiteral("Gate / Camera %1").arg(camera))
                return tile;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileOf(1) != nullptr && bar->maximum() > 0; }, kWaitMs));

    // The handle dragged to the end, then the rows there are made.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileOf(count) != nullptr && tileOf(count)->isVisible(); }, kWaitMs));
    QCoreApplication::processEvents();
    QWidget *viewport = scroll->viewport();
    for (const char *name : {"SnapshotButton", "RecordButton"}) {
        auto *button = tileOf(count)->findChild<QPushButton *>(name);
        const QRect inView(button->mapTo(viewport, QPoint(0, 0)), button->size());
        EXPECT_TRUE(viewport->rect().contains(inView))
            << name << " at " << inView.y() << " to " << inView.bottom() << ", the view ends at "
            << viewport->height();
    }
    EXPECT_EQ(bar->value(), bar->maximum()) << "the handle is at the end of the range";
    const int end = bar->value();
    QWheelEvent wheel(QPointF(10, 10), QPointF(viewport->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(end, bar->value()) << "the wheel scrolls no further";
    page->hide();
}

TEST_F(AppPluginsTest, TheReleaseTakesTheWidgetsDownAndTheNextStartHandsOutNamesAgain)
{
    IPluginViewProvider *provider = m_main->GetViewProvider();
    IAbstractWidget *second = provider->CreateView(std::string());
    ASSERT_EQ("SecondLiveView", second->GetName());
    QPointer<QWidget> widget = second->GetWidget();
    ASSERT_FALSE(widget.isNull());

    m_main->Uninit();
    EXPECT_TRUE(widget.isNull()) << "the plug-in deletes its widgets at its release";
    EXPECT_EQ(nullptr, second->GetWidget()) << "a released view answers no widget, and stays safe to ask";
    EXPECT_EQ("SecondLiveView", second->GetName());

    ASSERT_TRUE(m_main->Init());
    IAbstractWidget *again = provider->CreateView(std::string());
    EXPECT_EQ("SecondLiveView", again->GetName());
    EXPECT_NE(nullptr, again->GetWidget());
    const std::vector<std::string> calls = CallRecorder::Texts("MainViewPlugin");
    EXPECT_EQ(2, std::count(calls.begin(), calls.end(), "MainViewPlugin IClientAppPluginAPI::Init()"));
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "MainViewPlugin IClientAppPluginAPI::Uninit()"));
}
