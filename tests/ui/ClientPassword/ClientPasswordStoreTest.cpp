// The client password store on a program folder of its own: the stored form
// (current and older), the table's statements, reads that tell "no row" from
// "cannot read", the strength grade and bars, and a log that never holds a
// password or a stored text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ClientPasswordStore.h"
#include "PasswordHash.h"
#include "ProgramFolder.h"
#include "tablestore/SQRuda3.h"
#include "zezoz/Encrypt.h"
#include "zezoz/LogCapture.h"

using namespace Talvix;

namespace {

// The count the fixture sets for new hashes. It is part of the stored text, which therefore starts
// with "pbkdf2-sha256$1000$", and the malformed texts below write the same 1000 out by hand.
const int kTestIterations = 1000;
// Eight characters of three kinds; the wrong passwords in the tests differ from it by case, by one
// character more or less, or by a trailing space.
const char kPassword[] = "Abcdef12";

// The -1 defaults are values no test expects, so a row that could not be read fails the
// comparisons instead of passing as zeros.
struct Row
{
    int id = -1;
    std::string password;
    int isFirstLogin = -1;
    int autoLogin = -1;
};

// Each test works on a System database in a folder of its own and looks at it through separate
// connections, so it sees what was really written and not what the store remembers. Every password
// and stored text used is registered with Secret, and TearDown searches the whole captured log for
// them. A new test must register its own secrets, or that search will not cover them.
class ClientPasswordStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_folder.Make({"System"}));
        // The count is a static setting shared by all stores in the process, which is why TearDown
        // puts the default back.
        ASSERT_TRUE(CClientPasswordStore::SetHashIterations(kTestIterations));
        m_capture = Zezoz::CCaptureAppender::Attach();
        Secret(kPassword);
    }

    void TearDown() override
    {
        // Whatever a test did, the log holds no password and no stored text.
        for (const auto &e : m_capture->Events())
            for (const std::string &secret : m_secrets)
                EXPECT_EQ(e.message.find(secret), std::string::npos)
                    << "log line " << e.message << " holds a secret";
        // Detached only after the search above, which reads the captured events.
        m_capture->Detach();
        CClientPasswordStore::SetHashIterations(PasswordHash::kDefaultIterations);
        m_folder.Remove();
    }

    // A text that must never reach the log; a stored text also with its parts.
    void Secret(const std::string &text)
    {
        // An empty text is found at position 0 of every message and would fail each log line.
        if (text.empty())
            return;
        m_secrets.push_back(text);
        size_t start = 0;
        // Parts longer than 8 characters are registered on their own, so that a log line with only
        // the salt or only the hash is caught too. In "pbkdf2-sha256$1000$salt$hash" the count is
        // too short and is skipped, as it could turn up by chance, while the 13-character scheme
        // name is registered.
        for (size_t end = text.find('$'); end != std::string::npos; end = text.find('$', start)) {
            if (end - start > 8)
                m_secrets.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        // The loop ends at the last '$', so the final part is added here. A start of 0 means there
        // was no '$', and the whole text is registered already.
        if (start > 0 && text.size() - start > 8)
            m_secrets.push_back(text.substr(start));
    }

    // The name is appended directly, so Dir() has to end with a separator.
    std::string SystemPath() const { return m_folder.Dir() + "System"; }

    // The file and any journal beside it.
    void RemoveSystem()
    {
        // A journal left from the old file could be applied to a new database of the same name.
        // Removing a file that does not exist is no error here.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(SystemPath() + suffix);
    }

    // Opens a connection of its own, so the store learns of the change only through the file.
    void Exec(const std::string &sql, const TableStore::CBindings &bindings = {})
    {
        TableStore::CSQRuda3Conn conn;
        conn.Open(SystemPath(), true, std::string());
        conn.Execute(sql, bindings);
    }

    std::vector<Row> Rows()
    {
        TableStore::CSQRuda3Conn conn;
        conn.Open(SystemPath(), true, std::string());
        TableStore::CSQRuda3Recordset rs;
        // The columns are read by position below, so their order here must match the fields of
        // Row.
        conn.Execute("SELECT ID, Password, IsFirstLogin, AutoLogin FROM ClientPassword", rs);
        std::vector<Row> rows;
        for (; !rs.IsEOF(); rs.Next())
            rows.push_back(Row{rs.GetInt(0), rs.GetString(1), rs.GetInt(2), rs.GetInt(3)});
        return rows;
    }

    // A function that returns a value cannot use ASSERT, so a wrong count is only noted and an
    // empty table gives the default Row with its -1 values.
    Row OnlyRow()
    {
        const std::vector<Row> rows = Rows();
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? Row() : rows.front();
    }

    // Writes past the store, so that a test can plant a text the store itself would never write.
    // The text is bound and not pasted into the statement, so one with a quote in it arrives
    // unchanged.
    void InsertRow(const std::string &stored, int isFirstLogin, int autoLogin)
    {
        Secret(stored);
        Exec("INSERT INTO ClientPassword (ID, Password, IsFirstLogin, AutoLogin) VALUES (0, ?, ?, "
             "?)",
             {stored, isFirstLogin, autoLogin});
    }

    // This form is a single Base64 text with no '$' in it, so Secret registers it only as a whole.
    static std::string OlderForm(const std::string &password)
    {
        std::string digest;
        Zezoz::Encrypt::Sha256AndBase64(digest, password, 100);
        return digest;
    }

    // Counts over the whole test so far, so callers compare the number before and after a step.
    size_t WarningsWith(const std::string &text)
    {
        size_t n = 0;
        for (const auto &e : m_capture->Events())
            n += e.level == "WARN" && e.message.find(text) != std::string::npos;
        return n;
    }

    talvix::test::ProgramFolder m_folder;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
    std::vector<std::string> m_secrets;
};

