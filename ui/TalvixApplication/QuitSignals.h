#pragma once
// SIGINT and SIGTERM end the program the way its own quit does (the form a
// session's end takes here). A signal that comes before the event loop runs
// is kept and honoured once it runs; a second one before then ends the
// program at once.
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

private:
    void OnSignal();

    QSocketNotifier *m_pNotifier = nullptr;
    bool m_bLoopRunning = false;
    bool m_bQuitPending = false;
};

} // namespace Talvix
