#pragma once
// The UI data controller's notices to the user. A notice may come from any
// thread and never waits: it is recorded at once (the call recorder and the
// list of records below) and shown on the GUI thread; those at the lower
// right of the screen stay there for a few seconds (when the process has a
// widget application). A notice from another thread is shown on the primary
// screen, its parent widget left alone.
#include <thread>
#include <vector>

#include <QString>

class QWidget;

namespace ViewBroker {

class CInformationMgr
{
public:
    struct Notice
    {
        QString strErrorInfo; // the controller's error text
        QString strName;      // the item the failure concerns
        QString strMessage;   // what failed
    };

    // One notice as it was asked for.
    struct Record
    {
        QString strKind;            // the operation, e.g. "ShowEventInformation"
        QString strText;            // the text (ShowLastErrorInfo: the message)
        const void *pParent;        // the widget given, for comparison only; null when none
        std::thread::id thread;     // the thread that asked
    };

    // A failure, with the controller's error text for it, at the lower
    // right of the screen as FailureText gives it, and in the log as a
    // failure told (below).
    static void ShowLastErrorInfo(const QString &strErrorInfo, const QString &strName,
                                  const QString &strMessage, QWidget *pParent);
    // "<name>: <message>" (the message alone without a name), then the
    // error text on a line of its own when there is one.
    static QString FailureText(const QString &strErrorInfo, const QString &strName,
                               const QString &strMessage);

    // A notice at the lower right of the screen; the three flags are taken
    // as given.
    static void ShowInformationAtScreenRightBottom(const QString &strText, QWidget *pParent,
                                                   bool bFlag1, bool bFlag2, bool bFlag3);
    // The same notice, also kept as an event in the event list.
    static void ShowInfoAtRightBottomANDAddEvent(const QString &strText, QWidget *pParent);
    // A failure the operator is told of: the notice of the operation named
    // (recorded as that call, its flags false), and a Warn line in the log
    // with the text told, which says why (Widgetry's LogToldFailure; the
    // notice does not log the text again when it shows shortened). A
    // failure told in a notice goes through one of these, or is logged with
    // its reason where it happens.
    static void ShowFailureAtScreenRightBottom(const QString &strText, QWidget *pParent);
    static void ShowFailureAndAddEvent(const QString &strText, QWidget *pParent);
    // A snapshot just taken: its path at the lower right of the screen.
    static void ShowSnapshotAtScreenRightBottom(const QString &strPicturePath, QWidget *pParent);
    // An event: kept in the event list and shown at the lower right.
    static void ShowEventInformation(const QString &strText);

    // Test aids: the failure notices shown so far, oldest first; the event
    // list; every notice asked for; and forgetting all of them.
    static std::vector<Notice> GetShownNotices();
    static std::vector<QString> GetEvents();
    static std::vector<Record> GetRecords();
    static void ClearShownNotices();
};

} // namespace ViewBroker