// Parsing proves the text well formed; the prefix check also pins how the count is written. rfind
// from position 0 can match only at the start, so it means "starts with".
void ExpectCurrentForm(const std::string &stored, int iterations)
{
    PasswordHash::CStoredForm form;
    ASSERT_TRUE(PasswordHash::ParseStoredForm(stored, form)) << "not the current form";
    EXPECT_EQ(form.iterations, iterations);
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$" + std::to_string(iterations) + "$", 0), 0u);
}

} // namespace

TEST_F(ClientPasswordStoreTest, FirstPasswordThenLoginChangeAndAutomaticLogin)
{
    CClientPasswordStore store;
    ASSERT_TRUE(store.Open());
    // An empty table is a successful read of the number 0, not a missing row.
    EXPECT_EQ(store.GetRowCount().eRead, EClientPasswordRead::Read);
    EXPECT_EQ(store.GetRowCount().value, 0);

    ASSERT_TRUE(store.CreatePassword(QString::fromLatin1(kPassword), false));
    Row row = OnlyRow();
    // Registered as soon as it is known, so that the search in TearDown covers this stored text as
    // well.
    Secret(row.password);
    EXPECT_EQ(row.id, 0);
    EXPECT_EQ(row.isFirstLogin, 1);
    EXPECT_EQ(row.autoLogin, 0);
    ExpectCurrentForm(row.password, kTestIterations);
    EXPECT_EQ(store.ReadStoredHash().value, row.password);
    EXPECT_EQ(store.GetRowCount().value, 1);
    EXPECT_TRUE(store.ReadIsFirstLogin().IsRead());
    EXPECT_TRUE(store.ReadIsFirstLogin().value);

    // A second first password is refused and the row stays.
    EXPECT_FALSE(store.CreatePassword(QStringLiteral("Other#pass1"), true));
    // Each hash gets a fresh salt, so an equal text proves that the row was not written again,
    // even with the same password.
    EXPECT_EQ(OnlyRow().password, row.password);

    // Exact and case-sensitive.
    EXPECT_TRUE(store.VerifyPassword(QString::fromLatin1(kPassword)));
    for (const char *wrong : {"abcdef12", "ABCDEF12", "Abcdef1", "Abcdef12 ", "Abcdef123", ""})
        EXPECT_FALSE(store.VerifyPassword(QString::fromLatin1(wrong))) << wrong;

    // A login: a fresh stored form of the same password, IsFirstLogin 0.
    ASSERT_TRUE(store.RecordLogin(QString::fromLatin1(kPassword), true));
    row = OnlyRow();
    Secret(row.password);
    EXPECT_EQ(row.isFirstLogin, 0);
    // The automatic-login flag follows the second argument of RecordLogin.
    EXPECT_EQ(row.autoLogin, 1);
    EXPECT_FALSE(store.ReadIsFirstLogin().value);
    EXPECT_TRUE(store.VerifyPassword(QString::fromLatin1(kPassword)));

    // The automatic-login column alone.
    ASSERT_TRUE(store.SetAutoLogin(false));
    EXPECT_EQ(OnlyRow().autoLogin, 0);
    EXPECT_EQ(OnlyRow().password, row.password);

    // A change: the old password no longer verifies; both flags 0.
    Exec("UPDATE ClientPassword SET IsFirstLogin = 1, AutoLogin = 1");
    const QString changed = QStringLiteral("New#pass9");
    Secret("New#pass9");
    ASSERT_TRUE(store.ChangePassword(changed));
    row = OnlyRow();
    Secret(row.password);
    EXPECT_EQ(row.id, 0);
    EXPECT_EQ(row.isFirstLogin, 0);
    EXPECT_EQ(row.autoLogin, 0);
    EXPECT_FALSE(store.VerifyPassword(QString::fromLatin1(kPassword)));
    EXPECT_TRUE(store.VerifyPassword(changed));

    // The automatic login at start-up keeps the stored text byte for byte.
    Exec("UPDATE ClientPassword SET IsFirstLogin = 1");
    ASSERT_TRUE(store.RecordAutoLogin());
    const Row after = OnlyRow();
    EXPECT_EQ(after.password, row.password);
    EXPECT_EQ(after.isFirstLogin, 0);
    EXPECT_EQ(after.autoLogin, 1);

    // Once the flags are as it would write them, it writes nothing: every
    // automatic start finds them so.
    Exec("CREATE TABLE Writes (What TEXT)");
    // The trigger fires for each updated row even when the new values equal the old ones, so it
    // catches a needless write that comparing the row could not show.
    Exec("CREATE TRIGGER NoteUpdate AFTER UPDATE ON ClientPassword BEGIN INSERT INTO Writes VALUES ('UPDATE'); END");
    ASSERT_TRUE(store.RecordAutoLogin());
    TableStore::CSQRuda3Conn conn;
    conn.Open(SystemPath(), false, std::string());
    TableStore::CSQRuda3Recordset rs;
    ASSERT_TRUE(conn.Execute("SELECT COUNT(*) FROM Writes", rs));
    EXPECT_EQ(rs.GetInt(0), 0) << "the row was written again";
    EXPECT_EQ(OnlyRow().autoLogin, 1);
}

