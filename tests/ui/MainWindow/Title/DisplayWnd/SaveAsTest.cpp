// Save as from a local file pane over temporary folders: the targets
// chosen (dialogs answered by hooks), the free-space and overwrite checks,
// and the copy with its failures, self targets and cancelling.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "CopyFileThread.h"
#include "SnapShotDisplayPicture.h"
#include "VedioDisplay.h"
#include "WithoutFileRights.h"
#include "viewbroker/InformationMgr.h"
#include "widgetry/ChaseDialog.h"
#include "widgetry/PushButton.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/DiskDriveUtil.h"
#include "zezoz/LogCapture.h"

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so
// comparing the result with non-empty text also proves that the file exists.
std::string Read(const QString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the parent folders first, because an output stream creates a file but no folder. The
// stream is a temporary that closes at the end of its statement, so the text is on disk before the
// caller's next line.
void Write(const QString &path, const std::string &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// Runs real copies in a temporary folder, with both dialogs replaced by hooks. The hooks read
// m_answer and m_overwrite when they are called, so a test may set these at any point before its
// save and change them between saves.
class SaveAsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test writes to paths
        // built from an invalid folder.
        ASSERT_TRUE(m_dir.isValid());
        m_form.setupUi(&m_host);
        m_pane = new CSnapShotDisplayPicture(m_form, &m_host);
        m_clipPane = new CVedioDisplay(m_form, &m_host);
        // The notices are kept outside the fixture, so those of an earlier test would otherwise
        // show up in the counts and in the exact lists checked here.
        ViewBroker::CInformationMgr::ClearShownNotices();
        // Notes whether a folder or a file was asked for and answers with m_answer. An empty
        // m_answer stands for a dialog that was cancelled.
        CBaseDisplayCtrl::SetFileDialogHookForTest([this](bool bFolder, const QString &, const QString &) {
            m_folderAsked = bFolder;
            return m_answer;
        });
        // Records the text of each question and gives the prepared reply: 1, the default, lets the
        // overwrite go on and 0 declines it.
        Widgetry::CWarningDlg::SetAnswerHookForTest([this](const Widgetry::CWarningDlg::Message &message) {
            m_questions.append(message.strText);
            return m_overwrite;
        });
    }
    void TearDown() override
    {
        // The hooks are static and hold this fixture or a test's local variables by reference.
        // They must be gone before those objects are, and before the next test sets its own.
        CBaseDisplayCtrl::SetFileDialogHookForTest(nullptr);
        Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
        Zezoz::DiskDriveUtil::SetLocalDriveSpaceHookForTest(nullptr);
        CCopyFileThread::SetBeforeFileHookForTest(nullptr);
    }

    // An empty name gives the temporary folder with a final slash, which the path length test
    // builds on.
    QString Path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    // The notices at the lower right, in order.
    static QStringList Notices()
    {
        QStringList texts;
        for (const auto &record : ViewBroker::CInformationMgr::GetRecords())
            texts.append(record.strText);
        return texts;
    }

    // Declared first and therefore destroyed last: the folder is removed after the widgets that
    // worked on it.
    QTemporaryDir m_dir;
    QWidget m_host;
    Ui::CExplorer m_form;
    CSnapShotDisplayPicture *m_pane = nullptr;
    CVedioDisplay *m_clipPane = nullptr;
    QString m_answer;
    bool m_folderAsked = false;
    int m_overwrite = 1;
    QStringList m_questions;
};

TEST_F(SaveAsTest, SuffixIsAddedOnlyWhenTheFileNameHasNone)
{
    Write(Path("src/a.jpg"), "picture");
    Write(Path("src/c.mp4"), "clip");
    // The suffix is looked for in the last path part alone. In "a.b/copy" and "a.mp4/clip" the dot
    // belongs to the folder, so the source's suffix is still added, while "copy.png" keeps its own
    // suffix even though the source is a .jpg file.
    const struct
    {
        const char *answer;
        bool picture;
        const char *written;
    } cases[] = {
        {"out/copy", true, "out/copy.jpg"},
        {"a.b/copy", true, "a.b/copy.jpg"},
        {"out/copy.png", true, "out/copy.png"},
        {"out/clip", false, "out/clip.mp4"},
        {"a.mp4/clip", false, "a.mp4/clip.mp4"},
    };
    for (const auto &c : cases) {
        QDir().mkpath(QFileInfo(Path(c.answer)).absolutePath());
        m_answer = Path(c.answer);
        // The cast gives both branches of the conditional a common pointer type; the two pane
        // classes do not convert to each other.
        CBaseDisplayCtrl *pane = c.picture ? static_cast<CBaseDisplayCtrl *>(m_pane) : m_clipPane;
        const QString source = Path(c.picture ? "src/a.jpg" : "src/c.mp4");
        EXPECT_TRUE(pane->SaveAsFiles({source}, c.picture, true)) << c.answer;
        EXPECT_FALSE(m_folderAsked);
        EXPECT_EQ(Read(Path(c.written)), Read(source)) << c.answer;
    }
    // The notices are not cleared between the rounds, so each of the five cases must have added
    // exactly one.
    EXPECT_EQ(Notices().count("Save as successed."), 5);
}

