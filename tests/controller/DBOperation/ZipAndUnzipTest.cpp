// The archive stand-in under the import: what it writes, where, and what it
// refuses before writing anything.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DBOperationFixture.h"
#include "schemashift/ZipAndUnzip.h"

using namespace talvix::test;
using SchemaShift::CZipAndUnzip;

namespace {

// Gives each test a folder of its own with an empty "out/" in it to unpack into. The limits of the
// archive class are static, so SetUp notes them and TearDown puts them back; otherwise one test's
// small limits would still hold in the next.
class ZipAndUnzipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The slash at the end is needed: the tests append entry names straight to this path.
        m_out = m_root.path() + "/out/";
        ASSERT_TRUE(QDir().mkpath(m_out));
        m_defaults = CZipAndUnzip::GetLimits();
    }
    void TearDown() override { CZipAndUnzip::SetLimits(m_defaults); }

    std::string Path(const QString &name) const { return (m_root.path() + "/" + name).toStdString(); }
    int Unpack(const QString &archive)
    {
        return CZipAndUnzip::UnCompressFromZipToFiles(Path(archive), m_out.toStdString(), "");
    }
    // Hidden names are listed as well, so a dot file left behind by a refused archive would also
    // show.
    QStringList Out() const { return QDir(m_out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    QTemporaryDir m_root;
    QString m_out;
    CZipAndUnzip::Limits m_defaults;
};

// Offset of the first entry's data in an archive the stand-in wrote.
int FirstDataOffset(const QByteArray &zip)
{
    // Zip numbers are little-endian. The casts keep a byte above 127 from being sign-extended
    // where char is signed.
    const auto u16 = [&](int at) {
        return static_cast<unsigned char>(zip[at]) | (static_cast<unsigned char>(zip[at + 1]) << 8);
    };
    // A zip local header has 30 fixed bytes, with the name's length at 26 and the extra field's
    // length at 28; the data follows both. For "Entity" with no extra field that is 30 + 6 + 0 =
    // 36.
    return 30 + u16(26) + u16(28);
}

} // namespace

TEST_F(ZipAndUnzipTest, PacksBaseNamesIntoAPrivateArchiveAndUnpacksThem)
{
    ASSERT_TRUE(QDir().mkpath(m_root.path() + "/a"));
    ASSERT_TRUE(QDir().mkpath(m_root.path() + "/b"));
    WriteFile(m_root.path() + "/a/Entity", QByteArray(100000, 'e'));
    WriteFile(m_root.path() + "/b/Setup.xml", "<Setup/>");
    // With no mask in force, the 0600 checked below must come from the writer itself. The old mask
    // is put back before the first ASSERT, which would otherwise leave the test with the mask
    // still cleared.
    const mode_t old = umask(0);
    const int result = CZipAndUnzip::CompressFromFilesToZip(
        Path("x.zip"), {Path("a/Entity"), Path("b/Setup.xml")}, -1, "");
    umask(old);
    ASSERT_EQ(result, CZipAndUnzip::kOk);
    EXPECT_EQ(Mode(m_root.path() + "/x.zip"), 0600u);
    EXPECT_EQ(ZipEntryNames(Path("x.zip")), (std::vector<std::string>{"Entity", "Setup.xml"}));

    ASSERT_EQ(Unpack("x.zip"), CZipAndUnzip::kOk);
    EXPECT_EQ(ReadFile(m_out + "Entity"), QByteArray(100000, 'e'));
    EXPECT_EQ(ReadFile(m_out + "Setup.xml"), "<Setup/>");
    EXPECT_EQ(Mode(m_out + "Entity"), 0600u);

    // Two files of one base name cannot both be kept: nothing is written.
    WriteFile(m_root.path() + "/b/Entity", "other");
    EXPECT_NE(CZipAndUnzip::CompressFromFilesToZip(Path("y.zip"), {Path("a/Entity"), Path("b/Entity")},
                                                   -1, ""),
              CZipAndUnzip::kOk);
    EXPECT_FALSE(QFile::exists(m_root.path() + "/y.zip"));
    // A password is refused by its own result code, not ignored.
    EXPECT_EQ(CZipAndUnzip::CompressFromFilesToZip(Path("y.zip"), {Path("a/Entity")}, -1, "secret"),
              CZipAndUnzip::kUnsupported);

    // No files: an archive with no entries.
    ASSERT_EQ(CZipAndUnzip::CompressFromFilesToZip(Path("empty.zip"), {}, -1, ""), CZipAndUnzip::kOk);
    // The files unpacked above would otherwise still be listed by Out, and the unpacking needs its
    // folder to exist.
    QDir(m_out).removeRecursively();
    QDir().mkpath(m_out);
    EXPECT_EQ(Unpack("empty.zip"), CZipAndUnzip::kOk);
    EXPECT_TRUE(Out().isEmpty());
}

