/*
 * Keeps the client password, its first-login mark and its automatic-login mark in one database
 * row, over a connection opened on first use. Reads of the row go through ReadRow, which tells a
 * missing row from an unreadable one, and changes go through Write, which reports success only
 * when a row was affected. Writers and VerifyPassword reduce the text to the same bytes before
 * hashing, so both sides agree. VerifyPassword also writes: it replaces an older stored form once
 * the password has proved right.
 */
#include "ClientPasswordStore.h"

#include <atomic>
#include <cstdlib>

#include <sqlite3.h>

#include "BaseDBConn.h"
#include "PasswordHash.h"
#include "widgetry/TextConvert.h"
#include "zezoz/EncryptLevel.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {
const char kLogger[] = "talvix.ClientPassword";
#define kSource "ui/ClientPassword/ClientPasswordStore"

const char kUserName[] = "admin";
// The ID of the one row that the statements insert and look for.
const int kRowId = 0;

// The table's statements; values are bound in the order of the '?'.
const char kSelectRowSql[] = "SELECT * FROM ClientPassword WHERE ID = ? ";
const char kInsertRowSql[] =
    "INSERT INTO ClientPassword (ID, Password, IsFirstLogin, AutoLogin) VALUES (?, ?, ?, ?);";
// Without WHERE: it rewrites the table's one row.
const char kRewriteRowSql[] =
    "UPDATE ClientPassword SET ID = ? , Password = ?, IsFirstLogin = ?, AutoLogin = ?";
// The same for the automatic login at start-up, which has no password to
// write: the stored one is left alone.
const char kAutoLoginRewriteSql[] =
    "UPDATE ClientPassword SET ID = ? , IsFirstLogin = ?, AutoLogin = ?";
// The ID is bound last here, but first in the two rewrites above; bindings in the wrong order
// would put values in the wrong columns.
const char kChangePasswordSql[] =
    "UPDATE ClientPassword SET Password = ?, IsFirstLogin = ?, AutoLogin = ? WHERE (ID = ?);";
const char kAutoLoginSql[] = "UPDATE ClientPassword SET AutoLogin = ? WHERE (ID = ?);";
const char kCountSql[] = "SELECT COUNT(*) FROM ClientPassword";
// Replaces an older-form text, unless another window changed it meanwhile.
const char kUpgradeSql[] =
    "UPDATE ClientPassword SET Password = ? WHERE (ID = ?) AND (Password = ?);";

// Positions in the result of SELECT *, so they follow the column order of the table itself. A
// column added in front of them would shift them.
const int kPasswordColumn = 1;
const int kIsFirstLoginColumn = 2;
const int kAutoLoginColumn = 3;

const char kGreyBar[] = ":/Talvix/Icon/Images/Public/Icon/grey.png";
const char kRedBar[] = ":/Talvix/Icon/Images/Public/Icon/red.png";
const char kYellowBar[] = ":/Talvix/Icon/Images/Public/Icon/yellow.png";
const char kGreenBar[] = ":/Talvix/Icon/Images/Public/Icon/green.png";

// Shared by all stores of the process and read at each hashing: a change affects forms made
// afterwards, not the one already in the table.
std::atomic<int> s_iterations{PasswordHash::kDefaultIterations};

int Flag(bool value)
{
    return value ? 1 : 0;
}

// The bytes every writer and checker hashes: the UI text as UTF-8, up to the
// first zero byte.
std::string PasswordBytes(const QString &text)
{
    std::string bytes = Widgetry::ConvertFromUnicode(text);
    const size_t zero = bytes.find('\0');
    // A text of "ab", a zero byte and "cd" counts as "ab". One that starts with a zero byte
    // becomes empty and is refused like an empty password.
    if (zero != std::string::npos)
        bytes.resize(zero);
    return bytes;
}

void Warn(const std::string &text, const Zezoz::CLocationInfo &where)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(kLogger, text, where);
}

// The stored form a writer writes; empty, and logged, when it cannot be made.
std::string StoredFormToWrite(const QString &text, const Zezoz::CLocationInfo &where)
{
    const std::string stored = CClientPasswordStore::HashPassword(text);
    if (stored.empty())
        Warn("The client password is empty or could not be hashed: nothing is stored.", where);
    return stored;
}
} // namespace

CClientPasswordStore::CClientPasswordStore() = default;

CClientPasswordStore::~CClientPasswordStore()
{
    Close();
}

std::string CClientPasswordStore::HashPassword(const QString &text)
{
    const std::string bytes = PasswordBytes(text);
    // An empty result stands for "no stored form"; the writers then leave the table untouched.
    if (bytes.empty())
        return std::string();
    return PasswordHash::MakeStoredForm(bytes, s_iterations.load());
}

