#pragma once
// The toolkit's dialog with a confirm and a cancel button at the bottom.
// Unless re-bound, confirm accepts and cancel rejects. Escape clicks cancel
// while it shows, else the close button.
#include "widgetry/BaseDialog.h"

namespace Widgetry {

class CBaseDialogWithBottom : public CBaseDialog
{
    Q_OBJECT

public:
    explicit CBaseDialogWithBottom(QWidget *pParent = nullptr);

    void SetConfirmBtnText(const QString &strText);
    void SetCancelBtnText(const QString &strText);
    CPushButton *GetConfirmBtn() const { return m_pConfirmBtn; }
    CPushButton *GetCancelBtn() const { return m_pCancelBtn; }

    // Re-binds a signal: every connection of the sender's signal goes, then
    // the signal is connected to the receiver's method alone. Signal and
    // method as SIGNAL() and SLOT() give them. False when the connection
    // cannot be made (the old ones are gone then too).
    static bool ReConnect(const QObject *pSender, const char *pSignal, const QObject *pReceiver,
                          const char *pMethod);

protected:
    QAbstractButton *EscapeButton() const override;

private:
    CPushButton *m_pConfirmBtn;
    CPushButton *m_pCancelBtn;
};

} // namespace Widgetry