TEST_F(ClientPasswordStoreTest, StoredFormIsSaltedStandardPbkdf2)
{
    const std::string a = CClientPasswordStore::HashPassword(QString::fromLatin1(kPassword));
    const std::string b = CClientPasswordStore::HashPassword(QString::fromLatin1(kPassword));
    Secret(a);
    Secret(b);
    ExpectCurrentForm(a, kTestIterations);
    EXPECT_NE(a, b); // fresh salt each time
    // No password gives no stored text, rather than a valid hash of nothing.
    EXPECT_EQ(CClientPasswordStore::HashPassword(QString()), "");

    // PBKDF2-HMAC-SHA256 of "Secret12", salt bytes 0..15, 1000 iterations,
    // from an independent implementation.
    Secret("Secret12");
    InsertRow("pbkdf2-sha256$1000$AAECAwQFBgcICQoLDA0ODw==$"
              "VEUgUwVJbe7xvirQMnZXZWP3pBoqe8IeH1r+pXqnS3I=",
              0, 0);
    CClientPasswordStore store;
    EXPECT_TRUE(store.VerifyPassword(QStringLiteral("Secret12")));
    EXPECT_FALSE(store.VerifyPassword(QStringLiteral("Secret13")));

    // The count is a setting within bounds.
    EXPECT_FALSE(CClientPasswordStore::SetHashIterations(0));
    EXPECT_FALSE(CClientPasswordStore::SetHashIterations(PasswordHash::kMaxIterations + 1));
    // Both refused values leave the earlier setting of 1000 in force.
    EXPECT_EQ(CClientPasswordStore::GetHashIterations(), kTestIterations);
}

