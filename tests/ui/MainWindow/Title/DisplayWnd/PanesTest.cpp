// The picture and clip browsers over a temporary "Local" index and the
// entity model's groups: search by camera and group, the one-month rule,
// tool tips, removal, printing, a clip whose row is gone, and the dialogs'
// buttons.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "BaseDBConn.h"
#include "DelegateFixture.h"
#include "GroupManagerDelegate.h"
#include "LocalDataManager.h"
#include "LocalDataManagerDelegate.h"
#include "LocalFile.h"
#include "MutiPrintDialog.h"
#include "SnapShotDisplayPicture.h"
#include "SnapShotExplorer.h"
#include "VedioDisplay.h"
#include "VedioExplorer.h"
#include "BasePlayWnd.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/LogicModel.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/PageInfo.h"
#include "widgetry/PicLabelList.h"
#include "widgetry/PrintManager.h"
#include "widgetry/WarningDlg.h"

using namespace talvix;

namespace {

const int64_t kTime = 1700000000; // 2023-11-14 22:13:20 UTC

class PanesTest : public test::DelegateTest
{
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase("Local"));
        Local()->Init();
        ASSERT_NE(Index(), nullptr);
        m_group = AddDevice("dev1", "Door", 2);
        ASSERT_TRUE(m_group);
        m_cameras = Cameras(m_group);
        ASSERT_EQ(m_cameras.size(), 2u);
        Settle();
        auto *controller = ViewBroker::CPublicClientController::CreateInstance();
        controller->InitController(nullptr, &m_localDelegate);
        controller->InitManager(nullptr, nullptr, &m_groupDelegate);
        ViewBroker::CInformationMgr::ClearShownNotices();
        Widgetry::CWarningDlg::SetAnswerHookForTest([](const Widgetry::CWarningDlg::Message &) { return 1; });
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->parent() == nullptr)
                delete w;
        if (auto *controller = ViewBroker::CPublicClientController::Instance()) {
            controller->UnitManager();
            controller->UninitController();
        }
        ViewBroker::CPublicClientController::DeleteInstance();
        Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
        Widgetry::CPrintManager::SetPdfFileForTest(QString());
        Local()->Uninit();
        Zezoz::CSingleton<CLocalDataManager>::DestroyInstanceForTest();
        Zezoz::CSingleton<CLocalDBConn>::DestroyInstanceForTest();
        DelegateTest::TearDown();
    }

    static CLocalDataManager *Local() { return Zezoz::CSingleton<CLocalDataManager>::Instance(); }
    static ILocalFile *Index() { return Local()->GetLocalFile(); }
    void Settle()
    {
        Pump();
        FlushNotifications();
        QCoreApplication::processEvents();
    }
    QString FilePath(const QString &name) const { return QString::fromStdString(m_dir) + name; }
    // A picture file of that many bytes, entered for the camera.
    int AddPicture(int camera, const QString &name, int64_t time, int sizeKB)
    {
        std::ofstream(FilePath(name).toStdString()) << "p";
        return Index()->AddPictureFile(m_cameras[camera]->GetID(), name.toStdString(),
                                       FilePath(name).toStdString(), time, sizeKB);
    }

    // Chooses the tree row (a camera, or the group for -1) and the range.
    void Choose(CExplorer &explorer, int camera, const QDateTime &start, const QDateTime &stop)
    {
        CTreeViewWidget *tree = explorer.GetUi().m_pGroupTreeViewWidget;
        const QModelIndex group = explorer.GetEncodeLogicModel()->index(0, 0);
        tree->SetCurrentIndex(camera < 0 ? group : explorer.GetEncodeLogicModel()->index(camera, 0, group));
        explorer.GetUi().m_pEditStartDateTime->setDateTime(start);
        explorer.GetUi().m_pEditStopDateTime->setDateTime(stop);
    }
    static QDateTime At(int64_t t) { return QDateTime::fromSecsSinceEpoch(t); }
    static QStringList Notices()
    {
        QStringList texts;
        for (const auto &record : ViewBroker::CInformationMgr::GetRecords())
            if (record.strKind == "ShowInformationAtScreenRightBottom")
                texts.append(record.strText);
        return texts;
    }

    CGroupManagerDeletage m_groupDelegate;
    CLocalDataManagerDelegate m_localDelegate;
    GroupRef m_group;
    std::vector<CameraRef> m_cameras;
};

