#pragma once
// A device wizard with the public controller, prompts answered by the test
// and recorded, and the popups' timers divided by 100. Every result popup
// that opens is recorded with its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QObject>
#include <QStringList>

#include "DeviceWizzard.h"
#include "widgetry/WarningDlg.h"

class QWidget;

namespace DeviceWizzard {
namespace test {

// Records the text of every result popup shown.
class PopupRecorder : public QObject
{
public:
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

class WizzardTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh wizard, shown.
    CDeviceWizzard *Make();
    Ui_DeviceWizzardClass &Ui() { return *m_pWizzard->GetUiForTest(); }
    // The tile in row 5, column nColumn of the home grid (1 LAN, 3 address,
    // 5 cloud), clicked with the left button.
    void ClickTile(int nColumn);
    // Texts of the tool tips recorded (the call recorder is the test's to clear).
    std::vector<std::string> ToolTips();
    // The records the controller was given, as recorded.
    std::vector<std::string> HandOvers();

    CDeviceWizzard *m_pWizzard = nullptr;
    std::vector<Widgetry::CWarningDlg::Message> m_prompts;
    int m_answer = 0;
    PopupRecorder m_popups;
};

} // namespace test
} // namespace DeviceWizzard