TEST_F(ClientPasswordStoreTest, OlderFormIsAcceptedOnceThenHeldInTheCurrentForm)
{
    const std::string older = OlderForm(kPassword);
    InsertRow(older, 0, 1);
    CClientPasswordStore store;

    // A wrong password, or the right one in another case, leaves it alone.
    for (const char *wrong : {"abcdef12", "ABCDEF12", "Abcdef1"})
        EXPECT_FALSE(store.VerifyPassword(QString::fromLatin1(wrong))) << wrong;
    // A failed check must not convert the row, or a wrong password would replace the right one.
    EXPECT_EQ(OnlyRow().password, older);

    ASSERT_TRUE(store.VerifyPassword(QString::fromLatin1(kPassword)));
    const Row row = OnlyRow();
    Secret(row.password);
    // The successful check itself rewrote the row, since only at that moment is the plain password
    // at hand. Both flags keep the values the row was inserted with.
    ExpectCurrentForm(row.password, kTestIterations);
    EXPECT_EQ(row.isFirstLogin, 0);
    EXPECT_EQ(row.autoLogin, 1);
    // The next check, by any window, finds the current form.
    CClientPasswordStore other;
    EXPECT_TRUE(other.VerifyPassword(QString::fromLatin1(kPassword)));
    // The text is unchanged, so the conversion happened once; a second one would show through its
    // fresh salt.
    EXPECT_EQ(OnlyRow().password, row.password);
    EXPECT_FALSE(other.VerifyPassword(QStringLiteral("abcdef12")));
}

TEST_F(ClientPasswordStoreTest, MalformedStoredTextsFailWithoutACrash)
{
    const std::string valid = CClientPasswordStore::HashPassword(QString::fromLatin1(kPassword));
    Secret(valid);
    PasswordHash::CStoredForm form;
    ASSERT_TRUE(PasswordHash::ParseStoredForm(valid, form));
    // The search starts behind the 14-character prefix, so it finds the '$' after the count. With
    // the count 1000 that is index 18 and the salt starts at 19; a 24-character salt then puts the
    // last '$' at 43 and the hash at 44.
    const size_t saltAt = valid.find('$', std::string("pbkdf2-sha256$").size()) + 1;
    const size_t hashAt = valid.rfind('$') + 1;
    const std::string salt = valid.substr(saltAt, hashAt - 1 - saltAt);
    const std::string hash = valid.substr(hashAt);
    const auto make = [&](const std::string &count, const std::string &s, const std::string &h) {
        return "pbkdf2-sha256$" + count + "$" + s + "$" + h;
    };
    // The last character before '=' carries two bits that must be zero.
    std::string badPadding = hash;
    // 32 bytes are 256 bits, but 43 Base64 characters carry 258, which leaves two spare bits in
    // the last one. 'B' is 000001, so one of them is set.
    badPadding[hash.size() - 2] = 'B';
    const std::string older = OlderForm(kPassword);

    // Each text breaks one rule of the form. In the 31-byte case, 40 characters give 30 bytes and
    // "AA==" one more. The huge count does not fit into 64 bits, so it must be refused and not
    // wrap round to a small number.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"empty", ""},
        {"scheme only", "pbkdf2-sha256"},
        {"hash missing", "pbkdf2-sha256$1000$" + salt},
        {"count missing", "pbkdf2-sha256$$" + salt + "$" + hash},
        {"extra part", valid + "$" + hash},
        {"other scheme", "pbkdf2-sha512$1000$" + salt + "$" + hash},
        {"zero count", make("0", salt, hash)},
        {"negative count", make("-1", salt, hash)},
        {"count above the bound", make("10000001", salt, hash)},
        {"huge count", make("99999999999999999999", salt, hash)},
        {"count with a sign", make("+1000", salt, hash)},
        {"count with a leading zero", make("01000", salt, hash)},
        {"salt not Base64", make("1000", "!!!!!!!!!!!!!!!!!!!!!!==", hash)},
        {"salt too short", make("1000", salt.substr(4), hash)},
        {"hash of 31 bytes", make("1000", salt, hash.substr(0, 40) + "AA==")},
        {"hash with spaces", make("1000", salt, " " + hash.substr(1))},
        {"hash not canonical", make("1000", salt, badPadding)},
        {"older form cut short", older.substr(0, 43)},
        {"older form with a quote", "'" + older.substr(1)},
        {"plain password", kPassword},
    };
    CClientPasswordStore store;
    for (const auto &c : cases) {
        // InsertRow uses ID 0 each time and OnlyRow expects a single row, so the previous case has
        // to go first.
        Exec("DELETE FROM ClientPassword");
        InsertRow(c.second, 0, 0);
        const size_t before = WarningsWith("no known form");
        EXPECT_FALSE(store.VerifyPassword(QString::fromLatin1(kPassword))) << c.first;
        // Exactly one warning for each check, and below it the row must be as it was: a text that
        // cannot be read is reported, never repaired or replaced.
        EXPECT_EQ(WarningsWith("no known form"), before + 1) << c.first;
        EXPECT_EQ(OnlyRow().password, c.second) << c.first;
    }
    // A sound text of another password is a plain mismatch.
    Exec("DELETE FROM ClientPassword");
    InsertRow(CClientPasswordStore::HashPassword(QStringLiteral("Other#pass1")), 0, 0);
    const size_t before = WarningsWith("no known form");
    EXPECT_FALSE(store.VerifyPassword(QString::fromLatin1(kPassword)));
    // No warning here: the text could be read, and the password simply did not match.
    EXPECT_EQ(WarningsWith("no known form"), before);
}

