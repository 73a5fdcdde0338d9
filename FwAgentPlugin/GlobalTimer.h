#pragma once
// Every reconnection period (and once at Start) each session without a
// connection is connected again. Lives on the GUI thread.
#include <QObject>

class QTimer;

namespace FwAgentPlugin {

class CGlobalTimer : public QObject
{
    Q_OBJECT

public:
    explicit CGlobalTimer(QObject *parent = nullptr);
    // The timer, a child, stops and goes with the object.
    ~CGlobalTimer() override;

    // Starts the repeating timer and makes the first pass at once.
    void Start();

public slots:
    void OnDeviceCycleTimer();

private:
    QTimer *m_pTimer;
};

} // namespace FwAgentPlugin
