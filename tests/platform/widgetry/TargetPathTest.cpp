#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>
#include <QTextCodec>

#include "widgetry/ObjectSingleton.h"
#include "widgetry/TargetPath.h"

TEST(TargetPathTest, IsTheProgramFolderWithATrailingSlash)
{
    const QString path = Widgetry::GetTargetPath();
    ASSERT_TRUE(path.endsWith('/'));
    // This test program lies in it.
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("widgetry_target_path_tests")).isFile()) << path.toStdString();
    EXPECT_EQ(Widgetry::GetTargetPathFile(QStringLiteral("Plugin.xml")), path + QStringLiteral("Plugin.xml"));

    Widgetry::SetTargetPathForTest(QStringLiteral("/opt/talvix"));
    EXPECT_EQ(Widgetry::GetTargetPath(), QStringLiteral("/opt/talvix/"));
    EXPECT_EQ(Widgetry::GetTargetPathFile(QStringLiteral("log/devlinksdk/")),
              QStringLiteral("/opt/talvix/log/devlinksdk/"));
    Widgetry::SetTargetPathForTest(QString());
    EXPECT_EQ(Widgetry::GetTargetPath(), path);
}

// A path whose bytes the program's text cannot hold is told with the
// encoding that reads it otherwise; the letters of any language in UTF-8
// are whole. Under a locale that is not UTF-8 a path beyond ASCII reads as
// other letters.
TEST(TargetPathTest, APathTheTextCannotHoldIsToldWithTheEncoding)
{
    QTextCodec *const locale = QTextCodec::codecForLocale();
    const struct
    {
        const char *codec; // of the locale
        const char *path;
        const char *encoding;
    } cases[] = {
        {"UTF-8", "/opt/talvix/", ""},
        {"UTF-8", "/home/j\xC3\xBCrgen/\xE7\x9B\xA3\xE8\xA6\x96/bin/", ""},
        {"UTF-8", "/srv/Alt\xFCname/bin/", "UTF-8"},  // Latin-1
        {"UTF-8", "/srv/\xC0\xAF/bin/", "UTF-8"},     // overlong
        {"UTF-8", "/srv/\xED\xA0\x80/bin/", "UTF-8"}, // a surrogate
        {"UTF-8", "/srv/\xE7\x9B/", "UTF-8"},         // cut short
        {"ISO-8859-1", "/opt/talvix/", ""},
        {"ISO-8859-1", "/home/j\xC3\xBCrgen/bin/", "ISO-8859-1"},
        {"ISO-8859-1", "/srv/Alt\xFCname/bin/", "UTF-8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.path);
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(c.codec));
        EXPECT_EQ(QString(c.encoding), Widgetry::EncodingThatCannotRead(c.path));
    }
    QTextCodec::setCodecForLocale(locale);
}

namespace {
struct Counted : Widgetry::CObjectSingleton<Counted>
{
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() override { --alive; }
    int value;
    static int alive;
};
int Counted::alive = 0;
} // namespace

TEST(ObjectSingletonTest, NullUntilCreatedAndAfterDeleted)
{
    EXPECT_EQ(Counted::Instance(), nullptr);
    Counted *made = Counted::CreateInstance(7);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Counted::Instance(), made);
    // A second creation answers the same object.
    EXPECT_EQ(Counted::CreateInstance(8), made);
    EXPECT_EQ(made->value, 7);
    EXPECT_EQ(Counted::alive, 1);
    Counted::DeleteInstance();
    EXPECT_EQ(Counted::Instance(), nullptr);
    EXPECT_EQ(Counted::alive, 0);
    Counted::DeleteInstance(); // nothing to delete
    EXPECT_EQ(Counted::alive, 0);
}