TEST_F(ZipAndUnzipTest, RefusedArchivesLeaveNothingBehind)
{
    WriteFile(m_root.path() + "/Entity", "entity data");
    WriteFile(m_root.path() + "/Entitz", "second data");
    WriteFile(m_root.path() + "/System", "system data");
    // Level 0 stores the data as it is, so a single byte can be changed below without breaking a
    // compressed stream.
    ASSERT_EQ(CZipAndUnzip::CompressFromFilesToZip(
                  Path("good.zip"), {Path("Entity"), Path("Entitz"), Path("System")}, 0, ""),
              CZipAndUnzip::kOk);
    const QByteArray good = ReadFile(m_root.path() + "/good.zip");

    QByteArray damaged = good;
    damaged[FirstDataOffset(damaged)] = 'X'; // stored data no longer matches its checksum
    WriteFile(m_root.path() + "/damaged.zip", damaged);
    QByteArray duplicate = good;
    // Both names have six letters, so sizes and offsets in the archive still hold. The name is
    // replaced in the local header and in the central directory alike.
    duplicate.replace("Entitz", "Entity");
    WriteFile(m_root.path() + "/duplicate.zip", duplicate);
    // The zip directory stands at the end of the archive, so the first half has none.
    WriteFile(m_root.path() + "/cut.zip", good.left(good.size() / 2));
    // A link after a file that was already written.
    MakeZip(Path("link.zip"), {{"Entity", "e"}, {"System", "/etc/hostname", ZipEntry::Link}});

    struct Case
    {
        const char *archive;
        CZipAndUnzip::Limits limits;
        int result;
    };
    // Limits are given as entries, then total bytes. Each of the three files holds 11 bytes: two
    // make 22 and fit into 25, the third makes 33 and does not.
    const Case cases[] = {
        {"damaged.zip", m_defaults, CZipAndUnzip::kReadFailed},
        {"duplicate.zip", m_defaults, CZipAndUnzip::kOpenFailed},
        {"cut.zip", m_defaults, CZipAndUnzip::kOpenFailed},
        {"link.zip", m_defaults, CZipAndUnzip::kNotAFile},
        {"good.zip", {2, m_defaults.nMaxTotalBytes}, CZipAndUnzip::kLimitExceeded},
        // The first two entries fit, the third does not: the two go again.
        {"good.zip", {m_defaults.nMaxEntries, 25}, CZipAndUnzip::kLimitExceeded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        CZipAndUnzip::SetLimits(c.limits);
        EXPECT_EQ(Unpack(c.archive), c.result);
        // An empty folder is also what the next case needs, since a file left here would make its
        // unpacking fail for another reason.
        EXPECT_TRUE(Out().isEmpty()) << Out().join(' ').toStdString();
    }
    CZipAndUnzip::SetLimits(m_defaults);
    std::string refused;
    EXPECT_EQ(CZipAndUnzip::UnCompressFromZipToFiles(Path("link.zip"), m_out.toStdString(), "", nullptr, &refused),
              CZipAndUnzip::kNotAFile);
    // The name reported is that of the entry refused, not of "Entity", which came before it.
    EXPECT_EQ(refused, "System");

    // A file already in the folder is never replaced.
    WriteFile(m_out + "System", "mine");
    // "System" is the last of the three entries, so what was unpacked before the clash must be
    // gone again, while the file that was there keeps its bytes.
    EXPECT_EQ(Unpack("good.zip"), CZipAndUnzip::kWriteFailed);
    EXPECT_EQ(Out(), QStringList{"System"});
    EXPECT_EQ(ReadFile(m_out + "System"), "mine");
}

TEST_F(ZipAndUnzipTest, TheFilterChoosesWhatIsTaken)
{
    WriteFile(m_root.path() + "/Entity", "e");
    WriteFile(m_root.path() + "/notes.txt", "n");
    ASSERT_EQ(CZipAndUnzip::CompressFromFilesToZip(Path("f.zip"), {Path("Entity"), Path("notes.txt")},
                                                   -1, ""),
              CZipAndUnzip::kOk);
    // The filter is asked with the entry's name, and an entry it turns down is skipped without
    // making the result a failure.
    EXPECT_EQ(CZipAndUnzip::UnCompressFromZipToFiles(
                  Path("f.zip"), m_out.toStdString(), "",
                  [](const std::string &name) { return name == "Entity"; }),
              CZipAndUnzip::kOk);
    EXPECT_EQ(Out(), QStringList{"Entity"});
}
