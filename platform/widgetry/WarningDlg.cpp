#include "widgetry/WarningDlg.h"

#include <mutex>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVariant>
#include <QVBoxLayout>

#include "callrecorder/CallRecorder.h"
#include "widgetry/ScrolledText.h"
#include "widgetry/WindowUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace Widgetry {

namespace {

std::mutex g_hookMutex;
CWarningDlg::AnswerHook g_hook;
CWarningDlg::WaitingHook g_waitingHook;

const char kLogger[] = "Widgetry.CWarningDlg";

void Log(const std::string &text)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Info(
        kLogger, text,
        ZEZOZ_LOCATION("platform/widgetry/WarningDlg",
                       "int Widgetry::CWarningDlg::Run(const Message &,QWidget *,const QString &)"));
}

// The answer the environment gives for whole-program tests, or -1.
int AnswerFromEnvironment()
{
    bool ok = false;
    const int answer = qEnvironmentVariableIntValue(CWarningDlg::kAnswerVariable, &ok);
    return ok ? (answer != 0 ? 1 : 0) : -1;
}

} // namespace

CWarningDlg::CWarningDlg(const Message &message, QWidget *pParent, const QString &strPicture)
    : QDialog(pParent)
{
    setWindowTitle(message.strTitle);
    setModal(true);
    // Light over a light panel; dark, as the toolkit draws it, elsewhere.
    setProperty("look", IsOverLightPanel(pParent) ? QStringLiteral("light") : QStringLiteral("dark"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    if (!strPicture.isEmpty()) {
        auto *picture = new QLabel(this);
        picture->setPixmap(QPixmap(strPicture));
        row->addWidget(picture);
    }
    // A text taller than the room the screen leaves scrolls; the buttons
    // stay in sight.
    auto *text = new CScrolledText(message.strText, this);
    text->setObjectName(QStringLiteral("WarningDlgText"));
    row->addWidget(text, 1);
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *first =
        buttons->addButton(message.bQuestion ? QDialogButtonBox::Yes : QDialogButtonBox::Ok);
    if (message.bQuestion)
        buttons->addButton(QDialogButtonBox::No);
    layout->addWidget(buttons);
    // Return answers the button the focus ring marks: each button takes the
    // default while it has the focus (the toolkit's auto-default). Yes/OK is
    // the dialog's own default, which Return answers with the focus on
    // anything else (the text, while it scrolls); a button losing the focus
    // gives the default back to it. The first answer has the focus.
    first->setDefault(true);
    first->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CWarningDlg::showEvent(QShowEvent *pEvent)
{
    QDialog::showEvent(pEvent);
    if (!testAttribute(Qt::WA_Moved))
        CenterOverWindow(this, parentWidget());
}

int CWarningDlg::Run(const Message &message, QWidget *pParent, const QString &strPicture)
{
    CallRecorder::Record("Widgetry",
                         message.bQuestion ? "CWarningDlg::CheckMessageInfo"
                                           : "CWarningDlg::ShowMessageInfo",
                         CallRecorder::Quote(message.strTitle.toStdString()) + ", " +
                             CallRecorder::Quote(message.strText.toStdString()));
    // Whole, however long: a box's text is what the operator was told.
    for (const std::string &line :
         Zezoz::LogTextLines(std::string(message.bQuestion ? "Question" : "Message") + " [" +
                                 message.strTitle.toUtf8().toStdString() + "] ",
                             message.strText.toUtf8().toStdString()))
        Log(line);
    AnswerHook hook;
    WaitingHook waiting;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
        waiting = g_waitingHook;
    }
    int answer;
    if (hook) {
        answer = hook(message) != 0 ? 1 : 0;
    } else {
        CWarningDlg dialog(message, pParent, strPicture);
        const int scripted = AnswerFromEnvironment();
        if (scripted >= 0)
            QTimer::singleShot(0, &dialog, [&dialog, scripted] { dialog.done(scripted); });
        else if (waiting)
            waiting(&dialog, message);
        answer = dialog.exec() == QDialog::Accepted ? 1 : 0;
    }
    Log(Zezoz::FormatLogText("Answered %d", answer));
    return answer;
}

int CWarningDlg::ShowMessageInfo(const QString &strTitle, const QString &strText,
                                 QWidget *pParent, const QString &strPicture)
{
    return Run(Message{strTitle, strText, false}, pParent, strPicture);
}

int CWarningDlg::CheckMessageInfo(const QString &strTitle, const QString &strText,
                                  QWidget *pParent, const QString &strPicture)
{
    return Run(Message{strTitle, strText, true}, pParent, strPicture);
}

void CWarningDlg::SetAnswerHookForTest(const AnswerHook &hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = hook;
}

void CWarningDlg::SetWaitingHook(const WaitingHook &hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_waitingHook = hook;
}

} // namespace Widgetry
