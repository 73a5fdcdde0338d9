// The language manager: index, locale, translators and loading picture;
// and the holder of the main window.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "ClientPropertyMgr.h"
#include "MainWindowManager.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/CustomConfigMgr.h"
#include "widgetry/TargetPath.h"
#include "zezoz/Singleton.h"

using Talvix::CClientPropertyMgr;

namespace {

// Each test writes a Setup.xml into a temporary target folder, has the configuration singleton
// parse it, and then has the language manager load the language it names. The checks read back the
// index, the locale, the text a translator gives and the loading picture. Both singletons live on
// between two loads in one test, which is how the tests see what a later load replaces and what it
// keeps. They are destroyed after each test, so the next one starts without translators. The last
// test stands apart and needs only the holder of the main window.
const char kStartUp[] = ":/Talvix/StartUp/Images/StartUp/";

ViewBroker::CClientConfigManager *Config()
{
    return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
}

class ClientPropertyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The target path has to lead to the temporary folder before a test first asks for the
        // manager.
        Widgetry::SetTargetPathForTest(m_dir.path());
        // Each language folder holds the translator made from its own file.
        for (const char *lang : {"English", "Chinese", "German"})
            Install(lang, QString("translations/%1/%1.qm").arg(lang));
        // This file lies directly in translations, outside the language folders. It answers for an
        // index that has no folder name.
        Install("Root", "translations/root.qm");
    }
    void TearDown() override
    {
        CClientPropertyMgr::DestroyInstanceForTest();
        Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::DestroyInstanceForTest();
        // This singleton is emptied, not destroyed, so a picture set by one test would otherwise
        // still be there for the next.
        Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance()->ClearCustomValues();
        Widgetry::SetTargetPathForTest(QString());
    }

    void Install(const QString &lang, const QString &to)
    {
        QDir().mkpath(QFileInfo(m_dir.filePath(to)).path());
        // QFile::copy neither makes folders nor overwrites a file, hence the mkpath before it. A
        // failed ASSERT here leaves only Install, and SetUp goes on.
        ASSERT_TRUE(QFile::copy(QString(TEST_QM_DIR) + "/" + lang + ".qm", m_dir.filePath(to)));
    }

    // Loads the language with item 0 holding value (none when null).
    void Load(const char *value)
    {
        QFile setup(m_dir.filePath("Setup.xml"));
        ASSERT_TRUE(setup.open(QIODevice::WriteOnly | QIODevice::Truncate));
        setup.write("<ClientConfig>");
        // Null leaves the whole Language element out, which is a different case from a value that
        // is no number.
        if (value)
            setup.write(QByteArray("<Language><Value>") + value + "</Value></Language>");
        setup.write("</ClientConfig>");
        // Closing flushes the buffered text, which must be on the disk before the configuration
        // opens the file by its name.
        setup.close();
        ASSERT_TRUE(Config()->LoadConfigXml(setup.fileName()));
        Manager()->LoadLanguage();
    }

    static CClientPropertyMgr *Manager() { return CClientPropertyMgr::Instance(); }
    static QString Hello() { return QCoreApplication::translate("Test", "Hello"); }
    static bool SamePicture(const QPixmap &a, const QString &resource)
    {
        // Two null images compare equal, so without the null check a missing picture would match a
        // missing resource.
        return !a.isNull() && a.toImage() == QPixmap(resource).toImage();
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ClientPropertyTest, AnIndexOfTheTableSetsItsLocaleAndTranslators)
{
    Load("19");
    EXPECT_EQ(19, Manager()->GetLanguageType());
    EXPECT_EQ(QLocale::German, Manager()->GetLocale().language());
    EXPECT_EQ(QLocale::Germany, Manager()->GetLocale().country());
    EXPECT_EQ(QString("German hello"), Hello());
}

