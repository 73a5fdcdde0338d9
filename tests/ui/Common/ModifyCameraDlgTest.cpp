// The camera parameter dialog over cameras of the entity model: its two
// layouts as the channel's values choose them, the name check, saving and
// its notices, and copying to the cameras ticked in the real copy-to dialog.
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QTreeView>

#include <functional>

#include "EventBound.h"
#include "BaseDBConn.h"
#include "CameraDialogFixture.h"
#include "ChanPicFrame.h"
#include "CopytoDlg.h"
#include "FullDisk.h"
#include "ModifyCameraDlg.h"
#include "viewbroker/ExpandTreeView.h"
#include "viewbroker/ModelRoles.h"
#include "widgetry/ComboBox.h"
#include "widgetry/PushButton.h"
#include "widgetry/ValidateLineEdit.h"

using namespace talvix;
using namespace talvix::test;

namespace {

// Edits a camera's name and stream parameters through the dialog and compares the outcome in the
// camera object, in its database row and in the notices raised. A test makes cameras from fake
// channel values, opens the dialog on one, picks combo box entries by their stored value and
// confirms. Recorded notices pile up in a shared list, so a test that saves repeatedly clears them
// before the save it judges. Copying opens a second modal dialog, whose answers must be queued
// before the button is clicked.
const std::string kReconnect = "Save successful. It will take effect after reconnecting.";
const std::string kSaved = "Saving succeeded.";
// Both success texts are expected under this name. Failures come under ShowLastErrorInfo or
// ShowInfoAtRightBottomANDAddEvent, so the first half of a notice pair already tells the two
// apart.
const char kRight[] = "ShowInformationAtScreenRightBottom";

// Text and stored value of each entry in list order, so comparing two of these checks the order as
// well.
typedef std::vector<std::pair<QString, int>> Items;

// The helpers find widgets by object name and type; a widget renamed in the dialog still compiles
// here and fails only when the test runs.
class ModifyCameraDlgTest : public CameraDialogTest
{
protected:
    template <class W> static W *Child(QWidget *dialog, const char *name)
    {
        W *w = dialog->findChild<W *>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QComboBox *Combo(QWidget *dialog, const char *name)
    {
        return Child<Widgetry::CComboBox>(dialog, name);
    }
    static Items ItemsOf(QComboBox *combo)
    {
        Items items;
        for (int i = 0; i < combo->count(); ++i)
            items.emplace_back(combo->itemText(i), combo->itemData(i).toInt());
        return items;
    }
    // Selects by stored value because row and value can differ: value 7 of the stream types sits
    // in row 6. The assertion leaves only this helper, so the calling test carries on after a
    // failure.
    static void Choose(QWidget *dialog, const char *combo, int value)
    {
        QComboBox *box = Combo(dialog, combo);
        const int index = box->findData(value);
        ASSERT_GE(index, 0) << combo << " " << value;
        box->setCurrentIndex(index);
    }
    // Clicks "Copy to ..." and, from the copy-to dialog's own event loop,
    // has tick() tick rows of its tree and then confirms it.
    static void CopyTo(CModifyCameraDlg &dialog,
                       const std::function<void(CCopytoDlg *, QTreeView *)> &tick)
    {
        // An assertion that fails inside the lambda just returns from it, so this flag is set only
        // when the copy-to dialog was found, ticked and confirmed.
        bool answered = false;
        // Has to be queued before the click below, which does not return until the copy-to dialog
        // closes; the timer then fires in that dialog's event loop.
        QTimer::singleShot(0, [&] {
            auto *copyto = qobject_cast<CCopytoDlg *>(QApplication::activeModalWidget());
            ASSERT_NE(copyto, nullptr);
            auto *tree = copyto->findChild<ViewBroker::CExpandTreeView *>("m_pCopyTree");
            ASSERT_NE(tree, nullptr);
            // Rows under a collapsed device are not laid out, so the tree is opened before a
            // camera row is clicked.
            tree->expandAll();
            tick(copyto, tree);
            QTest::mouseClick(copyto->GetConfirmBtn(), Qt::LeftButton);
            answered = true;
        });
        QTest::mouseClick(dialog.findChild<QPushButton *>("m_pBtnCopy"), Qt::LeftButton);
        EXPECT_TRUE(answered);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    static QLineEdit *NameField(QWidget *dialog)
    {
        return Child<Widgetry::CValidateLineEdit>(dialog, "m_pEditName");
    }
    // The named widgets in the order Tab visits them.
    static std::vector<std::string> TabOrder(QWidget *dialog, const std::vector<std::string> &names)
    {
        std::vector<std::string> order;
        QWidget *first = NameField(dialog);
        QWidget *w = first;
        // The focus chain is a ring, so the walk ends when it is back at the name field. It also
        // passes hidden widgets, which Tab itself would skip.
        do {
            const std::string name = w->objectName().toStdString();
            // Helper widgets that are not asked for are passed over, and a name found twice keeps
            // its first place.
            if (std::find(names.begin(), names.end(), name) != names.end() &&
                std::find(order.begin(), order.end(), name) == order.end())
                order.push_back(name);
            w = w->nextInFocusChain();
        } while (w != first);
        return order;
    }
};

TEST_F(ModifyCameraDlgTest, TheChannelValuesChooseTheLayoutAndTheControls)
{
    // In these rows v6 of 1 goes with the compact layout, while 0 and 2 give the large one. A v27
    // of 2 goes with a single stream source, which disables the two stream choices in either
    // layout.
    const struct
    {
        const char *what;
        int v6, v27;
        const char *ability; // FeatureGrid's answer for the channel
        QSize size;
        const char *layout; // the outer layout of the form in use
        bool compact, oneSource, playback;
    } cases[] = {
        {"pictures", 0, 0, "1:2-main_and_sub", {880, 550}, "gridLayout_3", false, false, true},
        {"one stream source",
         2,
         2,
         "1:2-main_and_sub",
         {880, 550},
         "gridLayout_3",
         false,
         true,
         true},
        {"no playback stream choice",
         0,
         0,
         "1:1-main",
         {880, 550},
         "gridLayout_3",
         false,
         false,
         false},
        {"compact", 1, 0, "0:2-main_and_sub", {360, 250}, "gridLayout", true, false, false},
        {"compact, one stream source",
         1,
         2,
         "1:2-main_and_sub",
         {360, 250},
         "gridLayout",
         true,
         true,
         true},
    };
    const Items streams{{"Main Stream", 0},    {"Sub Stream", 1},    {"Third Stream", 2},
                        {"Virtual Stream", 3}, {"Fifth Stream", 4},  {"Sixth Stream", 5},
                        {"Seventh Stream", 7}, {"Eighth Stream", 8}, {"Ninth Stream", 9},
                        {"Tenth Stream", 10}};
    // Gives each case a device name of its own, dev1 to dev5, since the cameras of earlier cases
    // stay in place during the loop.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the dialog is built, because the playback row follows it: "1:2-main_and_sub"
        // shows the row, "1:1-main" and "0:2-main_and_sub" hide it.
        FeatureGrid::ChannelInputAbility::SetChannelInputAbilityForTest(
            1, 1, FeatureGrid::ChannelInputAbility(c.ability));
        const CameraRef camera = AddCameras("dev" + std::to_string(++n), c.what,
                                            {Channel("cam", c.v6, c.v27, 0, {1, 3})})
                                     .at(0);
        // None of these values belongs to the first entry of its list, so a combo box left at its
        // first row cannot pass for one that selected the stored value.
        ASSERT_TRUE(camera->SetProtocolType(5) && camera->SetStreamType(7) &&
                    camera->SetPlaybackStreamType(1) && camera->SetRotateType(2) &&
                    camera->SetStreamProtocolType(1) && camera->SetVideoLevel(3));

        CModifyCameraDlg dialog(camera);
        EXPECT_EQ(dialog.size(), c.size);
        EXPECT_EQ(dialog.minimumSize(), c.size);
        EXPECT_EQ(dialog.maximumSize(), c.size);
        EXPECT_NE(dialog.findChild<QGridLayout *>(c.layout), nullptr);
        // The second grid and the picture frame must be absent from a compact dialog, not merely
        // hidden, as findChild() would find hidden ones too.
        EXPECT_EQ(dialog.findChild<QGridLayout *>("gridLayout_2") != nullptr, !c.compact);
        EXPECT_EQ(dialog.findChild<CChanPicFrame *>("m_pChanPicFrame") != nullptr, !c.compact);
        auto *refresh = dialog.findChild<Widgetry::CPushButton *>("m_pRefreshPicBtn");
        ASSERT_EQ(refresh != nullptr, !c.compact);
        if (refresh != nullptr) {
            EXPECT_TRUE(refresh->isEnabled());
        }

        EXPECT_EQ(
            ItemsOf(Combo(&dialog, "m_pComboxProtocal")),
            (Items{{"TCP", 0}, {"UDP", 1}, {"MCAST", 2}, {"RTSP Over HTTP", 5}, {"HRUDP", 6}}));
        // The values skip 6, so the seventh entry carries 7 and a row number cannot stand in for a
        // stream type.
        EXPECT_EQ(ItemsOf(Combo(&dialog, "m_pComboxStreamType")), streams);
        EXPECT_EQ(ItemsOf(Combo(&dialog, "m_pComboxPlaybackStreamType")),
                  (Items{{"Main Stream", 0}, {"Sub Stream", 1}}));
        EXPECT_EQ(ItemsOf(Combo(&dialog, "m_pComboxRotateType")), (Items{{"Normal Playback", 0},
                                                                         {"Left Rotate", 1},
                                                                         {"Right Rotate", 2},
                                                                         {"Reserve Rotate", 3}}));
        // Only the levels the channel offers.
        EXPECT_EQ(ItemsOf(Combo(&dialog, "m_pComboxVideoLevel")),
                  (Items{{"Balance", 1}, {"Super Definition", 3}}));
        EXPECT_EQ(ItemsOf(Combo(&dialog, "m_pComboxStreamProtocol")),
                  (Items{{"Private", 0}, {"RTSP", 1}}));

        // The stored values are selected.
        const std::pair<const char *, int> current[] = {
            {"m_pComboxProtocal", 5},           {"m_pComboxStreamType", 7},
            {"m_pComboxPlaybackStreamType", 1}, {"m_pComboxRotateType", 2},
            {"m_pComboxVideoLevel", 3},         {"m_pComboxStreamProtocol", 1}};
        // Checked in both layouts, so controls that are hidden or disabled must hold the stored
        // value as well.
        for (const auto &v : current)
            EXPECT_EQ(Combo(&dialog, v.first)->currentData().toInt(), v.second) << v.first;

        // Shown and enabled are separate: with one stream source the large layout still shows the
        // stream type but disables it, and the compact one hides it as well. The video level is
        // usable only in the compact layout.
        const struct
        {
            const char *label, *combo;
            bool shown, enabled;
        } rows[] = {
            {"labelStreamType", "m_pComboxStreamType", !c.compact, !c.oneSource},
            {"labelPlaybackStreamType", "m_pComboxPlaybackStreamType", c.playback, !c.oneSource},
            {"labelRotateType", "m_pComboxRotateType", true, true},
            {"labelProtocal", "m_pComboxProtocal", !c.compact, true},
            {"labelStreamProtocol", "m_pComboxStreamProtocol", !c.compact, true},
            {"labelVideoLevel", "m_pComboxVideoLevel", c.compact, c.compact},
        };
        for (const auto &r : rows) {
            // The dialog is never shown in this test, so visibility is asked relative to it.
            EXPECT_EQ(Child<QLabel>(&dialog, r.label)->isVisibleTo(&dialog), r.shown) << r.label;
            EXPECT_EQ(Combo(&dialog, r.combo)->isVisibleTo(&dialog), r.shown) << r.combo;
            EXPECT_EQ(Combo(&dialog, r.combo)->isEnabled(), r.enabled) << r.combo;
        }
        EXPECT_TRUE(Child<QPushButton>(&dialog, "m_pBtnCopy")->isEnabled());

        const std::pair<const char *, const char *> labels[] = {
            {"labelName", "Name:"},
            {"labelStreamType", "Stream Type:"},
            {"labelPlaybackStreamType", "Playback Stream Type:"},
            {"labelRotateType", "Rotate Type:"},
            {"labelProtocal", "Protocol:"},
            {"labelStreamProtocol", "Stream Protocol:"},
            {"labelVideoLevel", "Video Level:"},
            {"m_pLabelCopyChan", "copy channel param:"},
        };
        for (const auto &l : labels)
            EXPECT_EQ(Child<QLabel>(&dialog, l.first)->text(), QString(l.second));
        EXPECT_EQ(Child<QPushButton>(&dialog, "m_pBtnCopy")->text(), QString("Copy to ..."));

        std::vector<std::string> tabs{
            "m_pEditName",         "m_pComboxStreamType", "m_pComboxPlaybackStreamType",
            "m_pComboxRotateType", "m_pComboxProtocal",   "m_pComboxStreamProtocol",
            "m_pComboxVideoLevel", "m_pBtnCopy"};
        // The refresh button exists only in the large layout, where it comes last in the tab
        // order.
        if (!c.compact)
            tabs.push_back("m_pRefreshPicBtn");
        // The same order is expected in both layouts, with hidden controls keeping their place in
        // the chain.
        EXPECT_EQ(TabOrder(&dialog, tabs), tabs);
    }
}

TEST_F(ModifyCameraDlgTest, AnEmptyNamePointsAtTheFieldAndWritesNothing)
{
    const CameraRef camera = AddCameras("dev1", "Door", {Channel("Door 1", 0, 0, 0)}).at(0);
    CModifyCameraDlg dialog(camera);
    // Blanks alone count as an empty name.
    dialog.SetCameraName("   ");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, talvix::test::kEventBoundMs));
    // Gives the dialog a real change to save; without it, the zeros checked below would prove
    // nothing about the refused confirmation.
    Choose(&dialog, "m_pComboxRotateType", 3);
    // Cleared only now, so that just the calls caused by confirming are compared.
    CallRecorder::Clear();

    QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);

    const QPoint corner = NameField(&dialog)->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(CallRecorder::Texts("Widgetry"),
              std::vector<std::string>{"Widgetry CToolTip::ShowText(\"Name cannot be empty.\", " +
                                       CallRecorder::Args(corner.x(), corner.y()) + ")"});
    EXPECT_TRUE(dialog.isVisible());
    // An unfinished dialog reports Rejected too, so it is the visibility check above that shows it
    // did not close.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The camera object and its row are checked separately, since either could change without the
    // other.
    EXPECT_EQ(camera->GetRotateType(), 0);
    EXPECT_EQ(Column("RotateType", camera->GetID()), 0);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(ModifyCameraDlgTest, EnterInTheNameFieldSavesAndTheNoticeTellsWhetherToReconnect)
{
    // A changed rotate type asks for a reconnect, except where v27 is 3. In the last row nothing
    // is chosen, yet the stored level 0 differs from the 2 assumed for the hidden control, so the
    // notice asks for a reconnect as well.
    const struct
    {
        const char *what;
        int v27;
        int rotate;      // chosen; -1 leaves it
        int storedLevel; // the level the camera has before
        std::string notice;
    } cases[] = {
        {"rotate type changed", 0, 2, 2, kReconnect},
        {"nothing changed", 0, -1, 2, kSaved},
        {"reconnect class 3", 3, 2, 2, kSaved},
        // The hidden level counts as 2.
        {"hidden level other than 2", 0, -1, 0, kReconnect},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CameraRef camera =
            AddCameras("dev" + std::to_string(++n), c.what, {Channel("cam", 0, c.v27, 0)}).at(0);
        // Stored before the dialog opens, because the save compares against it: a level of 2
        // passes as unchanged, a level of 0 does not.
        ASSERT_TRUE(camera->SetVideoLevel(c.storedLevel));
        ViewBroker::CInformationMgr::ClearShownNotices();
        // The notice is expected to have this widget as its parent, not the dialog, which has
        // closed by the time the notice is read.
        QWidget opener;
        CModifyCameraDlg dialog(camera, &opener);
        // The blanks around the name must be gone in the dialog, in the camera and in the row.
        dialog.SetCameraName("  Front  ");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, talvix::test::kEventBoundMs));
        if (c.rotate >= 0)
            Choose(&dialog, "m_pComboxRotateType", c.rotate);

        QTest::keyClick(NameField(&dialog), Qt::Key_Return);

        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetCameraName(), QString("Front"));
        EXPECT_EQ(camera->GetName(), "Front");
        EXPECT_EQ(NameColumn(camera->GetID()), "Front");
        EXPECT_EQ(Notices(), (NoticeList{{kRight, c.notice}}));
        EXPECT_EQ(ViewBroker::CInformationMgr::GetRecords().at(0).pParent, &opener);
        // Where no rotate type was chosen the row must still hold the initial 0.
        EXPECT_EQ(Column("RotateType", camera->GetID()), c.rotate >= 0 ? c.rotate : 0);
        EXPECT_EQ(Column("VideoLevel", camera->GetID()),
                  c.storedLevel); // not written in this layout
    }
}

