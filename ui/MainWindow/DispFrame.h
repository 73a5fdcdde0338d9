#pragma once
// The popup of the status indicator: three vertical bars with their values
// for network, CPU and memory usage. A tool-tip window of its indicator;
// leaving it hides it and signals. It is as large as its texts need.
#include <QFrame>

#include "ui_DispFrame.h"

namespace Talvix {

class CDispFrame : public QFrame
{
    Q_OBJECT

public:
    explicit CDispFrame(QWidget *pParent = nullptr);

    // Each value as "<n>%" in its label and as its bar's value (a bar keeps
    // its value for one outside 0 to 100).
    void SetValues(int nNetwork, int nCpu, int nMemory);

signals:
    void LeavMouseFromThisFrame();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Sizes the popup to its texts as its font draws them.
    void FitTexts();

    Ui::CDispFrame ui;
    bool m_bBuilt = false;
};

} // namespace Talvix
