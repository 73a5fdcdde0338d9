/*
 * Plays a manager plug-in that follows its script and reports to the hub what the host does with
 * it. The constructor loads the script, creates the objects the plug-in owns and publishes them,
 * so a test can compare them with what the host later receives. The interface methods record
 * themselves through Note, and the script decides the results of Init, GetDeviceManager and
 * GetDBOperation.
 */
#include "TestManagerPlugin.h"

namespace talvix {
namespace plugintest {

namespace {
LibraryMarker g_marker;
} // namespace

TestManagerPlugin::TestManagerPlugin() : m_script(LoadScript(&g_marker))
{
    g_marker.name = m_script.name;
    if (!m_script.dbNames.empty())
        m_dbOperation = std::make_unique<TestDBOperation>(m_script.name, m_script.dbNames);
    // Made whatever the script says, so the hub entry is there even when GetDeviceManager returns
    // null or another object.
    m_upgradeServerManager = std::make_unique<TestUpgradeServerManager>(m_script.name);
    SetObject(m_script.name + ":UpgradeServerManager",
              static_cast<IAbstractUpgradeServerManager *>(m_upgradeServerManager.get()));
    SetObject(m_script.name + ":DBOperation",
              static_cast<IAbstractDBOperation *>(m_dbOperation.get()));
    Record(m_script.name + ":Created");
}

// The body runs before the members are destroyed, so m_script.name is still valid and the record
// precedes the end of the owned managers.
TestManagerPlugin::~TestManagerPlugin() { Record(m_script.name + ":Destroyed"); }

void TestManagerPlugin::Note(const char *operation) { Record(m_script.name + ":" + operation); }

void TestManagerPlugin::Note(const char *operation, void *pointer)
{
    // The order matters to hooks: Record runs them, and they may look the pointer up at once.
    SetObject(m_script.name + ":" + operation, pointer);
    Note(operation);
}

std::string TestManagerPlugin::GetPluginName()
{
    Note("GetPluginName");
    return m_script.name;
}

void TestManagerPlugin::SetSystemManager(ISystemManager *manager)
{
    Note("SetSystemManager", manager);
}

void TestManagerPlugin::SetLocalDataManager(ILocalDataManager *manager)
{
    Note("SetLocalDataManager", manager);
}

void TestManagerPlugin::SetGroupManager(IGroupManager *manager)
{
    Note("SetGroupManager", manager);
}

bool TestManagerPlugin::Init()
{
    Note("Init");
    return m_script.init;
}

void TestManagerPlugin::Uninit() { Note("Uninit"); }

IBaseAbstractDeviceManager *TestManagerPlugin::GetDeviceManager()
{
    Note("GetDeviceManager");
    if (m_script.deviceManager.empty())
        return nullptr;
    if (m_script.deviceManager == "upgrade")
        return m_upgradeServerManager.get();
    // The hub keeps only a void pointer, so the object must have been stored as an
    // IBaseAbstractDeviceManager pointer. A key nobody stored gives null, and "upgrade" can't
    // serve as a key because it is taken above.
    return static_cast<IBaseAbstractDeviceManager *>(GetObject(m_script.deviceManager));
}

IAbstractDBOperation *TestManagerPlugin::GetDBOperation()
{
    Note("GetDBOperation");
    return m_dbOperation.get();
}

void TestManagerPlugin::Start() { Note("Start"); }

void TestManagerPlugin::Stop() { Note("Stop"); }

void *TestManagerPlugin::GetAuxiliaryObject()
{
    Note("GetAuxiliaryObject");
    return nullptr;
}

} // namespace plugintest
} // namespace talvix
