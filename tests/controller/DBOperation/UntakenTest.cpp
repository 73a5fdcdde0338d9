// The record of what a take-back could not remove from maintain/: a file at
// a recorded place is the set aside's only when it holds the entry's bytes,
// the removal takes out only the file judged, an entry goes once its place
// is empty, and a record damaged anywhere is not read, nor written anew.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "DBOperationFixture.h"
#include "viewbroker/FolderAt.h"
#include "viewbroker/takeover/Untaken.h"

using namespace talvix::test;
using ViewBroker::CProgramFolders;
using ViewBroker::FolderId;
namespace takeover = ViewBroker::takeover;

namespace {

std::string Sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

class UntakenTest : public DBOperationTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DBOperationTest::SetUp());
        ASSERT_TRUE(QDir().mkpath(Program("maintain/map")));
    }

    struct stat Seen(const QString &relative) const
    {
        struct stat st = {};
        EXPECT_EQ(::lstat(QFile::encodeName(Program(relative)).constData(), &st), 0)
            << relative.toStdString();
        return st;
    }

    // What the record makes of the file at maintain/<relative>.
    takeover::Untaken Look(const std::string &relative, QString &why)
    {
        CProgramFolders folders(m_program.toStdString());
        const std::string in = "maintain/" + relative.substr(0, relative.rfind('/') + 1);
        const int folder = folders.Open(in.substr(0, in.size() - 1));
        EXPECT_GE(folder, 0);
        const std::string name = relative.substr(relative.rfind('/') + 1);
        return takeover::LookUntaken(folders, folder, name, relative,
                                     Seen(QString::fromStdString("maintain/" + relative)), why);
    }

    void Record(const std::vector<takeover::UntakenFile> &files)
    {
        CProgramFolders folders(m_program.toStdString());
        QString why;
        ASSERT_TRUE(takeover::RecordUntaken(folders, files, why)) << why.toStdString();
    }
};

// A file at a recorded place is the set aside's when it holds the entry's
// bytes (itself, or a copy of the program folder's), never for its inode
// number alone: the file system gives a removed file's number to the next
// one made in its folder, an operator's file put there included.
TEST_F(UntakenTest, AFileAtARecordedPlaceIsTheSetAsidesOnlyForTheBytesItHolds)
{
    const QByteArray setAside = "the set aside's door";
    const QByteArray operators = "the operator's own door";
    enum class Entry {
        ItsBytesAndFile,
        ItsBytesAnotherFile,
        ItsFileOtherBytes,
        ItsFileNoBytes,
        AnotherPlace
    };
    const struct
    {
        const char *name;
        Entry entry;
        takeover::Untaken expected;
    } cases[] = {
        {"the stuck file itself", Entry::ItsBytesAndFile, takeover::Untaken::kYes},
        {"a copy of it", Entry::ItsBytesAnotherFile, takeover::Untaken::kYes},
        {"another file at its inode number", Entry::ItsFileOtherBytes, takeover::Untaken::kNo},
        {"its inode number, its bytes not known", Entry::ItsFileNoBytes,
         takeover::Untaken::kUnread},
        {"the same bytes at another place", Entry::AnotherPlace, takeover::Untaken::kNo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Program(takeover::kUntakenRecord));
        const bool theirs = c.entry == Entry::ItsBytesAndFile ||
                            c.entry == Entry::ItsBytesAnotherFile || c.entry == Entry::AnotherPlace;
        WriteFile(Program("maintain/map/door.jpg"), theirs ? setAside : operators);
        WriteFile(Program("maintain/map/gate.jpg"), operators);
        const struct stat st = Seen("maintain/map/door.jpg");
        FolderId file = FolderId::Of(st);
        if (c.entry == Entry::ItsBytesAnotherFile)
            file.ino += 1;
        const std::string sha256 =
            c.entry == Entry::ItsFileNoBytes ? std::string() : Sha256(setAside);
        ASSERT_NO_FATAL_FAILURE(Record(
            {{c.entry == Entry::AnotherPlace ? "map/gate.jpg" : "map/door.jpg", file, sha256}}));
        const QByteArray record = ReadFile(Program(takeover::kUntakenRecord));

        QString why;
        EXPECT_EQ(Look("map/door.jpg", why), c.expected) << why.toStdString();
        if (c.expected == takeover::Untaken::kUnread) {
            EXPECT_TRUE(why.contains("UntakenFiles")) << why.toStdString();
        }
        // A start's sweep keeps an entry whose place holds a file.
        takeover::ForgetGoneUntaken(m_program.toStdString());
        EXPECT_EQ(ReadFile(Program(takeover::kUntakenRecord)), record);
    }
}