bool CClientPasswordStore::SetHashIterations(int iterations)
{
    // Values from 1 to kMaxIterations are accepted; others leave the current count in force.
    if (iterations < 1 || iterations > PasswordHash::kMaxIterations)
        return false;
    s_iterations.store(iterations);
    return true;
}

int CClientPasswordStore::GetHashIterations()
{
    return s_iterations.load();
}

// Rates the text against the fixed user name. It uses the same bytes as the hashing, so characters
// behind a zero byte do not raise the level.
int CClientPasswordStore::GetPasswordLevel(const QString &text)
{
    return Zezoz::EncryptLevel::GetEnCryptLevel(PasswordBytes(QString::fromLatin1(kUserName)),
                                                PasswordBytes(text));
}

// The number of coloured bars equals the level: 2 gives yellow, yellow, grey. A level outside 1 to
// 3, 0 included, gives three grey bars.
std::array<QString, 3> CClientPasswordStore::GetPasswordLevelImages(int level)
{
    const QString grey = QString::fromLatin1(kGreyBar);
    switch (level) {
    case 1:
        return {QString::fromLatin1(kRedBar), grey, grey};
    case 2:
        return {QString::fromLatin1(kYellowBar), QString::fromLatin1(kYellowBar), grey};
    case 3:
        return {QString::fromLatin1(kGreenBar), QString::fromLatin1(kGreenBar),
                QString::fromLatin1(kGreenBar)};
    default:
        return {grey, grey, grey};
    }
}

// Called by each read and write, so callers need not open the store first. It returns at once when
// the connection is already open.
bool CClientPasswordStore::Open()
{
    if (IsOpen())
        return true;
    // The connection logs why it could not open the file.
    auto conn = std::make_unique<talvix::CSystemDBConn>();
    if (!conn->IsOpen())
        return false;
    // Taken over only once it is open, so a failed attempt keeps no new connection and the next
    // call tries again.
    m_pConn = std::move(conn);
    return true;
}

// Can be called repeatedly. It does not end the use of the store: the next read or write opens a
// new connection.
void CClientPasswordStore::Close()
{
    if (m_pConn) {
        m_pConn->Close();
        m_pConn.reset();
    }
}

bool CClientPasswordStore::IsOpen() const
{
    return m_pConn && m_pConn->IsOpen();
}

// Returns true only when rs stands on the row; columns may be read in that case alone. eRead is
// set on each path, so callers can tell a password that was never set from a database that failed.
bool CClientPasswordStore::ReadRow(TableStore::CSQRuda3Recordset &rs, EClientPasswordRead &eRead)
{
    // A failed statement is logged by the connection.
    if (!Open() || !m_pConn->Execute(kSelectRowSql, TableStore::CBindings{kRowId}, rs)) {
        eRead = EClientPasswordRead::Unreadable;
        return false;
    }
    eRead = rs.IsEOF() ? EClientPasswordRead::NoRow : EClientPasswordRead::Read;
    return eRead == EClientPasswordRead::Read;
}

bool CClientPasswordStore::Write(const char *sql, const TableStore::CBindings &bindings)
{
    if (!Open() || !m_pConn->Execute(sql, bindings))
        return false;
    // An UPDATE that matches no row still executes without error, so the count of changed rows
    // decides. SQLite counts matched rows even if their values stay the same. The count belongs to
    // the latest change on this connection and must be read before another one runs.
    return sqlite3_changes(m_pConn->GetHandle()) > 0;
}

CClientPasswordValue<std::string> CClientPasswordStore::ReadStoredHash()
{
    CClientPasswordValue<std::string> result;
    TableStore::CSQRuda3Recordset rs;
    if (ReadRow(rs, result.eRead))
        result.value = rs.GetString(kPasswordColumn);
    return result;
}

// Checks the text against the stored form. It returns true only for a match; a missing row, a
// failed read and an unknown form all refuse the password.
bool CClientPasswordStore::VerifyPassword(const QString &text)
{
    const std::string bytes = PasswordBytes(text);
    // An empty password is refused before the database is touched.
    if (bytes.empty())
        return false;
    const CClientPasswordValue<std::string> stored = ReadStoredHash();
    if (stored.eRead == EClientPasswordRead::NoRow)
        Warn("No client password is set: the password is refused.",
             ZEZOZ_LOCATION(kSource,
                            "bool Talvix::CClientPasswordStore::VerifyPassword(const QString &)"));
    // A failed read gets no warning here, as the connection has logged it already.
    if (!stored.IsRead())
        return false;

    switch (PasswordHash::Check(bytes, stored.value)) {
    case PasswordHash::ECheck::Match:
        return true;
    case PasswordHash::ECheck::MatchOlder: {
        // The new form can be made only now, while the plain text is at hand; it cannot be derived
        // from the older form.
        const std::string current = PasswordHash::MakeStoredForm(bytes, s_iterations.load());
        // The update names the old text too. If the row changed since it was read, no row matches,
        // Write returns false and the newer value stays. That costs a warning, not the login,
        // because the password was right.
        if (current.empty() ||
            !Write(kUpgradeSql, TableStore::CBindings{current, kRowId, stored.value}))
            Warn(
                "The client password is right but its older stored form could not be replaced.",
                ZEZOZ_LOCATION(
                    kSource, "bool Talvix::CClientPasswordStore::VerifyPassword(const QString &)"));
        return true;
    }
    case PasswordHash::ECheck::Mismatch:
        return false;
    case PasswordHash::ECheck::Malformed:
        break;
    }
    Warn("The stored client password has no known form: the password is refused.",
         ZEZOZ_LOCATION(kSource,
                        "bool Talvix::CClientPasswordStore::VerifyPassword(const QString &)"));
    return false;
}

