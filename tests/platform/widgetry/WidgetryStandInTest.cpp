// The toolkit stand-ins the start-up uses: message box, splash screen, wait,
// file reading and the generic XML store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>

#include "callrecorder/CallRecorder.h"
#include "widgetry/File.h"
#include "widgetry/GenericDS.h"
#include "widgetry/GuiInit.h"
#include "widgetry/TextConvert.h"
#include "widgetry/SplashScreen.h"
#include "widgetry/Wait.h"
#include "widgetry/WarningDlg.h"

using namespace Widgetry;

namespace {

void WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

class WidgetryTest : public ::testing::Test
{
protected:
    void SetUp() override { CallRecorder::Clear(); }
    void TearDown() override
    {
        CWarningDlg::SetAnswerHookForTest(nullptr);
        qunsetenv(CWarningDlg::kAnswerVariable);
        SetShortWaitsForTest(false);
        CallRecorder::Clear();
    }
};

} // namespace

TEST_F(WidgetryTest, MessagesAreRecordedAndAnsweredByTheHookWithoutAWindow)
{
    std::vector<CWarningDlg::Message> seen;
    CWarningDlg::SetAnswerHookForTest([&](const CWarningDlg::Message &m) {
        seen.push_back(m);
        return m.bQuestion ? 0 : 1;
    });
    EXPECT_EQ(0, CWarningDlg::CheckMessageInfo("Product", "Sure?"));
    EXPECT_EQ(1, CWarningDlg::ShowMessageInfo("Product", "Note"));
    ASSERT_EQ(2u, seen.size());
    EXPECT_TRUE(seen[0].bQuestion);
    EXPECT_EQ(QString("Sure?"), seen[0].strText);
    EXPECT_FALSE(seen[1].bQuestion);
    EXPECT_EQ(CallRecorder::Texts("Widgetry"),
              (std::vector<std::string>{
                  "Widgetry CWarningDlg::CheckMessageInfo(\"Product\", \"Sure?\")",
                  "Widgetry CWarningDlg::ShowMessageInfo(\"Product\", \"Note\")"}));
}

TEST_F(WidgetryTest, TheEnvironmentsAnswerClosesTheRealModalBox)
{
    // Sees the box being shown.
    struct ShowSpy : QObject
    {
        int shown = 0;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            auto *w = qobject_cast<QWidget *>(o);
            if (e->type() == QEvent::Show && w && w->isWindow() && w->windowTitle() == "Product")
                ++shown;
            return false;
        }
    } spy;
    qApp->installEventFilter(&spy);
    for (const char *answer : {"0", "1"}) {
        qputenv(CWarningDlg::kAnswerVariable, answer);
        EXPECT_EQ(answer[0] - '0', CWarningDlg::CheckMessageInfo("Product", "Sure?"));
    }
    qApp->removeEventFilter(&spy);
    EXPECT_EQ(2, spy.shown);
}

TEST_F(WidgetryTest, SplashMessagesAndWaitsGoToTheRecorderInOrder)
{
    SetShortWaitsForTest(true);
    QPixmap picture(40, 20);
    picture.fill(Qt::white);
    CSplashScreen splash(picture);
    splash.SetMessageInfo("Loading (3%)");
    qWait(300);
    splash.SetMessageInfo("Loading (100%)");
    EXPECT_EQ(QString("Loading (100%)"), splash.GetMessageInfo());
    EXPECT_EQ(CallRecorder::Texts("Widgetry"),
              (std::vector<std::string>{"Widgetry CSplashScreen::SetMessageInfo(\"Loading (3%)\")",
                                        "Widgetry qWait(300)",
                                        "Widgetry CSplashScreen::SetMessageInfo(\"Loading (100%)\")"}));
}

TEST_F(WidgetryTest, WaitKeepsTheEventLoopRunning)
{
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    qWait(50);
    EXPECT_TRUE(fired);
}

TEST_F(WidgetryTest, ReadAllJoinsTheFilesThatCanBeRead)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.qss"), "A{}");
    WriteFile(dir.filePath("b.qss"), "B{}");
    EXPECT_EQ(QString("A{}B{}"), CFile::ReadAll({"a.qss", "missing.qss", "b.qss"}, dir.path() + "/"));
}

TEST(GenericDSTest, ReadsTheTreeAndRefusesWhatIsOutOfBounds)
{
    CGenericDS ds;
    const QByteArray good = "<?xml version=\"1.0\"?>\n<Config A=\"1\">\n  <Item><Value> x &amp; y </Value></Item>"
                            "<!-- note --><Empty/></Config>";
    ASSERT_TRUE(ds.LoadXMLFromMemory(good.constData(), good.size()));
    const CGenericNode *root = ds.GetRoot();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(QString("Config"), root->strName);
    QString a;
    EXPECT_TRUE(root->GetAttribute("A", a));
    EXPECT_EQ(QString("1"), a);
    ASSERT_EQ(2u, root->children.size());
    EXPECT_EQ(QString(" x & y "), root->GetChildByName("Item")->GetChildByName("Value")->strText);
    EXPECT_EQ(nullptr, root->GetChildByName("None"));

    QByteArray deep;
    for (int i = 0; i <= CGenericDS::kMaxDepth; ++i)
        deep += "<a>";
    for (int i = 0; i <= CGenericDS::kMaxDepth; ++i)
        deep += "</a>";
    QByteArray wide = "<a>";
    for (int i = 0; i < CGenericDS::kMaxElements; ++i)
        wide += "<b/>";
    wide += "</a>";
    const QByteArray bad[] = {
        "<Config><Unclosed></Config>",
        "<!DOCTYPE Config [<!ENTITY e \"x\">]><Config>&e;</Config>",
        "<!DOCTYPE Config SYSTEM \"http://127.0.0.1:1/x.dtd\"><Config/>",
        deep,
        wide,
        "",
    };
    for (const QByteArray &doc : bad) {
        EXPECT_FALSE(ds.LoadXMLFromMemory(doc.constData(), doc.size())) << doc.left(60).constData();
        EXPECT_EQ(nullptr, ds.GetRoot());
        EXPECT_FALSE(ds.GetErrorText().isEmpty());
    }
    const QByteArray large(static_cast<int>(CGenericDS::kMaxBytes) + 1, ' ');
    EXPECT_FALSE(ds.LoadXMLFromMemory(large.constData(), large.size()));
    QTemporaryDir dir;
    EXPECT_FALSE(ds.LoadXML(dir.filePath("missing.xml")));
    WriteFile(dir.filePath("big.xml"), "<a>" + large + "</a>");
    EXPECT_FALSE(ds.LoadXML(dir.filePath("big.xml")));
    WriteFile(dir.filePath("ok.xml"), "<Config/>");
    EXPECT_TRUE(ds.LoadXML(dir.filePath("ok.xml")));
}

TEST(GuiInitTest, TheLocaleCodecDoesNotChangeTheNarrowConversion)
{
    QTextCodec *latin1 = QTextCodec::codecForName("ISO-8859-1");
    ASSERT_NE(nullptr, latin1);
    InitGuiTextCodec(latin1);
    InitGuiLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(latin1, GetGuiTextCodec());
    EXPECT_EQ(QLocale::German, GetGuiLocale().language());
    // Digests of converted texts must not follow the locale: still UTF-8.
    EXPECT_EQ(std::string("\xc3\xa9"), ConvertFromUnicode(QString::fromUtf8("\xc3\xa9")));
}