TEST_F(ModifyCameraDlgTest, ACompactCameraWritesItsLevelAndSavesWhenItsLevelIsNotOffered)
{
    // The stored level is 2, which {1, 3} does not offer, so nothing is selected; the save still
    // goes through, the row keeps 2 and no reconnect is asked for. Choosing 3 changes the level
    // and does ask for one.
    const struct
    {
        const char *what;
        std::vector<int> offered;
        int chosen; // -1: none can be chosen
        int written;
        std::string notice;
    } cases[] = {
        {"level chosen", {1, 3}, 3, 3, kReconnect},
        {"stored level not offered", {1, 3}, -1, 2, kSaved},
        {"no level offered", {}, -1, 2, kSaved},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts without any offered level; the loop then switches on those the case lists, and
        // for the last case none.
        fakes::FakeChannelValues values = Channel("cam", 1, 0, 0, {});
        for (int level : c.offered)
            values.levels.levels[level] = true;
        const CameraRef camera = AddCameras("dev" + std::to_string(++n), c.what, {values}).at(0);
        ViewBroker::CInformationMgr::ClearShownNotices();
        CModifyCameraDlg dialog(camera);
        dialog.SetCameraName("cam");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, talvix::test::kEventBoundMs));
        QComboBox *level = Combo(&dialog, "m_pComboxVideoLevel");
        EXPECT_TRUE(level->isVisible());
        // An index of -1 means that no entry is selected. The dialog must not fall back to the
        // first offered level, which would silently change the camera on saving.
        if (c.chosen >= 0)
            Choose(&dialog, "m_pComboxVideoLevel", c.chosen);
        else
            EXPECT_EQ(level->currentIndex(), -1);

        QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);

        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Notices(), (NoticeList{{kRight, c.notice}}));
        EXPECT_EQ(Column("VideoLevel", camera->GetID()), c.written);
    }
}

