// The program folder and the library folder are relocatable: a copy of
// either finds every library the build makes inside itself, names the build
// folder nowhere, and the copied program starts to the main window on the
// copy's libraries alone.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramFixture.h"

using Talvix::test::CXServer;
using Talvix::test::ProgramTest;
using Talvix::test::ReadWholeFile;
namespace fs = std::filesystem;

namespace {

const std::string kBuildDir = TALVIX_BUILD_DIR "/";

bool IsElf(const fs::path &path)
{
    char magic[4] = {};
    std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
    return std::string(magic, sizeof magic) == "\x7f" "ELF";
}

std::vector<fs::path> ElfFiles(const std::string &folder)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && IsElf(entry.path()))
            files.push_back(entry.path());
    return files;
}

// The file names of the libraries and plug-ins the build makes.
std::set<std::string> BuiltLibraryNames()
{
    std::set<std::string> names;
    for (const char *folder : {TALVIX_PROGRAM_DIR, TALVIX_LIB_DIR})
        for (const fs::path &file : ElfFiles(folder))
            if (file.extension() == ".so")
                names.insert(file.filename().string());
    return names;
}

// Runs a tool without a library path of the caller's; its standard output.
std::string RunTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_LIBRARY_PATH");
    env.remove("LD_PRELOAD");
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForFinished(talvix::test::kProcessBoundMs) || tool.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << " did not run";
        return std::string();
    }
    return tool.readAllStandardOutput().toStdString();
}

bool Within(const std::string &path, const std::string &folder)
{
    return path.rfind(folder, 0) == 0;
}

// The mentions of the build folder in a file's bytes, each up to the end of
// its string. In an address sanitizer build the instrumentation names
// source files, like debug information, and the sources that the build
// generates (moc, resources) lie in the build folder: a mention that is such
// a source's name is left out there, every other one counts.
std::vector<std::string> BuildFolderMentions(const std::string &bytes)
{
    std::vector<std::string> mentions;
    for (size_t at = bytes.find(kBuildDir); at != std::string::npos; at = bytes.find(kBuildDir, at + 1)) {
        const size_t end = bytes.find('\0', at);
        const std::string mention = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
#if defined(__SANITIZE_ADDRESS__)
        const std::string extension = fs::path(mention).extension().string();
        if (mention.find_first_of("\n\r\t ") == std::string::npos &&
            (extension == ".cpp" || extension == ".c" || extension == ".h" || extension == ".moc"))
            continue;
#endif
        mentions.push_back(mention);
    }
    return mentions;
}

// Every library that an ELF file of the copy needs resolves, the build's own
// ones inside the copy; no file of the copy (debug information aside, which
// names the sources) holds the build folder's path.
void ExpectSelfContained(const std::string &copy, const std::string &scratch)
{
    SCOPED_TRACE(copy);
    const std::set<std::string> built = BuiltLibraryNames();
    ASSERT_TRUE(built.count("libzezoz.so")) << "the build's libraries were found";
    size_t elfFiles = 0;
    for (const auto &entry : fs::recursive_directory_iterator(copy)) {
        if (!entry.is_regular_file())
            continue;
        const std::string file = entry.path().string();
        std::string bytes;
        if (IsElf(entry.path())) {
            ++elfFiles;
            std::istringstream lines(RunTool("ldd", {QString::fromStdString(file)}));
            for (std::string line; std::getline(lines, line);) {
                // "\tlibname.so => /path/libname.so (0x...)" or "... => not found"
                const size_t arrow = line.find(" => ");
                if (arrow == std::string::npos)
                    continue;
                const size_t start = line.find_first_not_of(" \t");
                const std::string name = line.substr(start, arrow - start);
                const std::string target = line.substr(arrow + 4, line.rfind(" (") - arrow - 4);
                EXPECT_NE(target, "not found") << file << " needs " << name;
                EXPECT_FALSE(Within(target, kBuildDir)) << file << ": " << line;
                if (built.count(name)) {
                    EXPECT_TRUE(Within(target, copy)) << file << ": " << line;
                }
            }
            const std::string stripped = scratch + "/stripped";
            RunTool("objcopy", {"--strip-debug", QString::fromStdString(file), QString::fromStdString(stripped)});
            bytes = ReadWholeFile(stripped);
            EXPECT_FALSE(bytes.empty()) << file;
        } else {
            bytes = ReadWholeFile(file);
        }
        const std::vector<std::string> mentions = BuildFolderMentions(bytes);
        EXPECT_TRUE(mentions.empty()) << file << " names the build folder: " << mentions.front();
    }
    EXPECT_GT(elfFiles, 3u);
}

} // namespace

TEST_F(ProgramTest, ACopyOfTheProgramFolderStartsOnItsOwnLibraries)
{
    ExpectSelfContained(m_dir, m_root);

    // The loader's account of every library the run loads, the plug-ins
    // included.
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    QProcessEnvironment env = Environment(server, true);
    env.remove("LD_LIBRARY_PATH");
    env.insert("LD_DEBUG", "files");
    env.insert("LD_DEBUG_OUTPUT", QString::fromStdString(m_root + "/loader"));
    std::string output;
    ASSERT_EQ(0, Run(env, &output)) << output;
    EXPECT_EQ("TalvixRuda\nPages: PrimaryLiveView, Playback\nAuxiliary windows: none\n",
              ReadWholeFile(m_root + "/out/started.txt"));

    const std::set<std::string> built = BuiltLibraryNames();
    std::set<std::string> loaded;
    for (const auto &entry : fs::directory_iterator(m_root)) {
        if (entry.path().filename().string().rfind("loader.", 0) != 0)
            continue;
        std::istringstream lines(ReadWholeFile(entry.path().string()));
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find("calling init: ");
            if (at == std::string::npos)
                continue;
            const std::string path = line.substr(at + 14);
            EXPECT_FALSE(Within(path, kBuildDir)) << path;
            const std::string name = fs::path(path).filename().string();
            if (built.count(name)) {
                EXPECT_TRUE(Within(path, m_dir)) << path;
                loaded.insert(name);
            }
        }
    }
    // The program's own libraries and plug-ins were among them.
    for (const char *name : {"libzezoz.so", "libwinshim.so", "libDevicePlugin.so", "libMainViewPlugin.so",
                             "libTalvixStyle.so"})
        EXPECT_TRUE(loaded.count(name)) << name;
}

// The folder of the gateway library and the renderers, with the stand-ins
// and device plug-ins they load from beside them.
TEST_F(ProgramTest, ACopyOfTheLibraryFolderFindsItsNeighboursInItself)
{
    const std::string copy = m_root + "/lib/";
    fs::copy(TALVIX_LIB_DIR, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const char *file : {"libsgw_client.so", "libtapline.so", "libsgw_player.so", "plugins/orra/liborra.so",
                             "plugins/ro8/libro8.so", "libDisplayRender.so", "libDewarpRender.so",
                             "libd3dcompiler_43.so"})
        EXPECT_TRUE(fs::exists(copy + file)) << file;
    ExpectSelfContained(copy, m_root);
}
