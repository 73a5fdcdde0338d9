#pragma once
// A frameless panel with a square picture area above a progress bar, to show
// that a long operation is under way. Nothing in the program shows it yet.
// GUI thread only.
#include <QWidget>

#include "ui_ProgressWidget.h"

namespace Talvix {

class CProgressWidget : public QWidget
{
public:
    explicit CProgressWidget(QWidget *pParent = nullptr);

    // Sets the bar to a random value from low up to, not including, high;
    // to low when high is not above it.
    void SetProgressRange(int nLow, int nHigh);

private:
    Ui::ProgressWidget ui;
};

} // namespace Talvix