TEST_F(ClientPropertyTest, TextThatIsNoNumberIsEnglish)
{
    Load("19");
    // German is loaded first, so index 0 and the English text must come from this load and not
    // from a starting state.
    Load("abc");
    EXPECT_EQ(0, Manager()->GetLanguageType());
    EXPECT_EQ(QLocale::English, Manager()->GetLocale().language());
    EXPECT_EQ(QLocale::UnitedStates, Manager()->GetLocale().country());
    EXPECT_EQ(QString("English hello"), Hello());
}

TEST_F(ClientPropertyTest, AnIndexOutsideTheTableKeepsTheLocaleAndTakesTheTopFolder)
{
    Load("2");
    // Index 40 has no locale, so the Greek one of index 2 stays, while the text changes to that of
    // root.qm.
    Load("40");
    EXPECT_EQ(40, Manager()->GetLanguageType());
    EXPECT_EQ(QLocale::Greek, Manager()->GetLocale().language());
    EXPECT_EQ(QString("Root hello"), Hello());
    EXPECT_TRUE(CClientPropertyMgr::GetLanguageFolder(40).isEmpty());
    EXPECT_EQ(QString("Spainish"), CClientPropertyMgr::GetLanguageFolder(16));
    EXPECT_EQ(QString("Malaysia"), CClientPropertyMgr::GetLanguageFolder(12));
}

TEST_F(ClientPropertyTest, ALaterLanguageIsConsultedFirstAndTheEarlierStays)
{
    Load("1");
    EXPECT_EQ(QString("Chinese hello"), Hello());
    Load("0");
    EXPECT_EQ(QString("English hello"), Hello());
    // The Chinese translators stay installed behind the English ones.
    EXPECT_EQ(QString("Chinese only"), QCoreApplication::translate("Test", "Only"));
    // With no translator left, translate returns its source text, "Hello".
    CClientPropertyMgr::DestroyInstanceForTest();
    EXPECT_EQ(QString("Hello"), Hello()) << "the manager's end removes them";
}

TEST_F(ClientPropertyTest, AMissingItemKeepsTheIndex)
{
    Load("23");
    // Unlike text that is no number, which gives 0, an absent item leaves 23 as it was.
    Load(nullptr);
    EXPECT_EQ(23, Manager()->GetLanguageType());
    EXPECT_EQ(QLocale::Japanese, Manager()->GetLocale().language());
}

TEST_F(ClientPropertyTest, LoadingPictureFollowsLanguageAndEditionUnlessCustomised)
{
    const struct {
        int language, version;
        const char *picture;
    } cases[] = {{1, 0, "LoadingBgChineseZodu.png"},  {1, 1, "LoadingBgChinese.png"},
                 {0, 0, "LoadingBgEnglishZodu.png"},  {11, 0, "LoadingBgEnglishZodu.png"},
                 {11, 1, "LoadingBgEnglish.png"}};
    for (const auto &c : cases) {
        Config()->SetVersionType(c.version);
        Manager()->SetLoadingImage(c.language);
        EXPECT_TRUE(SamePicture(Manager()->GetLoadingImage(), QString(kStartUp) + c.picture))
            << c.language << " " << c.version;
    }
    QImage custom(8, 4, QImage::Format_RGB32);
    custom.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    custom.save(&buffer, "PNG");
    Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance()->SetCustomValue(1, png);
    for (int language : {0, 1}) {
        Config()->SetVersionType(language);
        Manager()->SetLoadingImage(language);
        // QImage's comparison also looks at the format, so the picture is converted to that of the
        // original first.
        EXPECT_EQ(custom, Manager()->GetLoadingImage().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

TEST(MainWindowManagerTest, HoldsTheRegisteredWindowUntilItIsGone)
{
    Talvix::CMainWindowManager *manager = Talvix::CMainWindowManager::Instance();
    EXPECT_EQ(manager, Talvix::CMainWindowManager::Instance());
    EXPECT_EQ(nullptr, manager->GetMainWindow());
    auto *window = new QWidget;
    manager->SetMainWindow(window);
    EXPECT_EQ(window, manager->GetMainWindow());
    // Nobody tells the holder of the deletion, yet it must not hand out the dead pointer.
    delete window;
    EXPECT_EQ(nullptr, manager->GetMainWindow());
}