TEST_F(PanesTest, SearchByCameraAndByGroupWithToolTips)
{
    AddPicture(0, "a.jpg", kTime, 0);
    AddPicture(0, "b.jpg", kTime + 60, 1536);
    AddPicture(1, "c.jpg", kTime + 120, 7);
    AddPicture(0, "late.jpg", kTime + 86400 * 40, 1);
    CSnapShotExplorer explorer(nullptr);
    auto *pane = static_cast<CSnapShotDisplayPicture *>(explorer.GetDisplayCtrl());
    Widgetry::CPicLabelList *list = pane->GetPicList();
    EXPECT_EQ(explorer.GetUi().m_plabelName->text(), "Local Snapshot Files");
    EXPECT_EQ(explorer.GetUi().m_pEditStopDateTime->time(), QTime(23, 59, 59));

    Choose(explorer, 0, At(kTime), At(kTime + 60));
    explorer.OnSearch();
    ASSERT_EQ(pane->GetRecordCount(), 2u);
    const QList<unsigned int> serials = pane->GetListLsh();
    EXPECT_EQ(list->GetPicTip(serials[0]),
              "Name: a.jpg\nPath: " + FilePath("a.jpg") + "\nSize(KB):1\nCreate Time: " +
                  At(kTime).toString("yyyy-MM-dd hh:mm:ss"));
    EXPECT_TRUE(list->GetPicTip(serials[1]).contains("Size(KB):1536\n"));
    EXPECT_TRUE(explorer.GetUi().pPageInfo->isVisibleTo(&explorer));

    Choose(explorer, -1, At(kTime), At(kTime + 120));
    explorer.OnSearch();
    EXPECT_EQ(pane->GetRecordCount(), 3u);
    EXPECT_EQ(list->GetAllPicLsh().size(), 3);

    // Nothing found: no labels and no page bar.
    Choose(explorer, 1, At(kTime + 200), At(kTime + 300));
    explorer.OnSearch();
    EXPECT_EQ(list->GetAllPicLsh().size(), 0);
    EXPECT_FALSE(explorer.GetUi().pPageInfo->isVisibleTo(&explorer));
}

TEST_F(PanesTest, RangeOfOneMonthAtMost)
{
    CSnapShotExplorer explorer(nullptr);
    for (int year : {2023, 2024}) {
        const QDateTime start(QDate(year, 1, 31), QTime(10, 0, 0));
        const QDateTime last(QDate(year, 2, year == 2024 ? 29 : 28), QTime(10, 0, 0));
        for (int extra : {0, 1}) {
            ViewBroker::CInformationMgr::ClearShownNotices();
            Choose(explorer, 0, start, last.addSecs(extra));
            explorer.OnSearch();
            EXPECT_EQ(Notices().contains("Only support the snapshot query within one month period."), extra == 1)
                << year << " +" << extra;
        }
    }
    ViewBroker::CInformationMgr::ClearShownNotices();
    Choose(explorer, 0, At(kTime + 1), At(kTime));
    explorer.OnSearch();
    EXPECT_EQ(Notices(), QStringList{"The start time should be earlier than  end time."});
}

TEST_F(PanesTest, RemovalKeepsFilesAndMovesTheSelection)
{
    for (int i = 0; i < 4; ++i)
        AddPicture(0, QStringLiteral("p%1.jpg").arg(i), kTime + i, 1);
    CSnapShotExplorer explorer(nullptr);
    auto *pane = static_cast<CSnapShotDisplayPicture *>(explorer.GetDisplayCtrl());
    Widgetry::CPicLabelList *list = pane->GetPicList();
    Choose(explorer, 0, At(kTime), At(kTime + 10));
    explorer.OnSearch();
    QList<unsigned int> serials = pane->GetListLsh();
    ASSERT_EQ(serials.size(), 4);

    list->SetPicSelected(serials[1], true);
    explorer.OnRemoveBtnClicked();
    EXPECT_TRUE(list->IsPicSelected(serials[2])) << "the label after the removed one";
    list->SetNoSelectedPic();
    list->SetPicSelected(serials[3], true);
    explorer.OnRemoveBtnClicked();
    EXPECT_TRUE(list->IsPicSelected(serials[0])) << "the first when the last went";
    EXPECT_TRUE(QFileInfo::exists(FilePath("p1.jpg")));
    EXPECT_TRUE(QFileInfo::exists(FilePath("p3.jpg")));
    std::vector<PictureFileRecord> rows;
    Index()->QueryPictureFiles(rows, m_cameras[0]->GetID(), kTime, kTime + 10);
    EXPECT_EQ(rows.size(), 2u);

    list->SetNoSelectedPic();
    ViewBroker::CInformationMgr::ClearShownNotices();
    explorer.OnRemoveBtnClicked();
    EXPECT_EQ(Notices(), QStringList{"Please choose a picture."});
}