TEST_F(ModifyCameraDlgTest, AStreamTypeIsMarkedShownOnceByItsBit)
{
    const CameraRef camera = AddCameras("dev1", "Door", {Channel("Door 1", 0, 0, 0)}).at(0);
    const ID id = camera->GetID();
    // Types 0 to 5 use the bit of their own number, so 4 gives 16. There is no stream type 6, so
    // from 7 on the bit is one lower: 7 gives 64 and 10 gives 512. The unknown types 6, 11 and -1
    // are counted as the main stream, bit 0.
    const struct
    {
        int type;
        int mask;
    } cases[] = {{0, 1}, {1, 2}, {4, 16}, {5, 32}, {7, 64}, {10, 512}, {6, 1}, {11, 1}, {-1, 1}};
    for (const auto &c : cases) {
        // Starting from an empty mask makes the result exactly the one bit under test, free of
        // bits from earlier rounds.
        ASSERT_TRUE(camera->SetStreamTypeDisplay(0));
        EXPECT_TRUE(CModifyCameraDlg::MarkStreamTypeDisplayed(camera, c.type)) << c.type;
        EXPECT_EQ(camera->GetStreamTypeDisplay(), c.mask) << c.type;
        EXPECT_EQ(Column("StreamTypeDisplay", id), c.mask) << c.type;
    }
    // A bit already set is not written again: the file keeps what it holds.
    ASSERT_TRUE(camera->SetStreamTypeDisplay(2 | 64));
    // Changes the row behind the camera's back: memory still holds 2 | 64, which is 66, so an
    // unneeded write would show by replacing 999.
    ASSERT_TRUE(Zezoz::CSingleton<CEntityDBConn>::Instance()->Execute(
        "UPDATE Camera SET StreamTypeDisplay = ? WHERE ID = ?",
        TableStore::CBindings{999, static_cast<int>(id)}));
    // Type 7 is bit 64, which memory already has, so the call succeeds without touching the row.
    EXPECT_TRUE(CModifyCameraDlg::MarkStreamTypeDisplayed(camera, 7));
    EXPECT_EQ(Column("StreamTypeDisplay", id), 999);
    // Type 2 is bit 4, which is new. The mask written is built from memory, 66 | 4 = 70, and so
    // replaces the 999 in the row.
    EXPECT_TRUE(CModifyCameraDlg::MarkStreamTypeDisplayed(camera, 2));
    EXPECT_EQ(Column("StreamTypeDisplay", id), 2 | 4 | 64);
}

