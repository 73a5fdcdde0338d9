// The online device selector: discovery while it is shown, the device label
// column, a pick hiding it before the short serial is signalled, and a click
// outside closing it without a pick.
#include <cstring>

#include <QHeaderView>
#include <QLabel>
#include <QtTest/QTest>

#include "EventBound.h"
#include "DiscoveryFixture.h"
#include "OnlineDeviceSelectWidget.h"
#include "widgetry/TableView.h"

using namespace BrispCommDialog;
using namespace talvix::test;
using W = COnlineDeviceWidget;

namespace {

// Each test gets its own selector over the freshly loaded network. The picks and the selector's
// visibility are noted as the signal fires, so a test can check the order of hiding and signalling
// afterwards.
class OnlineDeviceSelectWidgetTest : public DiscoveryTest
{
protected:
    void SetUp() override
    {
        // The base goes first: it resets discovery and loads the network that the selector's
        // searches report from.
        DiscoveryTest::SetUp();
        m_pSelector = new COnlineDeviceSelectWidget(nullptr);
        m_pSelector->setFixedSize(242, 200);
        // The selector is also the context object, so deleting it drops the connection. The lambda
        // runs inside the emit, so isVisible() gives the state at that very moment.
        QObject::connect(m_pSelector, &COnlineDeviceSelectWidget::SignalSelectOnlieDevice, m_pSelector,
                         [this](std::string serial) {
                             m_picks.push_back(serial);
                             m_visibleAtPick = m_pSelector->isVisible();
                         });
    }
    void TearDown() override
    {
        // Deleted before the base releases the controller and resets the network, so no widget
        // outlives them.
        delete m_pSelector;
        DiscoveryTest::TearDown();
    }
    Widgetry::CTableView *View() { return m_pSelector->findChild<Widgetry::CTableView *>("m_pTableViewDevice"); }
    // A failed ASSERT here ends only this helper, so tests that need rows check the row count
    // themselves.
    void ShowAndList()
    {
        m_pSelector->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pSelector, talvix::test::kEventBoundMs));
        ASSERT_TRUE(BrispTest::IsRunning());
        Deliver();
    }
    // Clicks the label column because the others are hidden and have no area to hit. visualRect()
    // is in viewport coordinates, so the click goes to the viewport.
    void ClickRow(int row)
    {
        const QRect cell = View()->visualRect(View()->model()->index(row, W::COL_LABEL));
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    COnlineDeviceSelectWidget *m_pSelector = nullptr;
    std::vector<std::string> m_picks;
    // Starts as true, so the check for false also fails when no pick arrives.
    bool m_visibleAtPick = true;
};

TEST_F(OnlineDeviceSelectWidgetTest, ShowsTheDeviceLabelsAndAPickSignalsTheShortSerialOnceHidden)
{
    EXPECT_TRUE(m_pSelector->windowFlags() & Qt::Popup);
    EXPECT_FALSE(BrispTest::IsRunning()) << "no discovery before it is shown";
    ShowAndList();
    Widgetry::CTableView *view = View();
    EXPECT_EQ(view->model(), m_pSelector->GetOnlineDeviceWidget()->GetModel());
    EXPECT_FALSE(m_pSelector->GetOnlineDeviceWidget()->isVisible());
    EXPECT_TRUE(view->horizontalHeader()->isHidden());
    for (int column = 0; column < W::COL_COUNT; ++column)
        EXPECT_EQ(view->isColumnHidden(column), column != W::COL_LABEL) << column;
    ASSERT_EQ(view->model()->rowCount(), 5);
    EXPECT_EQ(view->model()->index(3, W::COL_LABEL).data().toString(), QStringLiteral("TVX-NVR7608(000000020)"));

    ClickRow(3);
    // Comparing the whole vector also proves that the signal came just once.
    EXPECT_EQ(m_picks, std::vector<std::string>{"000000020"});
    EXPECT_FALSE(m_visibleAtPick) << "hidden before the pick is signalled";
    EXPECT_FALSE(m_pSelector->isVisible());
    EXPECT_FALSE(BrispTest::IsRunning());
    // The rows went with the hiding, so the five counted after the second showing come from new
    // reports.
    EXPECT_EQ(view->model()->rowCount(), 0);

    // Shown again, it searches again.
    ShowAndList();
    EXPECT_EQ(view->model()->rowCount(), 5);
}

// The title wraps within the pop-up's width, and a label wider than the
// list widens the pop-up to the left (it hangs from its right edge) until
// every label shows whole.
TEST_F(OnlineDeviceSelectWidgetTest, TheTitleAndEveryLabelShowWhole)
{
    DeviceSim::Device camera = InactiveCamera("RUDIC-000000044", 44, true);
    // Set before AddDevices, which hands the network a copy.
    camera.model = "TVX-IPC2041-WITH-A-MODEL-NAME-LONGER-THAN-THE-LIST";
    AddDevices({camera});
    // Leaves room on the left for the pop-up to grow into.
    m_pSelector->move(400, 100);
    const int right = m_pSelector->geometry().right();
    ShowAndList();
    Widgetry::CTableView *view = View();
    QAbstractItemModel *model = view->model();
    ASSERT_EQ(model->rowCount(), 6);
    EXPECT_GT(m_pSelector->width(), 242);
    EXPECT_EQ(m_pSelector->geometry().right(), right);
    // Lets pending layout and resize events run before the cells are measured.
    QCoreApplication::processEvents();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex label = model->index(row, W::COL_LABEL);
        EXPECT_GE(view->visualRect(label).width(), view->sizeHintForIndex(label).width())
            << label.data().toString().toStdString();
        // A cell can be wide enough and still run past the visible area, so its right edge is
        // checked too.
        EXPECT_LE(view->visualRect(label).right(), view->viewport()->width())
            << label.data().toString().toStdString();
    }
    auto *title = m_pSelector->findChild<QLabel *>("label");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->wordWrap());
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    EXPECT_EQ(title->text(), "Select the online device to get the serial number");
}

TEST_F(OnlineDeviceSelectWidgetTest, AClickOutsideClosesItWithoutAPick)
{
    ShowAndList();
    // The point is relative to the selector's top left corner, so negative values lie outside it.
    QTest::mouseClick(m_pSelector, Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    EXPECT_FALSE(m_pSelector->isVisible());
    EXPECT_TRUE(m_picks.empty());
    EXPECT_FALSE(BrispTest::IsRunning());
}

TEST_F(OnlineDeviceSelectWidgetTest, ARowWithoutSerialSendsAnEmptyOne)
{
    ShowAndList();
    BrispDiscoveryRecord report;
    std::memset(&report, 0, sizeof report);
    std::strcpy(report.szMAC, "02:00:00:00:00:77");
    std::strcpy(report.szIPv4Address, "192.0.2.77");
    report.dwResult = 1;
    // Feeds the report in directly, without a scan. The row appears once the posted events are
    // sent.
    W::DeviceFindCallback(&report, static_cast<QObject *>(m_pSelector->GetOnlineDeviceWidget()));
    QCoreApplication::sendPostedEvents();
    // Five shipped devices plus this one make six, with the new row last at index 5.
    ASSERT_EQ(View()->model()->rowCount(), 6);
    ClickRow(5);
    // One empty string differs from an empty list: the pick is still signalled.
    EXPECT_EQ(m_picks, std::vector<std::string>{""});
}

} // namespace
