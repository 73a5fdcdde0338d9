#pragma once
// A usage monitor panel: a caption, a bar gauge over the value in percent,
// and the value's curve. A tool-tip window. Nothing in the program shows it
// yet. GUI thread only.
#include <QFrame>

#include "ui_PCWatcher.h"

class CPCWatcher : public QFrame
{
    Q_OBJECT

public:
    explicit CPCWatcher(QWidget *pParent = nullptr);

    // Shows the value as "%3d %" and hands it to the gauge and the curve.
    void SetValue(int nValue);
    void SetInfo(const QString &strInfo);

private:
    Ui::CPCWatcher ui;
};
