#pragma once
// The step strip of the wizard's multi-step pages: two to four numbered
// circles joined by lines, a caption under each. Circles up to the current
// step and the lines between them are drawn done, the rest pending.
#include <QFrame>
#include <QStringList>

#include "ui_GuideStepWidget.h"

namespace DeviceWizzard {

class CGuideStepWidget : public QFrame
{
    Q_OBJECT

public:
    explicit CGuideStepWidget(QWidget *pParent = nullptr);

    // Once only, with two to four captions (a warning otherwise); shows the
    // first step.
    void AddStep(const QStringList &strListSteps);
    // Index below the step count: the step and its pictures; a negative
    // index is only stored; any other changes nothing.
    void SetCurrentStep(int nIndex);
    virtual void ResetStep();
    virtual void PreviousStep();
    virtual void NextStep();
    // Side spacers: 150 for two steps, else 633 / (2 x steps).
    void UpdateSpacing();
    void SetStepFont(const QString &strFamily);

    int GetCurrentStep() const { return m_nCurrentStep; }
    int GetStepCount() const { return m_nStepCount; }

private:
    QStringList m_strListSteps;
    int m_nCurrentStep = 0;
    int m_nStepCount = 0;
    Ui::CGuideStepWidgetClass ui;
};

} // namespace DeviceWizzard