TEST_F(ClientPasswordStoreTest, NoRowAndUnreadableTablesFailEveryCheck)
{
    enum Damage { kNoRow, kDroppedTable, kCorruptFile, kMissingFile };
    for (const Damage damage : {kNoRow, kDroppedTable, kCorruptFile, kMissingFile}) {
        SCOPED_TRACE(damage);
        RemoveSystem();
        // Every kind of damage starts from a new database, so nothing carries over from the one
        // before.
        ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase("System"));
        CClientPasswordStore store;
        ASSERT_TRUE(store.Open());
        if (damage != kNoRow) {
            InsertRow(CClientPasswordStore::HashPassword(QString::fromLatin1(kPassword)), 1, 1);
            // Damage done under the open connection: nothing is cached.
            if (damage == kDroppedTable) {
                Exec("DROP TABLE ClientPassword");
            } else {
                RemoveSystem();
                // 4096 bytes of 'x' have no database header, so the file is there but cannot be
                // read as one.
                if (damage == kCorruptFile)
                    std::ofstream(SystemPath()) << std::string(4096, 'x');
                // An open connection could go on using the removed file, so the store is made to
                // open the path anew. For the missing file the answer expected is Unreadable; a
                // new empty database created on opening would wrongly say NoRow.
                store.Close();
            }
        }
        const EClientPasswordRead expected =
            damage == kNoRow ? EClientPasswordRead::NoRow : EClientPasswordRead::Unreadable;

        EXPECT_FALSE(store.VerifyPassword(QString::fromLatin1(kPassword)));
        EXPECT_EQ(store.ReadStoredHash().eRead, expected);
        EXPECT_EQ(store.ReadStoredHash().value, "");
        EXPECT_EQ(store.ReadIsFirstLogin().eRead, expected);
        EXPECT_FALSE(store.ReadIsFirstLogin().value);
        const CClientPasswordValue<int> count = store.GetRowCount();
        // Counting an empty table succeeds, so here the case without a row is Read with 0, unlike
        // the reads above that need a row.
        EXPECT_EQ(count.eRead,
                  damage == kNoRow ? EClientPasswordRead::Read : EClientPasswordRead::Unreadable);
        EXPECT_EQ(count.value, 0);
        // These change an existing row, so with none to change they must report failure and not
        // create one.
        EXPECT_FALSE(store.RecordLogin(QString::fromLatin1(kPassword), true));
        EXPECT_FALSE(store.ChangePassword(QString::fromLatin1(kPassword)));
        EXPECT_FALSE(store.RecordAutoLogin());
        EXPECT_FALSE(store.SetAutoLogin(true));
        // On an empty but readable table the first password is accepted, so the case without a row
        // is left out.
        if (damage != kNoRow) {
            EXPECT_FALSE(store.CreatePassword(QString::fromLatin1(kPassword), true));
        }
    }
    // Shows that the failures were logged at all; otherwise the search for secrets in TearDown
    // would pass on an empty log.
    EXPECT_GT(m_capture->Events().size(), 0u);
}

