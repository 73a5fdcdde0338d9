#pragma once
// Follows the host's upgrade-server settings: on each change every session
// is moved to the host's port and enabled or disabled as the host says.
// Lives on the GUI thread.
#include <QObject>

namespace FwAgentPlugin {

class CObserverDataHub : public QObject
{
    Q_OBJECT

public:
    // Connects to the UI data controller's settings signal, when there is a
    // controller.
    explicit CObserverDataHub(QObject *parent = nullptr);

public slots:
    void OnUpgradeServerConfigChanged();
};

} // namespace FwAgentPlugin
