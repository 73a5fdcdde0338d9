/*
 * Draws progress through a sequence of steps by swapping style sheets on a fixed set of circles
 * and lines. AddStep must come first: it fills the captions, hides the unused widgets and sets the
 * step count that SetCurrentStep checks against. The reset, previous and next moves all go through
 * SetCurrentStep, which is where the index is stored and the pictures change.
 */
#include "GuideStepWidget.h"

#include <QtGlobal>

namespace DeviceWizzard {

namespace {

const char kPictures[] = ":/Talvix/Guide/Images/Guide/AlarmGuide/";

QString CircleSheet(const QString &strPicture)
{
    return QStringLiteral("background-image:url(%1%2);min-width:25px;max-width:25px;max-height:26px;min-height:26px;")
        .arg(QLatin1String(kPictures), strPicture);
}

QString LineSheet(bool bDone)
{
    return QStringLiteral("background-image:url(%1%2);max-height:26px;")
        .arg(QLatin1String(kPictures), bDone ? QStringLiteral("StepBgLineComplete.png") : QStringLiteral("StepBgLine.png"));
}

} // namespace

CGuideStepWidget::CGuideStepWidget(QWidget *pParent) : QFrame(pParent)
{
    ui.setupUi(this);
}

void CGuideStepWidget::AddStep(const QStringList &strListSteps)
{
    // The captions double as the mark that the strip is set up, so a second call leaves it
    // untouched.
    if (!m_strListSteps.isEmpty()) {
        qWarning("CGuideStepWidget::AddStep: m_strListSteps.size() > 0");
        return;
    }
    if (strListSteps.size() <= 1) {
        qWarning("CGuideStepWidget::AddStep: strListSteps.size() <= 1");
        return;
    }
    m_strListSteps = strListSteps;
    ui.m_pStep1Info->setText(strListSteps.at(0));
    ui.m_pStep2Info->setText(strListSteps.at(1));
    m_nStepCount = strListSteps.size();
    if (m_nStepCount == 2) {
        for (QWidget *widget : {ui.m_pStep3Info, ui.m_pStep3Label, ui.m_pStep23Label, ui.m_pStep4Info,
                                ui.m_pStep4Label, ui.m_pStep34Label})
            widget->hide();
    } else if (m_nStepCount == 3) {
        ui.m_pStep3Info->setText(strListSteps.at(2));
        for (QWidget *widget : {ui.m_pStep4Info, ui.m_pStep4Label, ui.m_pStep34Label})
            widget->hide();
    } else if (m_nStepCount == 4) {
        ui.m_pStep3Info->setText(strListSteps.at(2));
        ui.m_pStep4Info->setText(strListSteps.at(3));
    }
    // Needs m_nStepCount set above: with a count of 0, SetCurrentStep would return at once.
    SetCurrentStep(0);
}

void CGuideStepWidget::SetCurrentStep(int nIndex)
{
    // NextStep on the last step ends here and changes nothing, as does index 0 before AddStep.
    if (nIndex >= m_nStepCount)
        return;
    // Stored before the test for negatives: PreviousStep on step 0 stores -1 with the pictures
    // unchanged, and NextStep then comes back to 0.
    m_nCurrentStep = nIndex;
    if (nIndex < 0)
        return;
    ui.m_pStep1Label->setStyleSheet(CircleSheet(QStringLiteral("StepCurrent1.png")));
    QLabel *const lines[] = {ui.m_pStep12Label, ui.m_pStep23Label, ui.m_pStep34Label};
    QLabel *const circles[] = {ui.m_pStep2Label, ui.m_pStep3Label, ui.m_pStep4Label};
    // With nIndex 1, circle 2 and the line before it are drawn done, while circles 3 and 4 and
    // their lines get the pending pictures. Hidden widgets are styled as well, without effect on
    // the screen.
    for (int step = 1; step < 4; ++step) {
        const bool done = step <= nIndex;
        lines[step - 1]->setStyleSheet(LineSheet(done));
        circles[step - 1]->setStyleSheet(
            CircleSheet(QStringLiteral("%1%2.png").arg(done ? QStringLiteral("StepCurrent") : QStringLiteral("StepBg")).arg(step + 1)));
    }
}

void CGuideStepWidget::ResetStep()
{
    SetCurrentStep(0);
}

void CGuideStepWidget::PreviousStep()
{
    SetCurrentStep(m_nCurrentStep - 1);
}

void CGuideStepWidget::NextStep()
{
    SetCurrentStep(m_nCurrentStep + 1);
}

void CGuideStepWidget::UpdateSpacing()
{
    const int height = ui.horizontalSpacer->sizeHint().height();
    // Three steps give 633 / 6 = 105 and four give 633 / 8 = 79; before AddStep the width is 0,
    // which also avoids a division by zero.
    const int width = m_nStepCount == 2 ? 150 : m_nStepCount > 0 ? 633 / (2 * m_nStepCount) : 0;
    ui.horizontalSpacer->changeSize(width, height, QSizePolicy::Minimum, QSizePolicy::Minimum);
    ui.horizontalSpacer_2->changeSize(width, height, QSizePolicy::Minimum, QSizePolicy::Minimum);
    // A spacer's changeSize does not make the layout recompute by itself.
    ui.horizontalLayout->invalidate();
}

void CGuideStepWidget::SetStepFont(const QString &strFamily)
{
    for (QLabel *info : {ui.m_pStep1Info, ui.m_pStep2Info, ui.m_pStep3Info, ui.m_pStep4Info})
        info->setFont(QFont(strFamily));
}

} // namespace DeviceWizzard
