#pragma once
// The client password: table ClientPassword of the database "System" in the
// program folder, columns ID, Password, IsFirstLogin, AutoLogin in this order,
// no row (no password yet) or one row with ID 0. Every statement on the table
// goes through this class; each window that asks for the password owns one
// store, and with it a connection of its own. GUI thread only; nothing is
// cached: every check reads the row again.
//
// Reads tell "no row" from "cannot read" (a missing file or table, a failed
// statement); a check fails on both. Writers answer whether the row was
// written. No password, stored text or part of one is ever logged.
#include <array>
#include <memory>
#include <string>

#include <QString>

#include "tablestore/SQRuda3.h"

namespace talvix {
class CSystemDBConn;
}

namespace Talvix {

enum class EClientPasswordRead {
    Read,
    NoRow,
    Unreadable,
};

// A value read from the table, with what the read found; value is its
// default unless the read is Read.
template <class T> struct CClientPasswordValue
{
    EClientPasswordRead eRead = EClientPasswordRead::Unreadable;
    T value{};

    bool IsRead() const { return eRead == EClientPasswordRead::Read; }
};

class CClientPasswordStore
{
public:
    CClientPasswordStore();
    // Closes the connection.
    ~CClientPasswordStore();
    CClientPasswordStore(const CClientPasswordStore &) = delete;
    CClientPasswordStore &operator=(const CClientPasswordStore &) = delete;

    // The stored form of the text (a salted, slow hash with a fresh salt).
    // Empty for an empty text or when no random bytes could be had.
    static std::string HashPassword(const QString &text);
    // PBKDF2 iterations of the texts made from now on (600,000 unless
    // changed). False, and nothing changes, outside 1 to 10,000,000. A
    // stored text keeps its own count.
    static bool SetHashIterations(int iterations);
    static int GetHashIterations();

    // The strength grade of the text for the user "admin": 0 refused, 1
    // weak, 2 medium, 3 strong.
    static int GetPasswordLevel(const QString &text);
    // The pictures of the three strength bars, left to right, for a level;
    // any level other than 1 to 3 shows three grey bars.
    static std::array<QString, 3> GetPasswordLevelImages(int level);
    // Paints the three bars (labels with setPixmap) for a level: grey first,
    // then the level's colours.
    template <class TLabel>
    static void ShowPasswordLevel(int level, TLabel *bar1, TLabel *bar2, TLabel *bar3);

    // Opens program folder + "System" unless already open; false when it
    // cannot be opened. The operations below open it when it is closed.
    bool Open();
    void Close();
    bool IsOpen() const;

    // The Password column of the row with ID 0.
    CClientPasswordValue<std::string> ReadStoredHash();
    // Whether the text is the client password. False for an empty text, no
    // row, an unreadable table and a stored text of no known form. A match
    // against the older form replaces it by the current form.
    bool VerifyPassword(const QString &text);
    // The first password: a new row {0, stored form, IsFirstLogin 1, autoLogin}.
    bool CreatePassword(const QString &text, bool autoLogin);
    // A login through the login window: the row becomes {0, stored form of
    // the text, IsFirstLogin 0, autoLogin}.
    bool RecordLogin(const QString &text, bool autoLogin);
    // A password change: new stored form, IsFirstLogin 0, AutoLogin 0.
    bool ChangePassword(const QString &text);

    // Rows of the table: 0 means the first start.
    CClientPasswordValue<int> GetRowCount();
    // The automatic login at start-up: IsFirstLogin 0 and AutoLogin 1; the
    // stored password stays as it is.
    bool RecordAutoLogin();
    // Whether IsFirstLogin of the row with ID 0 is 1.
    CClientPasswordValue<bool> ReadIsFirstLogin();
    // AutoLogin of the row with ID 0.
    bool SetAutoLogin(bool autoLogin);

private:
    // Runs one statement that changes the table; true when it changed a row.
    bool Write(const char *sql, const TableStore::CBindings &bindings);
    // Runs the select-row statement.
    bool ReadRow(TableStore::CSQRuda3Recordset &rs, EClientPasswordRead &eRead);

    std::unique_ptr<talvix::CSystemDBConn> m_pConn;
};

template <class TLabel>
void CClientPasswordStore::ShowPasswordLevel(int level, TLabel *bar1, TLabel *bar2, TLabel *bar3)
{
    TLabel *const bars[] = {bar1, bar2, bar3};
    const std::array<QString, 3> grey = GetPasswordLevelImages(0);
    for (size_t i = 0; i < grey.size(); ++i)
        bars[i]->setPixmap(grey[i]);
    const std::array<QString, 3> images = GetPasswordLevelImages(level);
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i] != grey[i])
            bars[i]->setPixmap(images[i]);
}

} // namespace Talvix
