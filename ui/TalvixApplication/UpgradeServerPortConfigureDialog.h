#pragma once
// Asks for another port for the local upgrade server when the configured
// one is held by another program. Confirm accepts only a port from 1 to
// 65535 that no program holds; cancel rejects. GUI thread.
#include <cstdint>

#include <QString>

#include "widgetry/BaseDialogWithBottom.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;

namespace Widgetry {
class CTextBrowser;
class CValidateLineEdit;
}

// The dialog's form, built inside the toolkit's set-up widget.
class UpgradeServerPortConfigureDialogUi
{
public:
    void setupUi(QWidget *pForm);

    QGridLayout *gridLayout = nullptr;
    Widgetry::CTextBrowser *textBrowser = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *labelName = nullptr;
    Widgetry::CValidateLineEdit *m_pEdit = nullptr;
};

class CUpgradeServerPortConfigureDialog : public Widgetry::CBaseDialogWithBottom
{
    Q_OBJECT

public:
    CUpgradeServerPortConfigureDialog(const QString &strPort, const QString &strProcessName,
                                      QWidget *pParent = nullptr);

    // The edit's trimmed text as a port; 0 when it is none.
    uint16_t GetPort() const;
    void SetOccupiedMessage(const QString &strPort, const QString &strProcessName);

    Widgetry::CValidateLineEdit *GetEdit() const { return ui.m_pEdit; }
    Widgetry::CTextBrowser *GetTextBrowser() const { return ui.textBrowser; }

private slots:
    void OnOKBtnClicked();

private:
    UpgradeServerPortConfigureDialogUi ui;
};