TEST_F(ModifyCameraDlgTest,
       SettingsAreCopiedToTheCamerasTickedInTheCopyToDialogAndAFailedSaveCopiesAgain)
{
    // The edited camera is compact; of its device's others one has a single
    // stream source and one takes video levels (value 5 is 100) but not 3.
    const std::vector<CameraRef> door =
        AddCameras("dev1", "Door",
                   {Channel("Edited", 1, 0, 0, {1, 3}), Channel("One source", 0, 2, 0),
                    Channel("Level target", 0, 0, 100, {1})});
    // The second device lets a single camera be ticked below it; the one left unticked shows that
    // the copy stays within the selection.
    const std::vector<CameraRef> gate =
        AddCameras("dev2", "Gate", {Channel("Gate cam", 0, 0, 0), Channel("Untouched", 0, 0, 0)});
    ASSERT_EQ(door.size(), 3u);
    ASSERT_EQ(gate.size(), 2u);
    const CameraRef &edited = door[0];
    // Stored before the dialog reads the camera, and different from the initial zeros so that
    // copied values can be recognised. The compact layout hides the stream type, yet it is copied
    // all the same.
    ASSERT_TRUE(edited->SetStreamType(4) && edited->SetPlaybackStreamType(1) &&
                edited->SetRotateType(1));
    // Begins away from the main stream, so the zeros expected after the save show that the values
    // were reset and not just left alone.
    ASSERT_TRUE(door[1]->SetStreamType(3) && door[1]->SetPlaybackStreamType(1));
    auto id = [](const CameraRef &camera) { return camera->GetID(); };

    CModifyCameraDlg dialog(edited);
    dialog.SetCameraName("Edited");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, talvix::test::kEventBoundMs));
    // The level target offers only level 1, so choosing 3 is what makes its part of the copy fail.
    Choose(&dialog, "m_pComboxVideoLevel", 3);

    // An assertion inside CopyTo leaves only that helper; this wrapper ends the test as well,
    // instead of saving with no targets chosen.
    ASSERT_NO_FATAL_FAILURE(CopyTo(dialog, [&](CCopytoDlg *copyto, QTreeView *tree) {
        EXPECT_EQ(copyto->GetTitle(), QString("Copy Settings to"));
        EXPECT_EQ(copyto->findChild<QLabel *>("m_pLabelTitle")->text(),
                  QString("This operation will copy settings of Edited to others."));
        EXPECT_FALSE(copyto->findChild<QWidget *>("m_pCheckBoxItem1")->isVisible());
        QAbstractItemModel *model = tree->model();
        // Device rows, each with the cameras the operator may choose.
        std::vector<std::pair<QString, std::vector<ID>>> shown;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex device = model->index(row, 0);
            shown.emplace_back(device.data().toString(), std::vector<ID>());
            for (int child = 0; child < model->rowCount(device); ++child)
                shown.back().second.push_back(
                    model->index(child, 0, device).data(ViewBroker::ROLE_CAMERA_ID).toUInt());
        }
        // The edited camera is missing below Door: it is not offered as a target of its own
        // settings.
        EXPECT_EQ(shown,
                  (std::vector<std::pair<QString, std::vector<ID>>>{
                      {"Door", {id(door[1]), id(door[2])}}, {"Gate", {id(gate[0]), id(gate[1])}}}));
        ClickCheckBox(tree, model->index(0, 0));                     // Door: its cameras follow
        // Row 1 is Gate and its child 0 is the first camera there, so this ticks one camera
        // without its device.
        ClickCheckBox(tree, model->index(0, 0, model->index(1, 0))); // Gate cam
    }));
    // Nothing is written before the save.
    EXPECT_EQ(Column("StreamType", id(gate[0])), 0);

    QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
    // One refused target is enough to turn the whole save into a failure. Only that camera is
    // listed, and no success notice comes with it.
    EXPECT_EQ(
        Notices(),
        (NoticeList{{"ShowInfoAtRightBottomANDAddEvent",
                     "Modify camera connection parameters failed, failed list:\nLevel target"}}));
    // The dialog has to stay open here, because the second save further down is made from the same
    // one.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // A refusal concerns a single value of a single camera: the level target keeps level 2 but
    // takes the other three values, and the remaining targets are written in full. Targets that do
    // not take levels stay at 2 without being listed as failed.
    const struct
    {
        const char *what;
        ID camera;
        int stream, playback, rotate, level;
    } firstSave[] = {
        {"edited", id(edited), 4, 1, 1, 3},
        {"one stream source: main stream only", id(door[1]), 0, 0, 1, 2},
        {"level refused, the rest written", id(door[2]), 4, 1, 1, 2},
        {"ticked", id(gate[0]), 4, 1, 1, 2},
        {"not ticked", id(gate[1]), 0, 0, 0, 2},
    };
    for (const auto &r : firstSave) {
        EXPECT_EQ(Column("StreamType", r.camera), r.stream) << r.what;
        EXPECT_EQ(Column("PlaybackStreamType", r.camera), r.playback) << r.what;
        EXPECT_EQ(Column("RotateType", r.camera), r.rotate) << r.what;
        EXPECT_EQ(Column("VideoLevel", r.camera), r.level) << r.what;
    }
    // The row starts with mask 7, and type 0 maps to bit 0, which is part of it, so the mask stays
    // as it was.
    EXPECT_EQ(Column("StreamTypeDisplay", id(door[1])), 7);      // main stream: bit 0, set already
    // Stream type 4 maps to 16, so the mask grows from 7 to 23.
    EXPECT_EQ(Column("StreamTypeDisplay", id(gate[0])), 7 | 16); // the fifth stream's bit added

    // Saving again copies to the same cameras.
    ASSERT_TRUE(gate[0]->SetStreamType(2));
    ViewBroker::CInformationMgr::ClearShownNotices();
    // Level 1 is offered both by the edited camera and by the level target, so nothing is left to
    // refuse.
    Choose(&dialog, "m_pComboxVideoLevel", 1);
    QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
    EXPECT_EQ(Notices(), (NoticeList{{kRight, kReconnect}}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Column("VideoLevel", id(door[2])), 1);
    EXPECT_EQ(Column("VideoLevel", id(edited)), 1);
    // The camera was moved to stream type 2 between the saves, so reading 4 again shows that the
    // targets were remembered and written once more.
    EXPECT_EQ(Column("StreamType", id(gate[0])), 4);
    EXPECT_EQ(Column("StreamType", id(gate[1])), 0);
}

