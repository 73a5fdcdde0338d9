#include "Leftovers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "DBExportImpl.h"
#include "StartUpLog.h"
#include "vyr/vyr.h"

namespace Talvix {

namespace {

struct Leftover
{
    const char *folder;  // in the program folder; "" for the folder itself
    QString pattern;     // a name pattern of QDir
    bool bSubfolders;    // also in every folder below it (links not followed)
};

QFileInfoList Find(const QString &folder, const Leftover &leftover)
{
    const QDir::Filters filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (!leftover.bSubfolders)
        return QDir(folder).entryInfoList(QStringList(leftover.pattern), filters);
    QFileInfoList found;
    QDirIterator it(folder, QStringList(leftover.pattern), filters, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        found << it.fileInfo();
    }
    return found;
}

} // namespace

void RemoveLeftoversOfKilledRuns(const QString &programDir)
{
    const Leftover kLeftovers[] = {
        // An export's private copies of the databases and their key.
        {"maintain", QLatin1String(talvix::kExportStagingPrefix) + QLatin1Char('*'), false},
        // The private-file writer's temporaries: configuration files, keys,
        // databases and their copies, wherever in the folder they are written.
        {"", QStringLiteral("*" VYR_PRIVATE_TEMP_MARK "??????"), true},
    };
    for (const Leftover &leftover : kLeftovers) {
        for (const QFileInfo &entry : Find(programDir + QLatin1String(leftover.folder), leftover)) {
            // A folder goes with what is in it; links are removed, never followed.
            const bool removed = entry.isDir() && !entry.isSymLink()
                                     ? QDir(entry.filePath()).removeRecursively()
                                     : QFile::remove(entry.filePath());
            const QByteArray path = entry.filePath().toUtf8();
            if (removed)
                StartUpInfo(Zezoz::FormatLogText("Removed [%s], left by a run that was cut off.", path.constData()),
                            ZEZOZ_LOCATION("ui/TalvixApplication/Leftovers",
                                           "void Talvix::RemoveLeftoversOfKilledRuns(const QString &)"));
            else
                StartUpError(Zezoz::FormatLogText("Failed to remove [%s], left by a run that was cut off.",
                                                  path.constData()),
                             ZEZOZ_LOCATION("ui/TalvixApplication/Leftovers",
                                            "void Talvix::RemoveLeftoversOfKilledRuns(const QString &)"));
        }
    }
}

} // namespace Talvix
