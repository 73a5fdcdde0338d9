// The look of the program: the skin plug-ins tried and kept, the style and
// the application style sheet, and the fonts by language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QStyle>
#include <QTemporaryDir>

#include "AppFixture.h"
#include "SkinLoader.h"
#include "SkinPluginInterface.h"

using Talvix::CTalvixApplication;
using Talvix::LoadSkinPlugin;
using Talvix::test::AppTest;
namespace fs = std::filesystem;

namespace {

// A global, because Qt's message handler is a plain function pointer and cannot carry an object.
std::vector<std::string> g_messages;

// Keeps messages of every severity and does not pass them on, so they do not reach the previous
// handler while a capture lives.
void Record(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.push_back(message.toStdString());
}

// Qt's message log, recorded while it lives.
class CMessageCapture
{
public:
    // Clearing the shared list makes each capture start empty; it also means that captures must
    // not be nested, as an inner one would wipe what the outer has recorded.
    CMessageCapture() : m_previous(qInstallMessageHandler(&Record)) { g_messages.clear(); }
    ~CMessageCapture() { qInstallMessageHandler(m_previous); }
    std::vector<std::string> Containing(const std::string &text) const
    {
        std::vector<std::string> lines;
        for (const std::string &m : g_messages)
            if (m.find(text) != std::string::npos)
                lines.push_back(m);
        return lines;
    }

private:
    QtMessageHandler m_previous;
};

// Qt shares the state of a library between all loaders of the same path, so a fresh loader can
// tell whether LoadSkinPlugin left the plug-in loaded. Asking does not load it.
bool IsLoaded(const QString &path)
{
    return QPluginLoader(path).isLoaded();
}

// A missing resource gives a marker text rather than an empty string, so a comparison with an
// empty style sheet cannot pass by accident.
QString Resource(const QString &name)
{
    QFile file(":/Widgetry/Qss/Qss/Widgetry/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("<missing %1>").arg(name);
}

// The version equals that of the shipped default, so the upgrade step of the start finds nothing
// newer to merge and the items stay as written here.
void WriteSetup(const std::string &dir, const std::string &items)
{
    std::ofstream(dir + "Setup.xml") << "<ClientConfig Version=\"2.7.0.1\">" << items << "</ClientConfig>";
}

} // namespace

// Follows one folder through several calls, each building on what the last left loaded. "Shared"
// tries A, unloads it, and stops at B before C is reached.
TEST(SkinLoaderTest, OnlyTheFirstPluginInDirectoryOrderThatServesTheKeyStaysLoaded)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    for (const char *name : {"libTestSkinA.so", "libTestSkinB.so", "libTestSkinC.so"})
        ASSERT_TRUE(QFile::copy(QString(TALVIX_TEST_SKIN_DIR "/") + name, folder + "/" + name));
    // The scan has to pass over a file that is no plug-in.
    std::ofstream((folder + "/notes.txt").toStdString()) << "not a plug-in";
    const QString a = folder + "/libTestSkinA.so", b = folder + "/libTestSkinB.so", c = folder + "/libTestSkinC.so";

    EXPECT_EQ(nullptr, LoadSkinPlugin(QString(), folder));
    EXPECT_FALSE(IsLoaded(a));

    // A serves "Other"; B and C both serve "Shared".
    ISkinPlugin *shared = LoadSkinPlugin("Shared", folder);
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(QStringList({"Shared", "B"}), shared->Keys());
    EXPECT_FALSE(IsLoaded(a)) << "a plug-in that does not serve the key is unloaded again";
    EXPECT_TRUE(IsLoaded(b));
    EXPECT_FALSE(IsLoaded(c)) << "the folder is not read past the first match";

    EXPECT_EQ(nullptr, LoadSkinPlugin("shared", folder)) << "keys are case-sensitive";
    // The search for "C" passes B, which does not serve that key but was loaded by an earlier
    // call, and must leave it loaded.
    ISkinPlugin *third = LoadSkinPlugin("C", folder);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(QStringList({"Shared", "C"}), third->Keys());
    EXPECT_FALSE(IsLoaded(a));
    EXPECT_TRUE(IsLoaded(b)) << "a plug-in loaded before stays";
    EXPECT_TRUE(IsLoaded(c));
    EXPECT_EQ(nullptr, LoadSkinPlugin("Missing", folder + "/none"));
}

