#pragma once
// The wizard's result popup: a picture and "Operate Succeed" (kind 0) or
// "Operate Failed" (kind 1), or the caller's own text (wrapped, the popup
// growing downwards as far as the text needs). It closes by itself
// three seconds after it opens, unless the mouse is over it; then within a
// second after the mouse leaves. Its close cross closes it at once.
// Callers centre it over their widget and run it with exec.
#include <QDialog>
#include <QString>

#include "ui_DeviceWizzardInformationDlg.h"

class QTimer;

namespace DeviceWizzard {

class CLabelWithClickedSignal;

class CDeviceWizzardInformationDlg : public QDialog
{
    Q_OBJECT

public:
    enum { kSucceed = 0, kFailed = 1 };

    CDeviceWizzardInformationDlg(int nKind, const QString &strText, QWidget *pParent = nullptr);

    void CenterOverWidget(QWidget *pTarget);

    // The result of an add, run over the wizard's content widget: success
    // with strText (the kind's own text when empty), failure with "Operate
    // Failed" and under it strText, the reason it was refused. The address
    // and the cloud pages tell their results through this one place.
    static void ShowAddResult(bool bSucceeded, const QString &strText, QWidget *pOver);

    QString GetText() const { return ui.labelText->text(); }

public slots:
    void OnTimeout3s();
    void OnTimeout1s();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Shows the caller's text, wrapped in the room the form leaves it.
    void FitText(const QString &strText);

    Ui::DeviceWizzardInformationDlg ui;
    bool m_bHovered = false;
    bool m_bExpired = false;
    QTimer *m_pTimer3s;
    QTimer *m_pTimer1s;
    CLabelWithClickedSignal *m_pCloseLabel;
    QString m_strText;
};

} // namespace DeviceWizzard
