// The copy-to dialog and its checkable model of the group manager's devices
// and cameras.
#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include "CameraDialogFixture.h"
#include "CheckedEncodeGroupModel.h"
#include "CopytoDlg.h"
#include "viewbroker/ModelRoles.h"

using namespace talvix;
using namespace talvix::test;

namespace {

// Gives each test two fake devices, Door with two cameras and Gate with one, and keeps their
// camera references so that IDs answered by the model can be compared with them.
class CopytoDlgTest : public CameraDialogTest
{
protected:
    void SetUp() override
    {
        CameraDialogTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        // The tests rely on this order: Door is device row 0 and Gate device row 1.
        m_door =
            AddCameras("dev1", "Door", {Channel("Door 1", 0, 0, 0), Channel("Door 2", 0, 0, 0)});
        m_gate = AddCameras("dev2", "Gate", {Channel("Gate 1", 0, 0, 0)});
        // AddCameras answers an empty list when it finds no group, and the tests index m_door[1]
        // and m_gate[0] directly.
        ASSERT_EQ(m_door.size(), 2u);
        ASSERT_EQ(m_gate.size(), 1u);
    }

    // Cameras are children of their device row: Camera(model, 0, 1) is Door 2 and Camera(model, 1,
    // 0) is Gate 1.
    static QModelIndex Camera(const QAbstractItemModel &model, int device, int camera)
    {
        return model.index(camera, 0, model.index(device, 0));
    }

