// The single-instance application: one lock per id in the runtime folder,
// held by a live process however old, taken over from a dead one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include "qtsingleapplication/QtSingleApplication.h"

using SharedTools::QtSingleApplication;

namespace {

// The space is deliberate input: the lock file's name has an underscore in its place.
const char kId[] = "TalvixRuda Application";

class SingleApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        // Set before any application is built, so the lock goes to the test's own folder and a
        // real instance on the machine cannot interfere.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt expects a runtime folder that only its owner can access.
        chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
    }
    void TearDown() override
    {
        // The check matters because kill with -1 would signal every process the user may signal.
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
    }

    // The application ends with this call, so a lock it took is released before the caller looks.
    bool StartAndAskIsRunning()
    {
        int argc = 1;
        char name[] = "qtsingleapplication_tests";
        char *argv[] = {name, nullptr};
        QtSingleApplication app(kId, argc, argv);
        return app.isRunning();
    }

    // A lock file as a holder with that process id would leave it.
    void WriteLock(pid_t pid, const QDateTime &modified)
    {
        QFile file(QtSingleApplication::LockFilePath(kId));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(pid) + "\nqtsingleapplication_tests\n" +
                   QHostInfo::localHostName().toUtf8() + "\n");
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    }

    QTemporaryDir m_runtime;
    pid_t m_child = -1;
};

} // namespace

TEST_F(SingleApplicationTest, LockIsNamedAfterTheIdInTheRuntimeFolder)
{
    EXPECT_EQ(m_runtime.path() + "/TalvixRuda_Application.lock", QtSingleApplication::LockFilePath(kId));
    EXPECT_FALSE(StartAndAskIsRunning());
    // Released when the first application ended.
    EXPECT_FALSE(QFileInfo::exists(QtSingleApplication::LockFilePath(kId)));
}

TEST_F(SingleApplicationTest, ALiveHolderCountsHoweverOldItsLockIs)
{
    m_child = fork();
    ASSERT_GE(m_child, 0);
    // The child only has to exist. It leaves by _exit so that it never runs the rest of the tests
    // or their cleanup.
    if (m_child == 0) {
        pause();
        _exit(0);
    }
    WriteLock(m_child, QDateTime::currentDateTime().addDays(-30));
    EXPECT_TRUE(StartAndAskIsRunning());
    EXPECT_TRUE(QFileInfo::exists(QtSingleApplication::LockFilePath(kId))) << "a refused start leaves the lock";
}

TEST_F(SingleApplicationTest, ADeadHoldersLockIsTakenOver)
{
    // Kept out of m_child, as TearDown must not signal a process id that is already free for
    // reuse.
    const pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        _exit(0);
    // Until it is reaped, an ended child still holds its process id and would look alive.
    waitpid(dead, nullptr, 0);
    // The lock is brand new, so only the dead holder can explain the takeover.
    WriteLock(dead, QDateTime::currentDateTime());
    EXPECT_FALSE(StartAndAskIsRunning());
}

TEST_F(SingleApplicationTest, AHolderInThisProcessCounts)
{
    // Here the lock names the test's own process id, which must not be mistaken for a leftover.
    QLockFile held(QtSingleApplication::LockFilePath(kId));
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_TRUE(StartAndAskIsRunning());
}
