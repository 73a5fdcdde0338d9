#pragma once
// The application's agent for the logic layer: the identity library, the
// logic layer with the customised limits, the live-view and playback
// libraries, and the plug-in host. A child of the application object; GUI
// thread only. Order over a run: InitLogical, InitPlugin, UnintPlugin,
// UnititLogical.
#include <QObject>

namespace talvix {
class ISystemManager;
class ILocalDataManager;
class IGroupManager;
} // namespace talvix

namespace Talvix {

class CInitLogicalObject : public QObject
{
public:
    explicit CInitLogicalObject(QObject *pParent);
    // UnintPlugin, then UnititLogical; after a normal shut-down both find
    // nothing left to do.
    ~CInitLogicalObject() override;

    // True when the logic layer runs (also when it ran already).
    bool InitLogical();
    // True when the logic layer was stopped (or never started); false when
    // it refused to stop, so that a later call tries again.
    bool UnititLogical();
    void InitPlugin();
    void UnintPlugin();

    bool IsLogicStarted() const { return m_bLogicStarted; }
    bool IsPluginStarted() const { return m_bPluginStarted; }

    // The delegates handed to the live-view and playback libraries; null
    // outside InitLogical .. UnititLogical.
    static talvix::ISystemManager *GetSystemManagerDelegate();
    static talvix::ILocalDataManager *GetLocalDataManagerDelegate();
    static talvix::IGroupManager *GetGroupManagerDelegate();

private:
    bool m_bLogicStarted = false;
    bool m_bPluginStarted = false;
};

} // namespace Talvix
