/*
 * Sets up a fixed-size frameless panel and puts its bar at a random place within given bounds.
 */
#include "ProgressWidget.h"

#include <QRandomGenerator>

namespace Talvix {

CProgressWidget::CProgressWidget(QWidget *pParent) : QWidget(pParent)
{
    ui.setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(455, 320);
}

void CProgressWidget::SetProgressRange(int nLow, int nHigh)
{
    if (nLow >= nHigh) {
        ui.progressBar->setValue(nLow);
        return;
    }
    // In 64 bits: high - low overflows an int for far-apart bounds.
    const quint64 span = static_cast<quint64>(static_cast<qint64>(nHigh) - nLow);
    // Equal bounds have returned above, so the span is not 0. Example: 20 and 25 give offsets 0 to
    // 4.
    const quint64 offset = QRandomGenerator::global()->generate64() % span;
    ui.progressBar->setValue(static_cast<int>(static_cast<qint64>(nLow) + static_cast<qint64>(offset)));
}

} // namespace Talvix
