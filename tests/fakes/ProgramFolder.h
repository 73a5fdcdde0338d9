#pragma once
// A program folder of a test's own: "<root>/bin/" (or another name) under a
// fresh temporary root, made the program folder, with databases made from
// the shipped schemas. Remove, or the destructor, returns to the running
// program's folder, gives HOME back and removes the root.
#include <string>
#include <vector>

namespace talvix {
namespace test {

class ProgramFolder
{
public:
    ProgramFolder() = default;
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;

    // These fail the test fatally when something cannot be made: call them
    // under ASSERT_NO_FATAL_FAILURE (or check HasFatalFailure).
    void Make(const std::vector<std::string> &databases, const std::string &folder = "bin");
    // "Entity", "Local" or "System", made from its shipped schema.
    void MakeDatabase(const std::string &name);
    // What the device plug-in's first start leaves: "Device" made from the
    // plug-in's schema and its key (32 bytes, mode 0600).
    void MakeDeviceSet();
    // The shipped schema of a database in "schema/", where a reset finds it.
    void CopySchema(const std::string &name);
    // The manager plug-ins' part of the folder as shipped: the plug-in list,
    // each module in "plugins/" and the device plug-in's schema in "schema/",
    // copied from the build, and the libraries of the build's program folder
    // beside them (links), where the modules' run paths look.
    void ShipPlugins(const std::string &pluginList, const std::vector<std::string> &modules,
                     const std::string &deviceSchema);
    // HOME pointed at a folder under the root, made, until Remove.
    void SetHome(const std::string &relative);

    void Remove();

    const std::string &Root() const { return m_root; } // without '/' at the end
    const std::string &Dir() const { return m_dir; }   // with '/' at the end

private:
    std::string m_root;
    std::string m_dir;
    bool m_homeSet = false;
    bool m_hadHome = false;
    std::string m_oldHome;
};

} // namespace test
} // namespace talvix
