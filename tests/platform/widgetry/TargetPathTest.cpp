#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>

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
