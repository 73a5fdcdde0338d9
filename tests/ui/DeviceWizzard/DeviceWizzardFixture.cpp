/*
 * Sets up a wizard without a device manager and collects what it shows and hands over. Popups are
 * caught by a filter on the application, and prompts by a hook that stores the message and returns
 * m_answer, so no dialog waits for a user. Tool tips and handed-over records are read back from
 * the call recorder, which SetUp clears. A test calls Make before it uses the form.
 */
#include "DeviceWizzardFixture.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QTest>

#include "DeviceWizzardInformationDlg.h"
#include "LabelWithClickedSignal.h"
#include "PicWithTextWidget.h"
#include "WizzardTimers.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/PublicClientController.h"

namespace DeviceWizzard {
namespace test {

bool PopupRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show)
        if (auto *popup = qobject_cast<CDeviceWizzardInformationDlg *>(watched))
            texts << popup->GetText();
    // False lets the event go on to its receiver: the filter just listens.
    return false;
}

void WizzardTest::SetUp()
{
    SetWizzardTimeDivisorForTest(100);
    ViewBroker::CPublicClientController::CreateInstance();
    Widgetry::CWarningDlg::SetAnswerHookForTest([this](const Widgetry::CWarningDlg::Message &message) {
        m_prompts.push_back(message);
        return m_answer;
    });
    qApp->installEventFilter(&m_popups);
    CallRecorder::Clear();
}

void WizzardTest::TearDown()
{
    delete m_pWizzard;
    qApp->removeEventFilter(&m_popups);
    Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
    ViewBroker::CPublicClientController::DeleteInstance();
    SetWizzardTimeDivisorForTest(1);
}

CDeviceWizzard *WizzardTest::Make()
{
    m_pWizzard = new CDeviceWizzard;
    m_pWizzard->show();
    return m_pWizzard;
}

void WizzardTest::ClickTile(int nColumn)
{
    auto *tile = qobject_cast<CPicWithTextWidget *>(Ui().gridLayoutHome->itemAtPosition(5, nColumn)->widget());
    ASSERT_NE(tile, nullptr);
    auto *label = tile->findChild<CLabelWithClickedSignal *>();
    QTest::mouseClick(label, Qt::LeftButton);
}

std::vector<std::string> WizzardTest::ToolTips()
{
    std::vector<std::string> texts;
    // The recorded arguments are the quoted text followed by the position. The cut falls just
    // behind the closing quote, so "Text", 10, 20 gives "Text" with its quotes.
    for (const CallRecorder::Call &call : CallRecorder::Calls("Widgetry"))
        if (call.operation == "CToolTip::ShowText")
            texts.push_back(call.arguments.substr(0, call.arguments.find("\", ") + 1));
    return texts;
}

std::vector<std::string> WizzardTest::HandOvers()
{
    std::vector<std::string> records;
    for (const CallRecorder::Call &call : CallRecorder::Calls("ViewBroker"))
        if (call.operation == "CPublicClientController::EmitDeviceInfoFromWizzard")
            records.push_back(call.arguments);
    return records;
}

} // namespace test
} // namespace DeviceWizzard