bool CClientPasswordStore::CreatePassword(const QString &text, bool autoLogin)
{
    const std::string stored = StoredFormToWrite(
        text,
        ZEZOZ_LOCATION(kSource,
                       "bool Talvix::CClientPasswordStore::CreatePassword(const QString &,bool)"));
    if (stored.empty())
        return false;
    // The row starts with IsFirstLogin at 1; RecordLogin, ChangePassword and RecordAutoLogin set
    // it to 0.
    return Write(kInsertRowSql, TableStore::CBindings{kRowId, stored, 1, Flag(autoLogin)});
}

// Writes the password anew with the login marks. The text is not compared with the stored form
// here, so whatever is passed becomes the password; the caller must have verified it.
bool CClientPasswordStore::RecordLogin(const QString &text, bool autoLogin)
{
    const std::string stored = StoredFormToWrite(
        text, ZEZOZ_LOCATION(
                  kSource, "bool Talvix::CClientPasswordStore::RecordLogin(const QString &,bool)"));
    if (stored.empty())
        return false;
    return Write(kRewriteRowSql, TableStore::CBindings{kRowId, stored, 0, Flag(autoLogin)});
}

bool CClientPasswordStore::ChangePassword(const QString &text)
{
    const std::string stored = StoredFormToWrite(
        text, ZEZOZ_LOCATION(kSource,
                             "bool Talvix::CClientPasswordStore::ChangePassword(const QString &)"));
    if (stored.empty())
        return false;
    // The two zeros are IsFirstLogin and AutoLogin: a changed password also switches the automatic
    // login off. Without a row of ID 0 nothing changes and the result is false.
    return Write(kChangePasswordSql, TableStore::CBindings{stored, 0, 0, kRowId});
}

CClientPasswordValue<int> CClientPasswordStore::GetRowCount()
{
    CClientPasswordValue<int> result;
    TableStore::CSQRuda3Recordset rs;
    if (Open() && m_pConn->Execute(kCountSql, rs) && !rs.IsEOF()) {
        result.eRead = EClientPasswordRead::Read;
        result.value = rs.GetInt(0);
    }
    return result;
}

bool CClientPasswordStore::RecordAutoLogin()
{
    // A start writes nothing it does not change: the usual automatic start
    // finds the one row as it is to be, and a kill then finds it untouched.
    TableStore::CSQRuda3Recordset rs;
    EClientPasswordRead eRead = EClientPasswordRead::Unreadable;
    if (ReadRow(rs, eRead) && rs.GetInt(kIsFirstLoginColumn) == 0 && rs.GetInt(kAutoLoginColumn) == 1) {
        // The rewrite has no WHERE, so one matching row is not enough to skip it: the table must
        // hold exactly that row. With two rows the write goes ahead.
        const CClientPasswordValue<int> rows = GetRowCount();
        if (rows.IsRead() && rows.value == 1)
            return true;
    }
    // Reached after a failed read or a missing row too; on an empty table the update changes
    // nothing and the result is false.
    return Write(kAutoLoginRewriteSql, TableStore::CBindings{kRowId, 0, 1});
}

CClientPasswordValue<bool> CClientPasswordStore::ReadIsFirstLogin()
{
    CClientPasswordValue<bool> result;
    TableStore::CSQRuda3Recordset rs;
    // Only the number 1 means a first login. Text that is empty or not a number becomes 0 and so
    // gives false.
    if (ReadRow(rs, result.eRead))
        result.value = std::strtol(rs.GetString(kIsFirstLoginColumn).c_str(), nullptr, 10) == 1;
    return result;
}

// Needs an existing row: before CreatePassword has run, no row matches and the result is false.
bool CClientPasswordStore::SetAutoLogin(bool autoLogin)
{
    return Write(kAutoLoginSql, TableStore::CBindings{Flag(autoLogin), kRowId});
}

} // namespace Talvix