TEST_F(ModifyCameraDlgTest, ATargetThatTakesLevelsGetsLevel2FromADialogThatShowsNone)
{
    // The edited camera gets the large layout, which hides the level control, while the value 100
    // marks the second camera as one that takes levels.
    const std::vector<CameraRef> cameras = AddCameras(
        "dev1", "Door", {Channel("Edited", 0, 0, 0), Channel("Level target", 0, 0, 100)});
    ASSERT_EQ(cameras.size(), 2u);
    // Set away from 2, the level a new camera has, so that the 2 expected at the end can only come
    // from the copy.
    ASSERT_TRUE(cameras[1]->SetVideoLevel(0));
    CModifyCameraDlg dialog(cameras[0]);
    dialog.SetCameraName("Edited");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, talvix::test::kEventBoundMs));
    ASSERT_NO_FATAL_FAILURE(CopyTo(dialog, [](CCopytoDlg *, QTreeView *tree) {
        // The edited camera is left out of the tree, so the first child of the first device is the
        // level target.
        ClickCheckBox(tree, tree->model()->index(0, 0, tree->model()->index(0, 0)));
    }));
    QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Column("VideoLevel", cameras[1]->GetID()), 2);
    EXPECT_EQ(Column("VideoLevel", cameras[0]->GetID()), 2);
}

} // namespace