    std::vector<CameraRef> m_door;
    std::vector<CameraRef> m_gate;
};

TEST_F(CopytoDlgTest, WithItsItemsHiddenItAcceptsWithNothingTicked)
{
    CCheckedEncodeGroupModel model;
    QWidget opener;
    CCopytoDlg dialog("Door 1", &opener);
    dialog.HideCopyItems();
    dialog.SetModel(&model);
    dialog.SetModel(nullptr); // ignored
    EXPECT_EQ(dialog.GetTitle(), QString("Copy Settings to"));
    EXPECT_EQ(dialog.findChild<QLabel *>("m_pLabelTitle")->text(),
              QString("This operation will copy settings of Door 1 to others."));
    EXPECT_EQ(dialog.size(), QSize(650, 500));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

    // exec() blocks in its own event loop, so the click is queued beforehand and runs once that
    // loop has started.
    QTimer::singleShot(0, [] {
        auto *modal = qobject_cast<CCopytoDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(modal, nullptr);
        // The two rows are the devices, as cameras count under their parent. This also shows that
        // the null model did not replace the first.
        EXPECT_EQ(modal->findChild<QTreeView *>("m_pCopyTree")->model()->rowCount(), 2);
        QTest::mouseClick(modal->GetConfirmBtn(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(model.GetCheckedCameraIDs().isEmpty());
    EXPECT_TRUE(Notices().empty());
}

TEST_F(CopytoDlgTest, ShownItemsTakeTheTextsGivenAndOneMustBeTicked)
{
    // The number of texts decides how many of the three boxes show. A fourth text, such as Alarm,
    // gets no box.
    const struct
    {
        QStringList texts;
        std::vector<bool> shown;
    } cases[] = {
        {{}, {false, false, false}},
        {{"Stream"}, {true, false, false}},
        {{"Stream", "Picture"}, {true, true, false}},
        {{"Stream", "Picture", "Record"}, {true, true, true}},
        {{"Stream", "Picture", "Record", "Alarm"}, {true, true, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.texts.join(",").toStdString());
        ViewBroker::CInformationMgr::ClearShownNotices();
        CCopytoDlg dialog("Door 1");
        dialog.SetCopyItems(c.texts);
        // isVisible() is false for children of a window that is not shown, so the dialog is opened
        // before the checks.
        dialog.show();
        EXPECT_EQ(dialog.findChild<QLabel *>("m_pLabelCopyItemTitle")->isVisible(),
                  !c.texts.isEmpty());
        std::vector<QCheckBox *> boxes;
        for (const char *name : {"m_pCheckBoxItem1", "m_pCheckBoxItem2", "m_pCheckBoxItem3"})
            boxes.push_back(dialog.findChild<QCheckBox *>(name));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(boxes[i]->isVisible(), c.shown[i]) << i;
            if (c.shown[i]) {
                EXPECT_EQ(boxes[i]->text(), c.texts[i]);
            }
        }
        // Without texts there is nothing to tick: the first confirm accepts, and the notice checks
        // below do not apply.
        if (c.texts.isEmpty()) {
            QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            continue;
        }
        QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Notices(), (NoticeList{{"ShowInformationAtScreenRightBottom",
                                          "Please slect an item to be copyed."}}));
        EXPECT_EQ(ViewBroker::CInformationMgr::GetRecords().at(0).pParent, &dialog);

        // The box itself lies at the left.
        const int ticked = c.texts.size() > 1 ? 1 : 0;
        QTest::mouseClick(boxes[ticked], Qt::LeftButton, Qt::NoModifier,
                          QPoint(6, boxes[ticked]->height() / 2));
        // The answer has three entries however many boxes show: {true, false, false} for Stream
        // alone, {false, true, false} when there are two or more texts.
        QList<bool> expected{false, false, false};
        expected[ticked] = true;
        EXPECT_EQ(dialog.GetCheckedItems(), expected);
        QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(CopytoDlgTest, TheModelAnswersTheTickedCamerasInRowOrder)
{
    CCheckedEncodeGroupModel model;
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString("All"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::CheckStateRole), QVariant(0));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, ViewBroker::ROLE_HEADER_CHECKABLE),
              QVariant(true));
    // 129 is Qt::AlignLeft (1) plus Qt::AlignVCenter (128).
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 129);

    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex door = model.index(0, 0);
    const QModelIndex gate1 = Camera(model, 1, 0);
    // Every row can be ticked and starts unticked.
    for (const QModelIndex &row : {door, Camera(model, 0, 0), gate1}) {
        EXPECT_TRUE(model.flags(row) & Qt::ItemIsUserCheckable);
        EXPECT_EQ(row.data(Qt::CheckStateRole), QVariant(0));
    }

    // A device row ticked on its own adds nothing.
    ASSERT_TRUE(model.setData(door, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(door.data(ViewBroker::ROLE_CHECK_STATE_STORE), QVariant(2));
    EXPECT_TRUE(model.GetCheckedCameraIDs().isEmpty());

    // Gate 1 is ticked before Door 2, yet Door 2 is answered first, so the order comes from the
    // rows and not from the ticking.
    ASSERT_TRUE(model.setData(gate1, Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(model.setData(Camera(model, 0, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.GetCheckedCameraIDs(), (QList<ID>{m_door[1]->GetID(), m_gate[0]->GetID()}));
    ASSERT_TRUE(model.setData(gate1, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(model.GetCheckedCameraIDs(), QList<ID>{m_door[1]->GetID()});

    // Other roles go to the rows as they are.
    ASSERT_TRUE(model.setData(gate1, "renamed", Qt::DisplayRole));
    EXPECT_EQ(gate1.data().toString(), QString("renamed"));
    EXPECT_EQ(gate1.data(Qt::CheckStateRole), QVariant(0));
}

TEST_F(CopytoDlgTest, CheckedCamerasCanBeSetAndCleared)
{
    CCheckedEncodeGroupModel model;
    // This tick on the Gate device row is there for the last check, which finds it untouched by
    // both setting and clearing.
    model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole);
    // The IDs come in reverse row order, and 999 belongs to neither device. The answer is in row
    // order and leaves 999 out.
    model.SetCheckedCameras({m_gate[0]->GetID(), m_door[0]->GetID(), 999});
    EXPECT_EQ(model.GetCheckedCameraIDs(), (QList<ID>{m_door[0]->GetID(), m_gate[0]->GetID()}));
    // A second call replaces the earlier set instead of adding to it.
    model.SetCheckedCameras({m_door[1]->GetID()});
    EXPECT_EQ(model.GetCheckedCameraIDs(), QList<ID>{m_door[1]->GetID()});
    model.ClearChecks();
    EXPECT_TRUE(model.GetCheckedCameraIDs().isEmpty());
    // Device rows are not camera rows.
    EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole), QVariant(2));
}

} // namespace
