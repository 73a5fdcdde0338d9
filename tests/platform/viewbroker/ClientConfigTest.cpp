// The client configuration ("Setup.xml"), the customisation and debugging
// options, the notices and the status monitor.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>

#include "callrecorder/CallRecorder.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/CustomConfigMgr.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SetupXmlFormat.h"
#include "viewbroker/SystemStatusMonitor.h"
#include "zezoz/LogCapture.h"

using namespace ViewBroker;

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

const QByteArray kSetup = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<ClientConfig Version=\"2.7.0.1\">\n"
                          "  <Language><Value>19</Value></Language>\n"
                          "  <MiniDumpWithHeap><Value>true</Value></MiniDumpWithHeap>\n"
                          "  <VersionType><Value>1</Value></VersionType>\n"
                          "  <Skin><Value>BlackRedSkin</Value></Skin>\n"
                          "  <Custom><Value>kept</Value></Custom>\n"
                          "</ClientConfig>\n";

class ClientConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("Setup.xml");
        m_capture = Zezoz::CCaptureAppender::Attach();
    }
    void TearDown() override { m_capture->Detach(); }

    int ErrorLines() const
    {
        int n = 0;
        for (const auto &e : m_capture->Events())
            n += e.level == "ERROR";
        return n;
    }

    QTemporaryDir m_dir;
    QString m_path;
    CClientConfigManager m_config;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};

} // namespace

TEST_F(ClientConfigTest, ItemsAreReadByNumberThroughTheirKeyNames)
{
    WriteFile(m_path, kSetup);
    ASSERT_TRUE(m_config.LoadConfigXml(m_path));
    ASSERT_NE(nullptr, m_config.GetClientConfig(0));
    EXPECT_EQ(QString("19"), m_config.GetClientConfig(0)->GetValue());
    EXPECT_EQ(QString("BlackRedSkin"), m_config.GetClientConfig(CClientConfigManager::kKeySkin)->GetValue());
    EXPECT_EQ(nullptr, m_config.GetClientConfig(CClientConfigManager::kKeyLayoutPlugin));
    EXPECT_EQ(nullptr, m_config.GetClientConfig(-1));
    EXPECT_EQ(19, m_config.GetClientLanguage());
    EXPECT_TRUE(m_config.IsMiniDumpWithHeap());
    EXPECT_EQ(1, m_config.GetVersionType());
    EXPECT_EQ(0, ErrorLines());
}

TEST_F(ClientConfigTest, MissingOrMalformedFilesLeaveNoItemsAndOnlyMalformedOnesAreErrors)
{
    EXPECT_FALSE(m_config.LoadConfigXml(m_path));
    EXPECT_EQ(0, ErrorLines());
    EXPECT_EQ(0, m_config.GetClientLanguage());
    EXPECT_FALSE(m_config.IsMiniDumpWithHeap());

    const QByteArray malformed[] = {
        "<ClientConfig><Language><Value>1</Value></ClientConfig>",
        "<Other><Language><Value>1</Value></Language></Other>",
        "<ClientConfig><Language>1</Language></ClientConfig>",
        "<ClientConfig><Language><Value>1</Value></Language><Language><Value>2</Value></Language></ClientConfig>",
        "<ClientConfig Extra=\"1\"/>",
    };
    for (const QByteArray &doc : malformed) {
        WriteFile(m_path, kSetup);
        ASSERT_TRUE(m_config.LoadConfigXml(m_path));
        m_capture->Clear();
        WriteFile(m_path, doc);
        EXPECT_FALSE(m_config.LoadConfigXml(m_path)) << doc.constData();
        EXPECT_EQ(1, ErrorLines()) << doc.constData();
        EXPECT_EQ(nullptr, m_config.GetClientConfig(0)) << doc.constData();
        EXPECT_EQ(doc, ReadFile(m_path)) << "reading never writes";
    }
}