TEST_F(ClientPasswordStoreTest, EmptyPasswordIsNeverStored)
{
    CClientPasswordStore store;
    EXPECT_FALSE(store.CreatePassword(QString(), true));
    EXPECT_TRUE(Rows().empty());
    // Bytes end at the first zero: a text starting with one is empty.
    EXPECT_FALSE(store.CreatePassword(QString(QChar(0)) + QStringLiteral("Abcdef12"), true));
    EXPECT_TRUE(Rows().empty());
}

// From 8 to 16 characters the level is the number of kinds less one; any other length gives 0.
// "Abcdef12" has upper case, lower case and digits, so it gets 2. Length is counted in characters:
// the seven accented letters and a digit are 8 although they take 15 bytes, and a character
// outside the four plain kinds counts as the fourth.
TEST(ClientPasswordLevelTest, GradesTheTextForTheUserAdmin)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xB7"); // one character, two UTF-16 units
    const struct
    {
        QString text;
        int level;
    } cases[] = {
        {QStringLiteral("Abcdef1"), 0},           // 7 characters
        {QStringLiteral("abcdefg1"), 1},          // 8, two kinds
        {QStringLiteral("Abcdef12"), 2},          // three kinds
        {QStringLiteral("Abcdef1!"), 3},          // four kinds
        {QStringLiteral("abcdefghijklmno1"), 1},  // 16
        {QStringLiteral("abcdefghijklmnop1"), 0}, // 17
        {QStringLiteral("abcdefgh"), 0},          // one kind
        {QString::fromUtf8("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                           "1"),
         1},
        {QStringLiteral("Abcdef1") + emoji, 3},         // 8 characters, 9 UTF-16 units
        {QStringLiteral("Abcdefghijklmn1") + emoji, 3}, // 16 characters, 17 units
    };
    for (const auto &c : cases)
        EXPECT_EQ(CClientPasswordStore::GetPasswordLevel(c.text), c.level) << c.text.toStdString();
}

namespace {
// Records what a window's bar label is given.
struct FakeBar
{
    void setPixmap(const QString &image) { images.push_back(image.toStdString()); }
    std::vector<std::string> images;
};
} // namespace

// Only levels 1 to 3 colour any bar; 0 and values out of range, here 4 and -1, leave all three
// grey.
TEST(ClientPasswordLevelTest, BarsAreGreyFirstThenColouredByLevel)
{
    const std::string grey = ":/Talvix/Icon/Images/Public/Icon/grey.png";
    const std::string red = ":/Talvix/Icon/Images/Public/Icon/red.png";
    const std::string yellow = ":/Talvix/Icon/Images/Public/Icon/yellow.png";
    const std::string green = ":/Talvix/Icon/Images/Public/Icon/green.png";
    const struct
    {
        int level;
        std::string shown[3];
    } cases[] = {
        {0, {grey, grey, grey}},    {1, {red, grey, grey}},  {2, {yellow, yellow, grey}},
        {3, {green, green, green}}, {4, {grey, grey, grey}}, {-1, {grey, grey, grey}},
    };
    for (const auto &c : cases) {
        // New bars for each case, so the positions in their image lists start from 0.
        FakeBar bars[3];
        // Colours painted over the grey ones from an earlier level.
        CClientPasswordStore::ShowPasswordLevel(3, &bars[0], &bars[1], &bars[2]);
        // The first call leaves grey and green on each bar, at positions 0 and 1. This one must
        // therefore put grey at position 2 before any colour: for level 1 the first bar gets grey,
        // green, grey, red, and the other two end on grey.
        CClientPasswordStore::ShowPasswordLevel(c.level, &bars[0], &bars[1], &bars[2]);
        for (int i = 0; i < 3; ++i) {
            // Stops before position 2 is read if a bar was given fewer images.
            ASSERT_GE(bars[i].images.size(), 3u);
            EXPECT_EQ(bars[i].images[2], grey) << "level " << c.level << " bar " << i;
            EXPECT_EQ(bars[i].images.back(), c.shown[i]) << "level " << c.level << " bar " << i;
        }
    }
}