// The removal takes out the file judged, never another that came to stand
// at its name since; its entry goes with it.
TEST_F(UntakenTest, TheRemovalTakesOutOnlyTheFileJudged)
{
    const QByteArray setAside = "the set aside's layout";
    WriteFile(Program("maintain/Setup.xml"), setAside);
    const struct stat judged = Seen("maintain/Setup.xml");
    ASSERT_NO_FATAL_FAILURE(Record({{"Setup.xml", FolderId::Of(judged), Sha256(setAside)}}));
    // The operator's file put there meanwhile, while the judged one is kept.
    ASSERT_EQ(::rename(QFile::encodeName(Program("maintain/Setup.xml")).constData(),
                       QFile::encodeName(Program("kept")).constData()),
              0);
    WriteFile(Program("maintain/Setup.xml"), setAside);
    CProgramFolders folders(m_program.toStdString());
    const int maintain = folders.Open("maintain");
    ASSERT_GE(maintain, 0);
    int flushed = 0;
    EXPECT_EQ(
        takeover::TakeOutUntaken(folders, maintain, "Setup.xml", "Setup.xml", judged, flushed),
        ESTALE);
    EXPECT_EQ(ReadFile(Program("maintain/Setup.xml")), setAside);
    EXPECT_TRUE(QFile::exists(Program(takeover::kUntakenRecord)));

    const struct stat now = Seen("maintain/Setup.xml");
    EXPECT_EQ(takeover::TakeOutUntaken(folders, maintain, "Setup.xml", "Setup.xml", now, flushed),
              0);
    EXPECT_EQ(flushed, 0);
    EXPECT_FALSE(QFile::exists(Program("maintain/Setup.xml")));
    EXPECT_FALSE(QFile::exists(Program(takeover::kUntakenRecord)))
        << "the record goes with its last entry";
}

// A start forgets the entries whose place is empty, and those only: a file
// made there later is not the set aside's, whatever it holds.
TEST_F(UntakenTest, AnEntryWhosePlaceIsEmptyIsForgottenAndAFileMadeThereLaterIsNotTheSetAsides)
{
    const QByteArray setAside = "the set aside's picture";
    WriteFile(Program("maintain/map/door.jpg"), setAside);
    WriteFile(Program("maintain/map/gate.jpg"), setAside);
    ASSERT_NO_FATAL_FAILURE(
        Record({{"map/door.jpg", FolderId::Of(Seen("maintain/map/door.jpg")), Sha256(setAside)},
                {"map/gate.jpg", FolderId::Of(Seen("maintain/map/gate.jpg")), Sha256(setAside)},
                {"WidgetLayout/CustomWidgetLayout.xml", FolderId(), Sha256(setAside)}}));
    ASSERT_TRUE(QFile::remove(Program("maintain/map/door.jpg")));
    takeover::ForgetGoneUntaken(m_program.toStdString());
    // The same picture imported again, at the place removed.
    WriteFile(Program("maintain/map/door.jpg"), setAside);
    QString why;
    EXPECT_EQ(Look("map/door.jpg", why), takeover::Untaken::kNo);
    EXPECT_EQ(Look("map/gate.jpg", why), takeover::Untaken::kYes);
    const QList<QByteArray> lines = ReadFile(Program(takeover::kUntakenRecord)).split('\n');
    ASSERT_EQ(lines.size(), 3) << "the head, the standing entry and the end";
    EXPECT_TRUE(lines[1].endsWith(" map/gate.jpg"));
}

// A record damaged anywhere is not read at all: the file it may name is
// taken for one (not taken over, not removed), why names the record, and
// the record stays byte for byte, whatever any step would write to it.
TEST_F(UntakenTest, ARecordDamagedAnywhereIsNotReadAndStaysAsItIs)
{
    const QByteArray setAside = "the set aside's picture";
    WriteFile(Program("maintain/map/door.jpg"), setAside);
    const struct stat st = Seen("maintain/map/door.jpg");
    const QByteArray entry = QByteArray::number(qulonglong(st.st_dev)) + " " +
                             QByteArray::number(qulonglong(st.st_ino)) + " " +
                             QByteArray::fromStdString(Sha256(setAside)) + " map/door.jpg\n";
    const QByteArray head = "talvix-untaken-files 1\n";
    const QByteArray other = "1 2 - Setup.xml\n";
    const struct
    {
        const char *name;
        QByteArray record;
    } cases[] = {
        {"cut inside its second entry's name", head + other + entry.left(entry.size() - 4)},
        {"cut inside its second entry's digest", head + other + entry.left(40)},
        {"a line that is no entry", head + "garbage\n" + entry},
        {"a digest that is none", head + "1 2 xyz Setup.xml\n" + entry},
        {"a place outside maintain/", head + "1 2 - ../Setup.xml\n" + entry},
        {"garbage", "\x01\x02 garbage\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Program(takeover::kUntakenRecord), c.record);
        QString why;
        EXPECT_EQ(Look("map/door.jpg", why), takeover::Untaken::kUnread);
        EXPECT_TRUE(why.contains(
            "\"UntakenFiles\" in the program folder holds no record the program can read"))
            << why.toStdString();
        CProgramFolders folders(m_program.toStdString());
        EXPECT_FALSE(takeover::RecordUntaken(
            folders, {{"map/gate.jpg", FolderId::Of(st), Sha256(setAside)}}, why));
        takeover::ForgetGoneUntaken(m_program.toStdString());
        takeover::ForgetPlacedUntaken(folders, {"map/door.jpg", "Setup.xml"});
        int flushed = 0;
        EXPECT_EQ(takeover::TakeOutUntaken(folders, folders.Open("maintain/map"), "door.jpg",
                                           "map/door.jpg", Seen("maintain/map/door.jpg"), flushed),
                  0);
        WriteFile(Program("maintain/map/door.jpg"), setAside);
        EXPECT_EQ(ReadFile(Program(takeover::kUntakenRecord)), c.record);
    }
}

} // namespace