TEST_F(ClientConfigTest, SaveWritesTheWholeFilePrivatelyAndKeepsOtherItems)
{
    WriteFile(m_path, kSetup);
    ASSERT_TRUE(m_config.LoadConfigXml(m_path));
    ASSERT_TRUE(m_config.SaveConfigXml(0, "2", false));
    ASSERT_TRUE(m_config.SaveConfigXml(10, "80", false));
    EXPECT_EQ(QString("2"), m_config.GetClientConfig(0)->GetValue());

    CClientConfigManager again;
    ASSERT_TRUE(again.LoadConfigXml(m_path));
    EXPECT_EQ(2, again.GetClientLanguage());
    EXPECT_EQ(QString("80"), again.GetClientConfig(10)->GetValue());
    EXPECT_EQ(QString("BlackRedSkin"), again.GetClientConfig(7)->GetValue());
    EXPECT_TRUE(ReadFile(m_path).contains("<Custom><Value>kept</Value></Custom>"));
    EXPECT_TRUE(ReadFile(m_path).contains("Version=\"2.7.0.1\""));
    struct stat st {};
    ASSERT_EQ(0, ::stat(QFile::encodeName(m_path).constData(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);

    EXPECT_FALSE(m_config.SaveConfigXml(CClientConfigManager::kMaxKey + 1, "x", false));
    EXPECT_FALSE(m_config.SaveConfigXml(0, QString(QChar(1)), false)); // XML cannot carry it
    EXPECT_EQ(QString("2"), m_config.GetClientConfig(0)->GetValue());
}

TEST_F(ClientConfigTest, SavingOverAnUnreadableFileKeepsItAside)
{
    WriteFile(m_path, "<ClientConfig>broken");
    EXPECT_FALSE(m_config.LoadConfigXml(m_path));
    ASSERT_TRUE(m_config.SaveConfigXml(0, "3", false));
    EXPECT_EQ(QByteArray("<ClientConfig>broken"), ReadFile(m_path + ".bad"));
    CClientConfigManager again;
    ASSERT_TRUE(again.LoadConfigXml(m_path));
    EXPECT_EQ(3, again.GetClientLanguage());
}

TEST_F(ClientConfigTest, ASaveRefusedByTheTestHookWritesNothing)
{
    WriteFile(m_path, kSetup);
    ASSERT_TRUE(m_config.LoadConfigXml(m_path));
    std::vector<std::pair<int, QString>> asked;
    CClientConfigManager::SetSaveHookForTest([&](int key, const QString &value) {
        asked.emplace_back(key, value);
        return false;
    });
    EXPECT_FALSE(m_config.SaveConfigXml(0, "2", false));
    CClientConfigManager::SetSaveHookForTest(nullptr);
    EXPECT_EQ((std::vector<std::pair<int, QString>>{{0, "2"}}), asked);
    EXPECT_EQ(kSetup, ReadFile(m_path));
    EXPECT_EQ(19, m_config.GetClientLanguage());
    EXPECT_EQ(1, ErrorLines());
    EXPECT_TRUE(m_config.SaveConfigXml(0, "2", false));
    EXPECT_EQ(2, m_config.GetClientLanguage());
}

TEST(SetupXmlFormatTest, TextsThatNeedEscapingComeBackUnchanged)
{
    SetupXmlDocument doc;
    doc.bHasVersion = true;
    doc.strVersion = "2.6\t\"x\"\n";
    doc.items = {{"Language", " <a> & 'b'\r\nc "}, {"Item12", ""}};
    const QByteArray text = FormatSetupXml(doc);
    ASSERT_FALSE(text.isEmpty());
    SetupXmlDocument back;
    QString error;
    ASSERT_TRUE(ParseSetupXml(text.constData(), text.size(), back, error)) << error.toStdString();
    EXPECT_EQ(doc.strVersion, back.strVersion);
    EXPECT_EQ(doc.items, back.items);
    doc.items.push_back({"1bad", "x"});
    EXPECT_TRUE(FormatSetupXml(doc).isEmpty());
}

TEST(CustomConfigTest, NullAndFalseUnlessSet)
{
    CCustomConfigMgr custom;
    EXPECT_TRUE(custom.GetCustomValue(8).isNull());
    custom.SetCustomValue(8, 12);
    EXPECT_EQ(12, custom.GetCustomValue(8).toInt());
    custom.SetCustomValue(8, QVariant());
    EXPECT_TRUE(custom.GetCustomValue(8).isNull());
    EXPECT_FALSE(CDebuggingOptionMgrManager::IsEnableUpgradeServer());
    EXPECT_FALSE(CDebuggingOptionMgrManager::IsDisableSystemStatusMonitor());
}

TEST(InformationMgrTest, LowerRightNoticesAreRecordedShownAndKeptAsEvents)
{
    CallRecorder::Clear();
    CInformationMgr::ClearShownNotices();
    CInformationMgr::ShowInformationAtScreenRightBottom("Saving succeeded.", nullptr, false, false, false);
    CInformationMgr::ShowInfoAtRightBottomANDAddEvent("Database reset.", nullptr);
    EXPECT_EQ(CallRecorder::Texts("ViewBroker"),
              (std::vector<std::string>{
                  "ViewBroker CInformationMgr::ShowInformationAtScreenRightBottom(\"Saving succeeded.\", false, false, false)",
                  "ViewBroker CInformationMgr::ShowInfoAtRightBottomANDAddEvent(\"Database reset.\")"}));
    EXPECT_EQ(CInformationMgr::GetEvents(), std::vector<QString>{"Database reset."});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    int shown = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *label = qobject_cast<QLabel *>(w);
        if (!label || !label->isVisible() || label->objectName() != "ViewBrokerNotice")
            continue;
        ++shown;
        EXPECT_EQ(area.right(), label->geometry().right()) << label->text().toStdString();
        EXPECT_EQ(area.bottom(), label->geometry().bottom()) << label->text().toStdString();
        label->close();
    }
    EXPECT_EQ(2, shown);
}

TEST(PublicClientControllerLifeTest, ManagersAreForgottenAtUnitManagerAndParentDeletionForgetsTheInstance)
{
    CallRecorder::Clear();
    auto *parent = new QObject;
    CPublicClientController *controller = CPublicClientController::CreateInstance(parent);
    ASSERT_EQ(parent, controller->parent());
    auto *dm = reinterpret_cast<talvix::IAbstractDeviceManager *>(0x10);
    auto *gm = reinterpret_cast<talvix::IGroupManager *>(0x20);
    auto *sm = reinterpret_cast<talvix::ISystemManager *>(0x30);
    controller->InitController(sm, nullptr);
    EXPECT_EQ(nullptr, controller->GetZoduDeviceManager());
    controller->InitManager(dm, nullptr, gm);
    EXPECT_EQ(dm, controller->GetZoduDeviceManager());
    controller->UnitManager();
    EXPECT_EQ(nullptr, controller->GetZoduDeviceManager());
    EXPECT_EQ(nullptr, controller->GetGroupManagerForTest());
    EXPECT_EQ(sm, controller->GetSystemManagerForTest());
    controller->UninitController();
    EXPECT_EQ(nullptr, controller->GetSystemManagerForTest());
    EXPECT_EQ(CallRecorder::Texts("ViewBroker"),
              (std::vector<std::string>{"ViewBroker CPublicClientController::InitController(set, null)",
                                        "ViewBroker CPublicClientController::InitManager(set, null, set)",
                                        "ViewBroker CPublicClientController::UnitManager()",
                                        "ViewBroker CPublicClientController::UninitController()"}));
    EXPECT_FALSE(controller->GetErrorInfoByCode(1, 7).isEmpty());

    CSystemStatusMonitor::CreateInstance(parent);
    EXPECT_EQ(CSystemStatusMonitor::Instance(), CSystemStatusMonitor::CreateInstance());
    delete parent;
    EXPECT_EQ(nullptr, CPublicClientController::Instance());
    EXPECT_EQ(nullptr, CSystemStatusMonitor::Instance());
}
