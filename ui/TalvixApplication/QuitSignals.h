#pragma once
// SIGINT and SIGTERM end the program the way its own quit does (the form a
// session's end takes here), at any point of the start-up, the login and the
// run. While the event loop runs the signal quits it, modal loops included.
// Before it runs the quit is kept for it; meanwhile every modal dialog, the
// one waiting now and each one opened later, closes as cancelled, so that
// the start-up goes on to its end (or ends at its gate) and the shut-down
// runs. A second signal before the event loop ends the program at once.
#include <QObject>

class QSocketNotifier;

namespace Talvix {

class CQuitSignals : public QObject
{
public:
    // Installs the handlers; one object per process, made after the
    // application object.
    CQuitSignals();
    ~CQuitSignals() override;

    // Called from inside the event loop once it runs.
    void OnEventLoopStarted();

    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void OnSignal();

    QSocketNotifier *m_pNotifier = nullptr;
    bool m_bLoopRunning = false;
    bool m_bQuitPending = false;
};

} // namespace Talvix
