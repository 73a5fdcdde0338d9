/*
 * Asks for another port when the upgrade server's port is taken. The constructor builds the form,
 * names the process holding the port and fills in that port as the starting text. Confirming runs
 * the entry through its checks and closes the dialog only when all of them pass; otherwise it
 * stays open with the reason shown. The caller reads the result with GetPort after the dialog is
 * accepted.
 */
#include "UpgradeServerPortConfigureDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>

#include "StartUpObject.h"
#include "widgetry/File.h"
#include "widgetry/IntValidator.h"
#include "widgetry/PushButton.h"
#include "widgetry/TextBrowser.h"
#include "widgetry/ToolTip.h"
#include "widgetry/ValidateLineEdit.h"

void UpgradeServerPortConfigureDialogUi::setupUi(QWidget *pForm)
{
    pForm->setObjectName(QStringLiteral("UpgradeServerPortConfigureDialogUi"));
    gridLayout = new QGridLayout(pForm);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setVerticalSpacing(2);
    // Starts from the layout's current margins, so only the top one changes and the other three
    // keep their values.
    QMargins margins = gridLayout->contentsMargins();
    margins.setTop(15);
    gridLayout->setContentsMargins(margins);

    textBrowser = new Widgetry::CTextBrowser(pForm);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    textBrowser->setFocusPolicy(Qt::NoFocus);
    textBrowser->setStyleSheet(QStringLiteral("background-color:transparent;"));
    textBrowser->setFrameShape(QFrame::NoFrame);
    textBrowser->setOpenLinks(false);
    gridLayout->addWidget(textBrowser, 0, 0);

    // Made without a parent; addLayout below hands it to gridLayout, which then owns it.
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    labelName = new QLabel(pForm);
    labelName->setObjectName(QStringLiteral("labelName"));
    labelName->setFixedWidth(90);
    labelName->setMinimumHeight(22);
    horizontalLayout->addWidget(labelName);
    m_pEdit = new Widgetry::CValidateLineEdit(pForm);
    m_pEdit->setObjectName(QStringLiteral("m_pEdit"));
    m_pEdit->setSizePolicy(QSizePolicy::Expanding, m_pEdit->sizePolicy().verticalPolicy());
    horizontalLayout->addWidget(m_pEdit);
    labelName->setBuddy(m_pEdit);
    gridLayout->addLayout(horizontalLayout, 1, 0);

    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    labelName->setText(CUpgradeServerPortConfigureDialog::tr("Port:"));
}

CUpgradeServerPortConfigureDialog::CUpgradeServerPortConfigureDialog(const QString &strPort,
                                                                     const QString &strProcessName, QWidget *pParent)
    : Widgetry::CBaseDialogWithBottom(pParent)
{
    SetTitle(tr("Upgrade Server Configuration"));
    setWindowTitle(tr("Upgrade Server Configuration"));
    // Shown during the start-up, without a parent: the program's own sheets,
    // as the login window has them (its buttons are the program's red).
    setStyleSheet(Widgetry::CFile::ReadAll({QStringLiteral("Talvix.qss"), QStringLiteral("ControlPanel.qss")},
                                           QStringLiteral(":/Talvix/Qss/Qss/Talvix/")));
    // Must come before the lines below, which use the widgets it creates.
    ui.setupUi(GetSetUpUiWidget());
    SetOccupiedMessage(strPort, strProcessName);
    ui.m_pEdit->setText(strPort);
    ui.m_pEdit->setValidator(new Widgetry::CIntValidator(1, 65535, this));
    ui.m_pEdit->setToolTip(tr("Port ranges from 1 to 65535."));
    setFixedSize(324, 190);
    ui.m_pEdit->setFocus();
    SetCloseBtnVisible(true);
    ReConnect(GetConfirmBtn(), SIGNAL(clicked()), this, SLOT(OnOKBtnClicked()));
}

// Reads the edit as it stands, so 0 means no usable port: empty text, letters or "70000", which a
// ushort cannot hold, all give 0. After an accepted dialog the value is 1 to 65535.
uint16_t CUpgradeServerPortConfigureDialog::GetPort() const
{
    bool ok = false;
    const ushort port = ui.m_pEdit->text().trimmed().toUShort(&ok, 10);
    return ok ? port : 0;
}

void CUpgradeServerPortConfigureDialog::SetOccupiedMessage(const QString &strPort, const QString &strProcessName)
{
    // Both texts go in with one arg call, so a "%1" inside the process name is not replaced in
    // turn.
    ui.textBrowser->setText(
        tr("The %1 port is the process of %2 occupation, please configure.").arg(strPort, strProcessName));
}

void CUpgradeServerPortConfigureDialog::OnOKBtnClicked()
{
    const QString text = ui.m_pEdit->text().trimmed();
    const QPoint where = ui.m_pEdit->mapToGlobal(QPoint(0, 0));
    if (text.isEmpty()) {
        Widgetry::CToolTip::ShowText(where, tr("The port number can not be empty."));
        return;
    }
    // Parsed as int, wider than a port, so "65536" converts and is then refused by the range test;
    // text that is no number gets the same tip.
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535) {
        Widgetry::CToolTip::ShowText(where, tr("Port ranges from 1 to 65535."));
        return;
    }
    // The message is rewritten for the port just typed and its holder, since the earlier text may
    // name a different one.
    QString holder;
    if (CStartUpObject::IsPortOccupied(port, holder)) {
        SetOccupiedMessage(text, holder);
        return;
    }
    accept();
}
