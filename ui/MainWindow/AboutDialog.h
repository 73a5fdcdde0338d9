#pragma once
// The About dialog: the product's name, its version with the build date,
// contact rows and rights line (which of them by edition and language), and
// the resources in use against their limits. Run modally from the Help
// menu; CAboutPCNVRDialog is a variant of its own type. GUI thread only.
#include <QLabel>

#include "TALVIXString.h"
#include "widgetry/BaseDialog.h"

namespace Widgetry {
class CPushButton;
}

namespace Talvix {

// The form "AboutDialogClass" on the dialog's set-up widget.
struct AboutDialogClass
{
    QLabel *m_abloutLabel, *label_5, *label_7, *m_pTelLabel, *m_pEmailLabel, *m_pHomePageLabel;
    QLabel *m_pNameLabel, *m_pLabelVersion, *m_pTelContent, *m_pEmailContent, *m_pHomePageContent;
    QLabel *m_ResourcesLabel, *m_EncodingLabel, *m_ChanneLabel, *m_EncodingNumLabel, *m_ChannelNumLabel;
    QLabel *m_UsedLabel, *m_UsedLabelChennel, *m_pRightsLabel;
    Widgetry::CPushButton *m_pOkBtn;
    void setupUi(QWidget *pForm);
};

class CAboutDialog : public Widgetry::CBaseDialog, public CTALVIXString
{
    Q_OBJECT

public:
    explicit CAboutDialog(QWidget *pParent = nullptr);

    // The build date text ("Jan  5 2024") as eight digits, year first
    // ("20240105"), and its year.
    static QString BuildDateDigits(const QString &strCompilerDate, int *pYear = nullptr);

    const AboutDialogClass &GetForm() const { return ui; }

public slots:
    // Switches the device SDK's log files between level 3 and 0.
    void OnDoubleClickedAboutLogo();

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    // The mail program or the browser for the contact label clicked.
    void OpenContact(QObject *pContact);
    void ShowResourceCounts();
    void ShowContactRows();

    AboutDialogClass ui;
    bool m_bLogLevel = true;
};

class CAboutPCNVRDialog : public CAboutDialog
{
    Q_OBJECT

public:
    explicit CAboutPCNVRDialog(QWidget *pParent = nullptr) : CAboutDialog(pParent) {}
};

} // namespace Talvix