// A camera row that cannot be written, or a disk that is full: the dialog
// lists the camera as failed on screen and stays open, never saying "Saving
// succeeded."; the camera and its row keep the stored value. Confirmed again
// once the row can be written, the change is written, and a reload reads
// what memory holds.
TEST_F(ModifyCameraDlgTest, ARowThatCannotBeWrittenOrADiskThatIsFullIsListedAsFailedAndTheDialogStaysOpen)
{
    const CameraRef camera = AddCameras("dev1", "Yard", {Channel("Yard 1", 0, 0, 0)}).at(0);
    ViewBroker::CInformationMgr::ClearShownNotices();
    QWidget opener;
    CModifyCameraDlg dialog(camera, &opener);
    dialog.SetCameraName("Yard 1");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, talvix::test::kEventBoundMs));
    // Chosen once and never again: the dialog has to carry this value through the failed saves
    // until one succeeds.
    Choose(&dialog, "m_pComboxRotateType", 2);

    RefuseWrites("Camera");
    // With the name changed as well, the save has two things to write and both fail, which gives
    // two notices.
    NameField(&dialog)->setText("Gate");
    QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
    const std::string failed = "Modify camera connection parameters failed, failed list:\nYard 1";
    const std::string renameFailed = "modify camera failed!";
    // The failed rename is told before the failed parameters, and the list names the camera by its
    // stored name, not by the "Gate" just typed.
    EXPECT_EQ(Notices(), (NoticeList{{"ShowLastErrorInfo", renameFailed}, {"ShowInfoAtRightBottomANDAddEvent", failed}}));
    QStringList shown;
    // Looks at the label windows actually on screen, since the recorded calls alone would not show
    // that the operator sees the text or which camera it concerns.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *notice = qobject_cast<QLabel *>(w); notice && notice->objectName() == "ViewBrokerNotice")
            shown << notice->text();
    // Qt gives top level widgets in no particular order; sorted, the text beginning with M comes
    // before the one beginning with Y.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QString::fromStdString(failed),
                                  "Yard 1: modify camera failed!\nThe database could not be written."}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Memory must keep the old value along with the row. Were the new one kept, memory and
    // database would disagree, and a retry could take the value as already saved.
    EXPECT_EQ(camera->GetRotateType(), 0);
    EXPECT_EQ(Column("RotateType", camera->GetID()), 0);
    EXPECT_EQ(camera->GetName(), "Yard 1");
    EXPECT_EQ(NameColumn(camera->GetID()), "Yard 1");

    AllowWrites("Camera");
    // A full disk fails the same way, the stream type and the name too.
    ViewBroker::CInformationMgr::ClearShownNotices();
    NameField(&dialog)->setText("Porch");
    Choose(&dialog, "m_pComboxStreamType", 1);
    {
        // The braces limit the full disk to this one save, so the later ones can write again.
        FullDisk disk;
        ASSERT_TRUE(disk.IsFull());
        QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
    }
    EXPECT_EQ(Notices(), (NoticeList{{"ShowLastErrorInfo", renameFailed}, {"ShowInfoAtRightBottomANDAddEvent", failed}}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(camera->GetName(), "Yard 1");
    EXPECT_EQ(NameColumn(camera->GetID()), "Yard 1");
    for (const char *column : {"RotateType", "StreamType"}) {
        EXPECT_EQ(Column(column, camera->GetID()), 0) << column;
    }
    EXPECT_EQ(camera->GetStreamType(), 0);

    // Only the name failing: the values are saved, the dialog stays open
    // without a word of success.
    ViewBroker::CInformationMgr::ClearShownNotices();
    // The trigger fires only for updates that set Name, so the other columns can still be written
    // and the rename alone is aborted.
    Exec("CREATE TRIGGER RefuseName BEFORE UPDATE OF Name ON Camera BEGIN SELECT RAISE(ABORT, 'refused'); END");
    QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
    // The parameters did reach the row this time, but neither success text may appear while the
    // name is still unsaved.
    EXPECT_EQ(Notices(), (NoticeList{{"ShowLastErrorInfo", renameFailed}}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // This is the rotate type chosen before the first failed save, written now without being
    // chosen again.
    EXPECT_EQ(Column("RotateType", camera->GetID()), 2);
    EXPECT_EQ(NameColumn(camera->GetID()), "Yard 1");
    Exec("DROP TRIGGER RefuseName");

    ViewBroker::CInformationMgr::ClearShownNotices();
    QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The values saved before were not yet told.
    EXPECT_EQ(Notices(), (NoticeList{{kRight, kReconnect}}));
    EXPECT_EQ(Column("RotateType", camera->GetID()), 2);
    EXPECT_EQ(camera->GetName(), "Porch");

    // The next start reads what memory held.
    const ID id = camera->GetID();
    // The loaded cameras are dropped before loading, so the camera found afterwards carries what
    // the database holds and not what was left in memory.
    Manager()->UnbindDevices();
    Manager()->Clear();
    Manager()->Load();
    // The earlier reference still holds the old object, which lets the values from before and
    // after the reload be compared side by side.
    const CameraRef loaded = Manager()->FindCamera(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetRotateType(), camera->GetRotateType());
    EXPECT_EQ(loaded->GetStreamType(), camera->GetStreamType());
    // Compared with the literal value too, because two objects that were both left at 0 would also
    // be equal.
    EXPECT_EQ(loaded->GetStreamType(), 1);
    EXPECT_EQ(loaded->GetName(), "Porch");
}

