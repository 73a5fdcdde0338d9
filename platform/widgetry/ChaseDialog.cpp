/*
 * Shows an animation and a text in a modal window whose end is decided by the running work, not by
 * the user. Both stop slots go through Stop, which raises a flag around done(); closeEvent reads
 * that flag to tell the work's own close from one the user asked for. The movie runs only between
 * show and hide.
 */
#include "widgetry/ChaseDialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

#include "callrecorder/CallRecorder.h"
#include "widgetry/PushButton.h"

namespace Widgetry {

CChaseDialog::CChaseDialog(QWidget *pParent, const QString &strAnimation, const QString &strText, bool bCancel)
    : QDialog(pParent, Qt::Dialog | Qt::FramelessWindowHint)
{
    CallRecorder::Record("Widgetry", "CChaseDialog", CallRecorder::Quote(strText.toStdString()));
    setModal(true);
    setObjectName(QStringLiteral("ChaseDialog"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *row = new QHBoxLayout;
    auto *animation = new QLabel(this);
    animation->setObjectName(QStringLiteral("ChaseDialogAnimation"));
    m_pMovie = new QMovie(this);
    if (!strAnimation.isEmpty())
        m_pMovie->setFileName(strAnimation);
    animation->setMovie(m_pMovie);
    row->addWidget(animation);
    m_pTextLabel = new QLabel(strText, this);
    m_pTextLabel->setObjectName(QStringLiteral("ChaseDialogText"));
    // The stretch factor gives the text the spare width beside the animation.
    row->addWidget(m_pTextLabel, 1);
    layout->addLayout(row);
    if (bCancel) {
        m_pCancelBtn = new CPushButton(tr("Cancel"), this);
        m_pCancelBtn->setObjectName(QStringLiteral("ChaseDialogCancelBtn"));
        connect(m_pCancelBtn, &QPushButton::clicked, this, &CChaseDialog::SignalCancel);
        layout->addWidget(m_pCancelBtn, 0, Qt::AlignRight);
    }
}

CChaseDialog::~CChaseDialog() = default;

QString CChaseDialog::GetText() const
{
    return m_pTextLabel->text();
}

void CChaseDialog::OnStopChaseByAccept()
{
    Stop(QDialog::Accepted);
}

void CChaseDialog::OnImmediatelyStopChase()
{
    Stop(QDialog::Rejected);
}

void CChaseDialog::Stop(int result)
{
    // A close event that arrives while done() runs finds the flag set and passes; at other times
    // closeEvent ignores it.
    m_bStopping = true;
    done(result);
    m_bStopping = false;
}

void CChaseDialog::keyPressEvent(QKeyEvent *pEvent)
{
    // Escape would end the wait while the work still runs; a cancellable
    // dialog takes it as its Cancel button.
    if (pEvent->key() == Qt::Key_Escape) {
        // Without a Cancel button the key is swallowed, since QDialog's own handler would reject
        // the dialog.
        if (m_pCancelBtn)
            emit SignalCancel();
        pEvent->accept();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

void CChaseDialog::closeEvent(QCloseEvent *pEvent)
{
    if (m_bStopping)
        QDialog::closeEvent(pEvent);
    else
        pEvent->ignore();
}

void CChaseDialog::showEvent(QShowEvent *pEvent)
{
    QDialog::showEvent(pEvent);
    // With no file name, or a file that cannot be read as an animation, the movie is not valid and
    // only the text shows.
    if (m_pMovie->isValid())
        m_pMovie->start();
}

void CChaseDialog::hideEvent(QHideEvent *pEvent)
{
    m_pMovie->stop();
    QDialog::hideEvent(pEvent);
}

} // namespace Widgetry