// Each start asks for two plug-ins, the key with "Widgetry" in front and then the key itself:
// BlueSkin gives WidgetryBlueSkin, then BlueSkin. Neither of these is in the folder, yet Init must
// still succeed. Comparing whole vectors checks the order as well as the texts.
TEST_F(AppTest, TheSkinKeysComeFromItemSevenOrTheDefaultAndTheProgramsSkinsLoad)
{
    fs::create_directories(m_dir + "plugins/skins");
    for (const char *name : {"libWidgetryBlackRedSkin.so", "libBlackRedSkin.so"})
        fs::copy_file(std::string(TALVIX_PROGRAM_DIR) + "plugins/skins/" + name, m_dir + "plugins/skins/" + name);
    const struct {
        const char *items;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {"Skin plug-in [WidgetryBlackRedSkin] loaded.", "Skin plug-in [BlackRedSkin] loaded."}},
        {"<Skin><Value>BlueSkin</Value></Skin>",
         {"Skin plug-in [WidgetryBlueSkin] not found.", "Skin plug-in [BlueSkin] not found."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.items);
        WriteSetup(m_dir, c.items);
        CMessageCapture capture;
        ASSERT_TRUE(MakeApp().Init());
        EXPECT_EQ(c.lines, capture.Containing("Skin plug-in ["));
        m_app->UnInit();
        DestroyApp();
    }
}

// Starts twice: first where Qt cannot find the style plug-in, then with the program's plug-in
// folder on the library path.
TEST_F(AppTest, TheStyleSheetLeavesOutMacSpecialAndAMissingStyleKeepsQtsOwn)
{
    ASSERT_FALSE(Resource("Widgetry.qss").startsWith("<missing"));
    ASSERT_FALSE(Resource("MacSpecial.qss").startsWith("<missing"));
    {
        CTalvixApplication &app = MakeApp();
        app.setStyleSheet(QString()); // what an earlier start in this process left
        // Read with no sheet set, because under an application style sheet Qt returns a wrapper of
        // its own instead of the real style. The sheet is cleared again before each later look for
        // the same reason.
        const std::string before = app.style()->metaObject()->className();
        CMessageCapture capture;
        ASSERT_TRUE(app.Init());
        EXPECT_EQ(1u, capture.Containing("The style [CTalvixStyle] does not exist.").size());
        EXPECT_EQ(Resource("Button.qss") + Resource("Widgetry.qss"), app.styleSheet());
        EXPECT_FALSE(app.styleSheet().contains(Resource("MacSpecial.qss")));
        // The style under the sheet.
        app.setStyleSheet(QString());
        EXPECT_EQ(before, app.style()->metaObject()->className());
        app.UnInit();
        DestroyApp();
    }
    CTalvixApplication &app = MakeApp();
    // Must come before Init, which looks the style up. Library paths belong to the process, so the
    // path is removed at the end to keep it from later tests.
    QCoreApplication::addLibraryPath(TALVIX_PROGRAM_DIR "plugins");
    ASSERT_TRUE(app.Init());
    EXPECT_EQ(Resource("Button.qss") + Resource("Widgetry.qss"), app.styleSheet());
    app.setStyleSheet(QString());
    EXPECT_STREQ("CTalvixStyle", app.style()->metaObject()->className());
    EXPECT_TRUE(app.style()->inherits("QProxyStyle"));
    app.UnInit();
    QCoreApplication::removeLibraryPath(TALVIX_PROGRAM_DIR "plugins");
}

// The first part makes the application without calling Init, which shows that the constructor
// alone sets Arial 9.
TEST_F(AppTest, KoreanThaiAndJapaneseHaveTheirOwnFontAndEveryOtherLanguageKeepsArial)
{
    MakeApp();
    QFont font = QApplication::font();
    // family() returns the name that was asked for, not the font Qt matched, so the check holds on
    // a machine without these fonts.
    EXPECT_EQ(QString("Arial"), font.family());
    EXPECT_EQ(9, font.pointSize());
    EXPECT_FALSE(font.kerning());
    EXPECT_EQ(QFont::SansSerif, font.styleHint());
    EXPECT_EQ(QFont::PreferAntialias, font.styleStrategy());
    DestroyApp();
    // One application object has been made so far, so the font was loaded once.
    EXPECT_EQ(1, CountLines("LoadFont Success."));

    // The Arial cases come after the three special ones, so a family or kerning left over from an
    // earlier start would show. 22 is the direct neighbour of 23 and must not get its font.
    const struct {
        int language;
        const char *family;
        bool kerning;
    } cases[] = {{9, "Batang", true}, {10, "Tahoma", true}, {23, "Meiryo", true},
                 {0, "Arial", false}, {1, "Arial", false}, {22, "Arial", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        WriteSetup(m_dir, "<Language><Value>" + std::to_string(c.language) + "</Value></Language>");
        ASSERT_TRUE(MakeApp().Init());
        font = QApplication::font();
        EXPECT_EQ(QString(c.family), font.family());
        EXPECT_EQ(9, font.pointSize());
        EXPECT_EQ(c.kerning, font.kerning());
        EXPECT_EQ(QFont::SansSerif, font.styleHint());
        EXPECT_EQ(QFont::PreferAntialias, font.styleStrategy());
        m_app->UnInit();
        DestroyApp();
    }
}