TEST_F(SaveAsTest, SeveralFilesGoIntoTheFolderUnderTheirNames)
{
    // The sources lie in different folders but have different file names, so both fit into one
    // target folder without a clash.
    Write(Path("one/a.jpg"), "A");
    Write(Path("two/b.jpg"), "B");
    QDir().mkpath(Path("dest"));
    m_answer = Path("dest"); // without a final "/"
    EXPECT_TRUE(m_pane->SaveAsFiles({Path("one/a.jpg"), Path("two/b.jpg")}, true, true));
    EXPECT_TRUE(m_folderAsked);
    EXPECT_EQ(Read(Path("dest/a.jpg")), "A");
    EXPECT_EQ(Read(Path("dest/b.jpg")), "B");
}

// Names the source itself as the target in three ways: directly, through "..", and through a
// symbolic link. Comparing path texts would catch just the first, and a copy that emptied its
// target before reading would destroy the source.
TEST_F(SaveAsTest, SourceAsTargetUnderAnySpellingStaysWhole)
{
    Write(Path("src/a.jpg"), "original");
    QDir().mkpath(Path("other"));
    ASSERT_EQ(symlink(Path("src/a.jpg").toLocal8Bit().constData(), Path("other/link.jpg").toLocal8Bit().constData()),
              0);
    for (const QString &answer : {Path("src/a.jpg"), Path("other/../src/a.jpg"), Path("other/link.jpg")}) {
        m_answer = answer;
        EXPECT_TRUE(m_pane->SaveAsFiles({Path("src/a.jpg")}, true, true)) << answer.toStdString();
        EXPECT_EQ(Read(Path("src/a.jpg")), "original") << answer.toStdString();
    }
    EXPECT_TRUE(QFileInfo(Path("other/link.jpg")).isSymLink()) << "the link was not replaced by the file";
    // Saving a file onto itself counts as a success, once for each of the three spellings.
    EXPECT_EQ(Notices().count("Save as successed."), 3);
}

