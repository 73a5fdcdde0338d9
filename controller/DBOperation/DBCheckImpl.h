#pragma once
// The database check of the start-up: "Entity" and "Local" must be sound
// (a damaged one is kept aside as "<name>.bad" and made again; one that
// cannot be read at all is left as it is and ends the start), the three
// database files must exist (each is made again from its shipped schema
// when missing), and a database is brought up to date through the database
// update library when the check operation asks for it.
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "viewbroker/DBOperation.h"

namespace talvix {

class CDBCheckImpl : public ViewBroker::CBaseDBCheckImpl, public ViewBroker::CDBCheckImplHelper
{
public:
    CDBCheckImpl() = default;
    ~CDBCheckImpl() override = default;

    bool CheckDBExisted() override;
    QString GetErrorMessage() override;
    // Takes strFirst over as strSecond once strFirst passed the check of
    // the database it is named after.
    bool UpdateDB(QString &strError, const std::string &strFirst,
                  const std::string &strSecond) override;

    // What the check did that the user must be told of (a damaged database
    // kept aside and made again, at this start or at an earlier one that was
    // cut off before it told it), one text each.
    QStringList GetNotices() const { return m_notices; }
    // The caller has shown GetNotices to the operator: the records of those
    // replacements go. Until then every start tells them again.
    void NoticesShown();

private:
    // Why a damaged database was not replaced: what failed, with its error;
    // stranded, where it is kept when it could not be put back under its
    // own name.
    struct NotReplaced
    {
        std::string why;
        std::string stranded;
    };

    // False when the database cannot be read at all (left as it is) or when
    // a damaged one could not be kept aside; a damaged one is kept aside
    // only when bKeepAside.
    bool KeepAsideWhenDamaged(const std::string &program, const char *name, bool bKeepAside);
    // Replaces the damaged database name (where any link leads: file) by an
    // empty one made from its schema, the damaged file kept as kept with its
    // log, under a record written before the replacement shows: 0, the
    // error of a flush when that is not on the disk, or -1 when it is left
    // as it was (failure says why).
    static int ReplaceDamaged(const std::string &program, const char *name, std::string &file, std::string &kept,
                              NotReplaced &failure);
    // The start's message box for a database that could not be replaced.
    static QString NotReplacedText(const char *name, const std::string &path, const std::string &file,
                                   const NotReplaced &failure);
    // Notices of what earlier starts replaced and never told.
    void TellEarlierReplacements(const std::string &program);

    QString m_strErrorMsg;
    QStringList m_notices;
    std::string m_program;
    std::vector<std::string> m_told; // the databases whose replacement GetNotices tells
};

} // namespace talvix
