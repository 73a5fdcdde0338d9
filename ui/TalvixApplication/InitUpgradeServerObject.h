#pragma once
// Starts and stops the local upgrade server (PatchService) in this process,
// on the port the settings name; asks for another port when that one is
// held by another program; restarts the server when the settings' switch
// or port change. The splash screen it is given is hidden while its port
// dialog is on screen. Lives on the GUI thread; the settings' notifications
// arrive on their own loop and are queued here.
#include <QObject>

#include "SettingsInterface.h"
#include "StartUpObject.h"

class CInitUpgradeServerObject : public QObject,
                                 public talvix::ISystemConfigObserver,
                                 public CWaitIndicator
{
    Q_OBJECT

public:
    explicit CInitUpgradeServerObject(QObject *pParent);
    ~CInitUpgradeServerObject() override;

    // False when already started, without settings, when the port conflict
    // was not resolved, the configuration file does not hold the port, or
    // the server did not start. True also when the switch is off (nothing
    // is started then).
    bool Start();
    void Stop();
    // Registers with the settings, so that their changes restart the server.
    void AddConfigObserver();

    bool IsStarted() const { return m_bStarted; }

signals:
    void SignalUpgradeServerConfigChanged();

public slots:
    void OnUpgradeServerConfigChanged();

private:
    void UpdateSystemConfig(const talvix::ISystemConfigObserver::Param &param) override;
    bool StartUpgradeServerImpl();
    // Asks for a free port in place of nPort (held by strHolder); false when
    // the operator gave none.
    bool ResolvePortConflict(unsigned short &nPort, const QString &strHolder);

    bool m_bStarted = false;
};
