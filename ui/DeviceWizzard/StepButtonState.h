#pragma once
// How the LAN page's Back and Next buttons and stacks look on one step.
#include <QString>

namespace DeviceWizzard {

struct StepButtonState
{
    StepButtonState() = default;

    QString strNextText = QStringLiteral("Next");
    QString strBackText = QStringLiteral("Back");
    bool bNextEnabled = true;
    bool bNextVisible = true;
    bool bBackEnabled = true;
    bool bBackVisible = true;
    int nStepIndex = 0;  // of stackedWidgetContentAutofind
    int nStep2Index = 0; // of stackedWidgetContentAutofindStep2
    int nStep4Index = 0; // of stackedWidgetContentAutofindStep4
};

} // namespace DeviceWizzard
