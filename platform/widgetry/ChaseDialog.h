#pragma once
// The toolkit's wait dialog: a small frameless modal window with an
// animation and a text, run with exec() while work goes on elsewhere. The
// user cannot close it; the work ends it through OnStopChaseByAccept (or
// OnImmediatelyStopChase). A cancellable one has a Cancel button that only
// tells (SignalCancel): the work decides when it ends. Each one is written to
// the call recorder with its text.
#include <QDialog>

class QLabel;
class QMovie;

namespace Widgetry {

class CPushButton;

class CChaseDialog : public QDialog
{
    Q_OBJECT

public:
    CChaseDialog(QWidget *pParent, const QString &strAnimation, const QString &strText, bool bCancel);
    ~CChaseDialog() override;

    QString GetText() const;
    bool IsCancellable() const { return m_pCancelBtn != nullptr; }

signals:
    void SignalCancel();

public slots:
    // The work is done: the dialog ends with Accepted.
    void OnStopChaseByAccept();
    // The dialog ends at once with Rejected.
    void OnImmediatelyStopChase();

protected:
    void keyPressEvent(QKeyEvent *pEvent) override;
    void closeEvent(QCloseEvent *pEvent) override;
    void showEvent(QShowEvent *pEvent) override;
    void hideEvent(QHideEvent *pEvent) override;

private:
    void Stop(int result);

    QMovie *m_pMovie;
    QLabel *m_pTextLabel;
    CPushButton *m_pCancelBtn = nullptr;
    bool m_bStopping = false;
};

} // namespace Widgetry
