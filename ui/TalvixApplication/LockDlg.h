#pragma once
// The software-locked notice: a small frameless window saying the software
// is locked, with an unlock button that asks for the client password.
// Making it locks the software; only the right password unlocks it and ends
// the notice accepted. Escape and close events leave it as it is. GUI
// thread only.
#include <QDialog>

#include "ui_LockDlg.h"

namespace Talvix {

class CLockDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CLockDlg(QWidget *pParent = nullptr);

public slots:
    // Runs the unlock window over the notice's window; unlocks and accepts
    // the notice when it is accepted. Nothing happens for a notice without
    // a window above it.
    void OnUnLock();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Ui::CLockDlgUi ui;
};

} // namespace Talvix