TEST_F(PanesTest, PrintingSkipsAMissingPictureWithANotice)
{
    const QString pdf = FilePath("print.pdf");
    Widgetry::CPrintManager::SetPdfFileForTest(pdf);
    QImage(20, 20, QImage::Format_RGB32).save(FilePath("ok.jpg"));
    Index()->AddPictureFile(m_cameras[0]->GetID(), "ok.jpg", FilePath("ok.jpg").toStdString(), kTime, 1);
    Index()->AddPictureFile(m_cameras[0]->GetID(), "gone.jpg", FilePath("gone.jpg").toStdString(), kTime, 1);
    CSnapShotExplorer explorer(nullptr);
    auto *pane = static_cast<CSnapShotDisplayPicture *>(explorer.GetDisplayCtrl());
    Choose(explorer, 0, At(kTime), At(kTime));
    explorer.OnSearch();
    for (unsigned int serial : pane->GetListLsh())
        pane->GetPicList()->SetPicSelected(serial, true);
    int blocks = -1;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<CMutiPrintDialog *>(w)) {
                blocks = dialog->findChild<QTextEdit *>()->document()->toPlainText().count("Image Preview");
                dialog->OnPreview();
                dialog->reject();
            }
    });
    explorer.GetUi().m_pPrintBtn->click();
    EXPECT_EQ(blocks, 1);
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    EXPECT_EQ(Notices(), QStringList{"gone.jpg File does not exist."});
}

TEST_F(PanesTest, ClipPaneToolTipsAndAClipWhoseRowIsGone)
{
    const int a = Index()->AddVideoFile(m_cameras[0]->GetID(), "c1.mp4", FilePath("c1.mp4").toStdString(), "",
                                        kTime, kTime, kTime, 10);
    Index()->AddVideoFile(m_cameras[0]->GetID(), "c2.mp4", FilePath("c2.mp4").toStdString(), "", kTime, kTime,
                          kTime, 1536);
    CVedioExplorer explorer(nullptr);
    EXPECT_FALSE(explorer.GetUi().m_pPrintBtn->isVisibleTo(&explorer));
    EXPECT_FALSE(explorer.GetUi().m_pBtnSendEmail->isVisibleTo(&explorer));
    auto *pane = static_cast<CVedioDisplay *>(explorer.GetDisplayCtrl());
    Choose(explorer, 0, At(kTime), At(kTime));
    // Enter in the dialog searches.
    explorer.show();
    QTest::keyClick(explorer.GetUi().m_pEditStopDateTime, Qt::Key_Return);
    const QList<unsigned int> serials = pane->GetListLsh();
    ASSERT_EQ(serials.size(), 2);
    Widgetry::CPicLabelList *list = pane->GetPicList();
    EXPECT_EQ(list->GetPicPath(serials[0]), FilePath("c1.jpg"));
    EXPECT_TRUE(list->GetPicTip(serials[0]).contains("Size(MB):0.01\n"));
    EXPECT_TRUE(list->GetPicTip(serials[1]).contains("Size(MB):1.50\n"));

    Index()->DeleteVideoFile(a);
    emit list->SignalLabelDbClicked(serials[0]);
    EXPECT_EQ(Notices().last(), FilePath("c1.mp4") + " is not exist.");
    EXPECT_EQ(pane->GetPlayWnd(), nullptr);
}

TEST(ClipPathsTest, OnlyAFinalSuffixChanges)
{
    EXPECT_EQ(CVedioDisplay::PicturePathOf("D:/video/c1.mp4"), "D:/video/c1.jpg");
    EXPECT_EQ(CVedioDisplay::PicturePathOf("/v.mp4/c1"), "/v.mp4/c1");
    EXPECT_EQ(CVedioDisplay::PicturePathOf("/v/c1.MP4"), "/v/c1.MP4");
    EXPECT_EQ(CVedioDisplay::ClipPathOf("/a.jpg/c1.jpg"), "/a.jpg/c1.mp4");
}

} // namespace
