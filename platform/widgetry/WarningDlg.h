#pragma once
// The toolkit's modal message box: a message with OK, or a question with
// Yes and No. Each message is logged and written to the call recorder.
//
// Answers for tests: a hook set by a test answers instead of the user (no
// window is shown); in whole-program tests the environment variable
// TALVIX_TEST_MESSAGE_ANSWER (a number: 1 yes/OK, 0 no) closes each box with
// that answer as soon as it is shown.
//
// A box that waits for the operator is first handed to the waiting hook (the
// program's run aid), which may close it once it is on screen.
#include <functional>

#include <QDialog>
#include <QString>

namespace Widgetry {

class CWarningDlg : public QDialog
{
public:
    static constexpr const char *kAnswerVariable = "TALVIX_TEST_MESSAGE_ANSWER";

    struct Message
    {
        QString strTitle;
        QString strText;
        bool bQuestion = false;
    };
    using AnswerHook = std::function<int(const Message &)>;
    using WaitingHook = std::function<void(QDialog *, const Message &)>;

    // A message; answers 1 when closed with OK, 0 otherwise.
    static int ShowMessageInfo(const QString &strTitle, const QString &strText,
                               QWidget *pParent = nullptr, const QString &strPicture = QString());
    // A question; answers 1 for yes, 0 for no (closing counts as no).
    static int CheckMessageInfo(const QString &strTitle, const QString &strText,
                                QWidget *pParent = nullptr, const QString &strPicture = QString());

    // Test aid: an empty hook returns to real windows.
    static void SetAnswerHookForTest(const AnswerHook &hook);
    // Called with each box shown to the operator, before it waits (not for
    // the answers of the test hook or the environment); empty: none.
    static void SetWaitingHook(const WaitingHook &hook);

protected:
    // Centred over the parent's window, frame and all.
    void showEvent(QShowEvent *pEvent) override;

private:
    CWarningDlg(const Message &message, QWidget *pParent, const QString &strPicture);
    static int Run(const Message &message, QWidget *pParent, const QString &strPicture);
};

} // namespace Widgetry
