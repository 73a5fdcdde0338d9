/*
 * Builds a throwaway program folder on disk for a test and undoes its traces afterwards. Make
 * comes first: it creates the root and sets m_root and m_dir, on which the other steps build their
 * paths. Each step stops at its first gtest ASSERT, which returns from that method alone, so the
 * caller has to check for the failure. Remove puts HOME back, then deletes the tree, and the
 * destructor runs it as well.
 */
#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "DbSchema.h"
#include "zezoz/FileUtil.h"

namespace talvix {
namespace test {

namespace {
std::string SchemaPath(const std::string &name)
{
    return std::string(TALVIX_SCHEMA_DIR) + "/" + name + ".sql";
}
} // namespace

ProgramFolder::~ProgramFolder()
{
    Remove();
}

void ProgramFolder::Make(const std::vector<std::string> &databases, const std::string &folder)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "talvixXXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, hence the writable buffer; tmpl then
    // holds the path of the new folder.
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    // Set before anything else can fail, so that Remove still deletes a root that was only partly
    // filled.
    m_root = tmpl;
    m_dir = m_root + "/" + folder + "/";
    std::error_code ec;
    std::filesystem::create_directories(m_dir, ec);
    ASSERT_FALSE(ec) << m_dir << ": " << ec.message();
    // A fatal failure inside MakeDatabase returns only from there; the wrapper makes Make stop
    // too, before the folder becomes the program folder.
    for (const std::string &name : databases)
        ASSERT_NO_FATAL_FAILURE(MakeDatabase(name));
    Zezoz::FileUtil::SetCurExeDirForTest(m_dir);
}

void ProgramFolder::MakeDatabase(const std::string &name)
{
    std::string error;
    ASSERT_TRUE(dbschema::CreateDatabaseFromSchema(SchemaPath(name), m_dir + name, &error))
        << name << ": " << error;
}

void ProgramFolder::MakeDeviceSet()
{
    std::string error;
    ASSERT_TRUE(dbschema::CreateDatabaseFromSchema(TALVIX_DEVICE_SCHEMA, m_dir + "Device", &error)) << error;
    const std::string key = m_dir + "DevicePlugin.key";
    std::FILE *file = std::fopen(key.c_str(), "wb");
    ASSERT_NE(file, nullptr) << key;
    const std::string bytes(32, 'k');
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first in the condition so that the file is closed even after a short write; it
    // also reports errors in flushing the buffered bytes.
    ASSERT_TRUE(std::fclose(file) == 0 && written) << key;
    std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void ProgramFolder::CopySchema(const std::string &name)
{
    std::error_code ec;
    std::filesystem::create_directories(m_dir + "schema", ec);
    ASSERT_FALSE(ec) << ec.message();
    // copy_file without options does not overwrite, so copying the same schema twice into one
    // folder fails the test.
    std::filesystem::copy_file(SchemaPath(name), m_dir + "schema/" + name + ".sql", ec);
    ASSERT_FALSE(ec) << name << ": " << ec.message();
}

void ProgramFolder::ShipPlugins(const std::string &pluginList, const std::vector<std::string> &modules,
                                const std::string &deviceSchema)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(m_dir + "plugins", ec);
    fs::create_directories(m_dir + "schema", ec);
    ASSERT_FALSE(ec) << ec.message();
    std::vector<std::pair<std::string, std::string>> files = {{pluginList, "Plugin.xml"},
                                                              {deviceSchema, "schema/Device.sql"}};
    for (const std::string &module : modules)
        files.emplace_back(module, "plugins/" + fs::path(module).filename().string());
    for (const auto &file : files) {
        fs::copy_file(file.first, m_dir + file.second, ec);
        ASSERT_FALSE(ec) << file.first << ": " << ec.message();
    }
    // A module finds its libraries in the folder above its own.
    for (const std::string &module : modules) {
        // Two levels up from the module: "/b/bin/plugins/x.so" gives "/b/bin". The links keep
        // these paths as their targets, so module paths need to be absolute.
        for (const auto &entry : fs::directory_iterator(fs::path(module).parent_path().parent_path())) {
            const fs::path link = m_dir + entry.path().filename().string();
            // Modules from one build folder list the same libraries, and the exists test skips
            // those already linked. Only a final ".so" counts: "libx.so.1" has the extension ".1".
            if (entry.is_regular_file() && entry.path().extension() == ".so" && !fs::exists(link)) {
                fs::create_symlink(entry.path(), link, ec);
                ASSERT_FALSE(ec) << link << ": " << ec.message();
            }
        }
    }
}

void ProgramFolder::SetHome(const std::string &relative)
{
    const std::string home = m_root + "/" + relative;
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    ASSERT_FALSE(ec) << home << ": " << ec.message();
    // Only the first call saves HOME; a later one would otherwise save the test's own value. An
    // unset HOME is kept apart from an empty one, so that Remove can unset it again.
    if (!m_homeSet) {
        const char *old = getenv("HOME");
        m_hadHome = old != nullptr;
        m_oldHome = old ? old : "";
        m_homeSet = true;
    }
    setenv("HOME", home.c_str(), 1);
}

void ProgramFolder::Remove()
{
    if (m_homeSet) {
        if (m_hadHome)
            setenv("HOME", m_oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        m_homeSet = false;
    }
    if (m_root.empty())
        return;
    Zezoz::FileUtil::SetCurExeDirForTest(std::string());
    std::error_code ec;
    // The error_code form reports failure without throwing, which matters in a destructor. Links
    // are removed as links, so the libraries they point to stay.
    std::filesystem::remove_all(m_root, ec);
    // An empty root makes a second Remove, such as the destructor's, return early.
    m_root.clear();
    m_dir.clear();
}

} // namespace test
} // namespace talvix