TEST_F(SaveAsTest, FailedOverwriteKeepsTheOldTarget)
{
    // A folder named like a picture exists but cannot be copied.
    QDir().mkpath(Path("src/broken.jpg"));
    Write(Path("dest/broken.jpg"), "old target");
    m_answer = Path("dest/broken.jpg");
    // The result is true although the copy fails. It does not stand for success: a failure during
    // copying is told in the notice, while false is what these tests expect when the save ends
    // before copying, at the dialog, the space check or the question.
    EXPECT_TRUE(m_pane->SaveAsFiles({Path("src/broken.jpg")}, true, true));
    EXPECT_EQ(m_questions.size(), 1);
    EXPECT_EQ(Read(Path("dest/broken.jpg")), "old target");
    // Hidden files are listed too, so a leftover temporary file whose name begins with a dot would
    // also raise the count above the one old target.
    EXPECT_EQ(QDir(Path("dest")).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
    EXPECT_EQ(Notices().last(), "Files:\nbroken.jpg: it could not be copied to " +
                                    Path("dest/broken.jpg") +
                                    ": Is a directory (errno 21)\nSave as failed!");
}

// A folder this user may not write to: the file is told with the target
// it was to go to and the system's error, on the screen and in a Warn line
// with its whole source path; a new target and one to replace alike.
TEST_F(SaveAsTest, AFolderThatRefusesIsToldWithTheTargetAndWhy)
{
    Write(Path("src/a.jpg"), "picture");
    Write(Path("dest/a.jpg"), "old target");
    const QByteArray dest = QFile::encodeName(Path("dest"));
    // Mode 0555 leaves the folder readable and searchable but takes away writing, so no entry can
    // be created, renamed or removed in it.
    ASSERT_EQ(chmod(dest.constData(), 0555), 0);
    {
        const talvix::test::WithoutFileRights rights;
        // The permission bits alone do not stop a privileged user, so the test goes on only when
        // the object confirms that the rights are really gone.
        ASSERT_TRUE(rights.Holds());
        // "b.jpg" is a new target and "a.jpg" an existing one. Both must end in the same error
        // text, which differs just in the target path.
        for (const char *name : {"b.jpg", "a.jpg"}) {
            SCOPED_TRACE(name);
            m_answer = Path(QStringLiteral("dest/") + name);
            ViewBroker::CInformationMgr::ClearShownNotices();
            // Attached anew in each round and detached before the events are read, so each list
            // holds the log lines of one save.
            auto capture = Zezoz::CCaptureAppender::Attach();
            EXPECT_TRUE(m_pane->SaveAsFiles({Path("src/a.jpg")}, true, true));
            capture->Detach();
            const QString why =
                "it could not be copied to " + m_answer + ": Permission denied (errno 13)";
            EXPECT_EQ(Notices(), QStringList{"Files:\na.jpg: " + why + "\nSave as failed!"});
            std::vector<std::string> warned;
            // Searching backwards from position 0 can match at the start alone, which makes this a
            // test for the prefix. Other warnings are left out, and the exact comparison below
            // then demands a single line for the failed file.
            for (const Zezoz::CCapturedLogEvent &event : capture->Events())
                if (event.level == "WARN" && event.message.rfind("Save as failed!", 0) == 0)
                    warned.push_back(event.message);
            EXPECT_EQ(warned, std::vector<std::string>{
                                  "Save as failed! The file [" + Path("src/a.jpg").toStdString() +
                                  "] was not saved: " + why.toStdString() + "."});
        }
    }
    // Writing is allowed again so that the temporary folder can be emptied when the fixture goes.
    ASSERT_EQ(chmod(dest.constData(), 0755), 0);
    EXPECT_EQ(Read(Path("dest/a.jpg")), "old target");
    EXPECT_FALSE(QFileInfo::exists(Path("dest/b.jpg")));
}

// Both sources map to dest/a.jpg. The first one is written and the second is refused instead of
// replacing it, so one save cannot silently lose one of its own files. The answer ends in a slash
// here, unlike in the other folder tests.
TEST_F(SaveAsTest, OneFileNameFromTwoFoldersIsCopiedOnce)
{
    Write(Path("one/a.jpg"), "first");
    Write(Path("two/a.jpg"), "second");
    QDir().mkpath(Path("dest"));
    m_answer = Path("dest/");
    EXPECT_TRUE(m_pane->SaveAsFiles({Path("one/a.jpg"), Path("two/a.jpg")}, true, true));
    EXPECT_EQ(Read(Path("dest/a.jpg")), "first");
    EXPECT_EQ(Notices().last(), "Files:\na.jpg: " + Path("dest/a.jpg") +
                                    " was written by another file of this save\nSave as failed!");
}

TEST_F(SaveAsTest, PathsOfMoreThan259BytesFailWhole)
{
    Write(Path("src/a.jpg"), "picture");
    // Tries both sides of the limit: 259 bytes is the longest path that is accepted and 260 the
    // shortest that is refused.
    for (int length : {259, 260}) {
        // Folders that make the target exactly that long.
        QString target = Path("");
        // The rest is shared by two folder names and the slash between them. With a base of 20
        // characters and a length of 259 it is 233: 116 + 1 + 116, and 20 + 233 + 6 gives 259
        // again. Two names also keep each one well below the usual limit of 255 bytes for a single
        // name.
        const int rest = length - target.size() - 6; // "/x.jpg"
        ASSERT_GT(rest, 10);
        target += QString(rest / 2, QLatin1Char('d')) + QLatin1Char('/') +
                  QString(rest - rest / 2 - 1, QLatin1Char('e')) + QStringLiteral("/x.jpg");
        // The sum above counts characters but the limit counts bytes, so the built path is
        // measured again in UTF-8.
        ASSERT_EQ(target.toUtf8().size(), length);
        QDir().mkpath(QFileInfo(target).absolutePath());
        m_answer = target;
        ViewBroker::CInformationMgr::ClearShownNotices();
        EXPECT_TRUE(m_pane->SaveAsFiles({Path("src/a.jpg")}, true, true));
        EXPECT_EQ(QFileInfo::exists(target), length == 259) << length;
        EXPECT_EQ(Notices().last(),
                  length == 259
                      ? QString("Save as successed.")
                      : "Files:\na.jpg: " + target + " is longer than 259 bytes\nSave as failed!");
        // Empties the temporary folder with its long folder names, then makes the folder and the
        // source again for the next length.
        QDir(Path("")).removeRecursively();
        QDir().mkpath(Path(""));
        Write(Path("src/a.jpg"), "picture");
    }
}

TEST_F(SaveAsTest, FreeSpaceEqualToTheSizeIsEnough)
{
    Write(Path("src/a.jpg"), "12345");
    Write(Path("src/b.jpg"), "678");
    QDir().mkpath(Path("dest"));
    m_answer = Path("dest");
    // The sources take 5 + 3 = 8 bytes together. Eight free bytes are enough and seven are not,
    // which also shows that the sizes are added up and not checked file by file.
    for (uint64_t free : {uint64_t(8), uint64_t(7)}) {
        std::string asked;
        Zezoz::DiskDriveUtil::SetLocalDriveSpaceHookForTest(
            [&](const std::string &path, uint64_t &total, uint64_t &freeBytes) {
                asked = path;
                total = 100;
                freeBytes = free;
                return 0;
            });
        // Removes what the round before copied. Otherwise the overwrite question would come in,
        // and the check for a.jpg below could find an old file.
        QFile::remove(Path("dest/a.jpg"));
        QFile::remove(Path("dest/b.jpg"));
        ViewBroker::CInformationMgr::ClearShownNotices();
        EXPECT_EQ(m_pane->SaveAsFiles({Path("src/a.jpg"), Path("src/b.jpg")}, true, true), free == 8);
        EXPECT_EQ(asked, Path("dest").toStdString()) << "the target folder's file system is asked";
        EXPECT_EQ(QFileInfo::exists(Path("dest/a.jpg")), free == 8);
        if (free == 7) {
            EXPECT_EQ(Notices(), QStringList{"Hard disk space is not enough."});
        }
    }
}

TEST_F(SaveAsTest, DecliningTheQuestionCopiesNothing)
{
    Write(Path("src/a.jpg"), "new a");
    Write(Path("src/b.jpg"), "new b");
    Write(Path("dest/b.jpg"), "old b");
    m_answer = Path("dest");
    m_overwrite = 0;
    // Of the two targets just b.jpg exists, yet declining stops the whole save: a.jpg is not
    // copied either, although nothing stood in its way.
    EXPECT_FALSE(m_pane->SaveAsFiles({Path("src/a.jpg"), Path("src/b.jpg")}, true, true));
    EXPECT_EQ(m_questions, QStringList{"Some files are already exist, do you want overwrite them?"});
    EXPECT_FALSE(QFileInfo::exists(Path("dest/a.jpg")));
    EXPECT_EQ(Read(Path("dest/b.jpg")), "old b");
    EXPECT_TRUE(Notices().isEmpty());
}

TEST_F(SaveAsTest, CancellingBetweenFilesListsTheRest)
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        Write(Path(QStringLiteral("src/") + name), name);
    QDir().mkpath(Path("dest"));
    m_answer = Path("dest");
    bool cancellable = false;
    // The index counts from 0, so the hook acts before b.jpg, when a.jpg is already written. It is
    // called outside the GUI thread: the blocking call waits until the click has been handled, so
    // the copying cannot run on to b.jpg first, and on the GUI thread itself it would deadlock.
    CCopyFileThread::SetBeforeFileHookForTest([&](int index) {
        if (index != 1)
            return;
        // The user presses Cancel while the first file is done.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                // The dialog belongs to the running save and is not handed to the test, so it is
                // looked up among the application's top-level windows.
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *chase = qobject_cast<Widgetry::CChaseDialog *>(w)) {
                        // Read before the click and kept in a local variable, because the dialog
                        // may be gone by the time the save returns.
                        cancellable = chase->IsCancellable();
                        chase->findChild<Widgetry::CPushButton *>("ChaseDialogCancelBtn")->click();
                    }
            },
            Qt::BlockingQueuedConnection);
    });
    EXPECT_TRUE(m_pane->SaveAsFiles({Path("src/a.jpg"), Path("src/b.jpg"), Path("src/c.jpg")}, true, true));
    EXPECT_TRUE(cancellable);
    EXPECT_TRUE(QFileInfo::exists(Path("dest/a.jpg")));
    EXPECT_FALSE(QFileInfo::exists(Path("dest/b.jpg")));
    // Files not reached are listed one by one with their targets, and the finished a.jpg is left
    // out of the list.
    EXPECT_EQ(Notices().last(), "Files:\nb.jpg: the save was cancelled before " +
                                    Path("dest/b.jpg") +
                                    " was written\nc.jpg: the save was cancelled before " +
                                    Path("dest/c.jpg") + " was written\nSave as failed!");
}

TEST_F(SaveAsTest, CancelledDialogEndsWithoutNotice)
{
    Write(Path("src/a.jpg"), "A");
    // The empty answer plays the cancelled dialog. The save ends with false and stays silent,
    // since the user has chosen this and needs no message.
    m_answer.clear();
    EXPECT_FALSE(m_pane->SaveAsFiles({Path("src/a.jpg")}, true, true));
    EXPECT_TRUE(Notices().isEmpty());
}

} // namespace
