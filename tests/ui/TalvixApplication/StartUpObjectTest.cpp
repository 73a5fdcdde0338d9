// The port-in-use check with scripts of the test's own and the shipped one,
// the busy indicator and the guide-tip flag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>

#include "StartUpObject.h"
#include "widgetry/TargetPath.h"

namespace {

// Runs the port check against real loopback listeners while the target path points at a temporary
// folder, so a test decides which checkport.sh, if any, is found there. A script made by
// WriteScript leaves a marker file, and Ran turns that into text that shows whether it ran and
// with what arguments. The target path and the cursor stack are shared by the whole process, so
// the tests put them back before they end.
class StartUpObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Widgetry::SetTargetPathForTest(m_dir.path());
    }
    void TearDown() override { Widgetry::SetTargetPathForTest(QString()); }

    // checkport.sh of the folder: records its arguments, then runs body.
    void WriteScript(const QString &body)
    {
        // The marker gets the argument count and the first argument, so a run with port 40123
        // alone leaves "1:40123". The file is closed before anything runs it, which flushes the
        // text; Linux also refuses to execute a file still open for writing.
        QFile file(m_dir.filePath("checkport.sh"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\necho \"$#:$1\" > '" + Marker() + "'\n" + body + "\n").toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Marker() const { return m_dir.filePath("ran"); }
    QString Ran() const
    {
        QFile file(Marker());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString("not run");
    }

    QTemporaryDir m_dir;
};

quint16 FreePort()
{
    // Port 0 lets the system pick an unused port. The listener closes on return, so the number
    // comes back with nobody listening on it. EXPECT is used because ASSERT needs a function that
    // returns void.
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    return server.serverPort();
}

} // namespace

TEST_F(StartUpObjectTest, AFreePortAnswersFalseWithoutRunningTheScript)
{
    // This script would name a holder if it ran, so the untouched string and the missing marker
    // show that a free port is settled without it.
    WriteScript("echo '\"holder.exe\"'");
    QString holder = "untouched";
    EXPECT_FALSE(CStartUpObject::IsPortOccupied(FreePort(), holder));
    EXPECT_EQ(QString("untouched"), holder);
    EXPECT_EQ(QString("not run"), Ran());
}

TEST_F(StartUpObjectTest, AHeldPortIsNamedByTheScriptWithoutQuotes)
{
    QTcpServer held;
    ASSERT_TRUE(held.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(held.serverPort());
    // Every quote goes, inner ones too, and so does the white space around the name: `"my
    // "prog".exe"` gives `my prog.exe`. With blank output or no script the answer is false,
    // although the port is held in all five cases.
    const struct {
        const char *body; // nullptr: no script at all
        bool occupied;
        const char *holder;
    } cases[] = {
        {"printf '\"holder.exe\"\\r\\n'", true, "holder.exe"},
        {"printf '  \"my \"prog\".exe\"\\n\\n'", true, "my prog.exe"},
        {"exit 0", false, ""},
        {"printf ' \\n\\t'", false, ""},
        {nullptr, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body ? c.body : "no script");
        // Both files go first: a script left from the previous case would serve the nullptr case,
        // and an old marker would pass for a new run.
        QFile::remove(m_dir.filePath("checkport.sh"));
        QFile::remove(Marker());
        if (c.body)
            WriteScript(c.body);
        QString holder;
        EXPECT_EQ(c.occupied, CStartUpObject::IsPortOccupied(held.serverPort(), holder));
        EXPECT_EQ(QString(c.holder), holder);
        EXPECT_EQ(c.body ? "1:" + port : QString("not run"), Ran()) << "the port is the one argument";
    }
}

TEST_F(StartUpObjectTest, TheShippedScriptNamesTheListener)
{
    ASSERT_TRUE(QFile::copy(TALVIX_CHECKPORT_SCRIPT, m_dir.filePath("checkport.sh")));
    QTcpServer held;
    ASSERT_TRUE(held.listen(QHostAddress::LocalHost, 0));
    // The listener belongs to this very process, so the expected holder is the kernel's own short
    // name for it, trimmed of its newline.
    QFile comm("/proc/self/comm");
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString self = QString::fromLocal8Bit(comm.readAll()).trimmed();
    QString holder;
    EXPECT_TRUE(CStartUpObject::IsPortOccupied(held.serverPort(), holder));
    EXPECT_EQ(self, holder);

    held.close();
    holder.clear();
    EXPECT_FALSE(CStartUpObject::IsPortOccupied(held.serverPort(), holder));
    EXPECT_TRUE(holder.isEmpty());
}

TEST(WaitIndicatorTest, ShowsItsWidgetWithTheWaitCursorAndDoesNothingWithoutOne)
{
    ASSERT_EQ(nullptr, QGuiApplication::overrideCursor());
    CWaitIndicator indicator;
    indicator.Show();
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
    indicator.Hide();

    // A cursor pushed beforehand makes the pops countable: after Hide the cross must be on top
    // again, while no pop would leave the wait cursor and two would leave none.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    QWidget widget;
    indicator.SetWidget(&widget);
    indicator.Show();
    EXPECT_TRUE(widget.isVisible());
    ASSERT_NE(nullptr, QGuiApplication::overrideCursor());
    EXPECT_EQ(Qt::WaitCursor, QGuiApplication::overrideCursor()->shape());
    indicator.Hide();
    EXPECT_FALSE(widget.isVisible());
    ASSERT_NE(nullptr, QGuiApplication::overrideCursor());
    EXPECT_EQ(Qt::CrossCursor, QGuiApplication::overrideCursor()->shape()) << "one cursor popped";
    // Takes off the test's own cross cursor, leaving the stack empty as the first assertion
    // requires.
    QGuiApplication::restoreOverrideCursor();
}

TEST(StartUpObjectFlagTest, TheGuideTipIsNeverEnabled)
{
    EXPECT_FALSE(CStartUpObject::IsGuideTipEnabled());
}
