/*
 * Plays an application plug-in whose behaviour comes from a script and whose calls a test can
 * inspect. The constructor loads the script, builds the optional database operation and publishes
 * it in the hub. After that, each interface call goes through Note, which records it under the
 * script's name, and the setters also store the pointer they receive.
 */
#include "TestAppPlugin.h"

namespace talvix {
namespace plugintest {

namespace {
// LoadScript finds the plug-in file from this object's address, so it must be defined in the
// plug-in's own library.
LibraryMarker g_marker;
} // namespace

TestAppPlugin::TestAppPlugin() : m_script(LoadScript(&g_marker))
{
    // The marker records nothing while its name is empty, so a library that is loaded but never
    // instantiated leaves no unload record.
    g_marker.name = m_script.name;
    if (!m_script.dbNames.empty())
        m_dbOperation = std::make_unique<TestDBOperation>(m_script.name, m_script.dbNames);
    // Without dbNames this stores null. The cast fixes the type behind the void pointer: a reader
    // must cast back to IAbstractDBOperation.
    SetObject(m_script.name + ":DBOperation",
              static_cast<IAbstractDBOperation *>(m_dbOperation.get()));
    Record(m_script.name + ":Created");
}

TestAppPlugin::~TestAppPlugin() { Record(m_script.name + ":Destroyed"); }

void TestAppPlugin::Note(const char *operation) { Record(m_script.name + ":" + operation); }

void TestAppPlugin::Note(const char *operation, void *pointer)
{
    // Stored before the record, so that a hook run by Record already finds the new pointer.
    SetObject(m_script.name + ":" + operation, pointer);
    Note(operation);
}

std::string TestAppPlugin::GetPluginName()
{
    Note("GetPluginName");
    return m_script.name;
}

void TestAppPlugin::SetGroupManager(IGroupManager *manager) { Note("SetGroupManager", manager); }

void TestAppPlugin::SetSystemManager(ISystemManager *manager) { Note("SetSystemManager", manager); }

void TestAppPlugin::SetLocalDataManager(ILocalDataManager *manager)
{
    Note("SetLocalDataManager", manager);
}

void TestAppPlugin::SetViewManager(IViewManager *manager) { Note("SetViewManager", manager); }

void TestAppPlugin::SetDeviceManager(IAbstractDeviceManager *manager)
{
    Note("SetDeviceManager", manager);
}

void TestAppPlugin::SetUpgradeServerManager(IAbstractUpgradeServerManager *manager)
{
    Note("SetUpgradeServerManager", manager);
}

IAbstractDBOperation *TestAppPlugin::GetDBOperation()
{
    Note("GetDBOperation");
    return m_dbOperation.get();
}

bool TestAppPlugin::Init()
{
    Note("Init");
    return m_script.init;
}

void TestAppPlugin::Uninit() { Note("Uninit"); }

void TestAppPlugin::Start() { Note("Start"); }

void TestAppPlugin::Stop() { Note("Stop"); }

IPluginViewProvider *TestAppPlugin::GetViewProvider()
{
    Note("GetViewProvider");
    return nullptr;
}

} // namespace plugintest
} // namespace talvix
