#include "Leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DBExportImpl.h"
#include "StartUpLog.h"

namespace Talvix {

namespace {

struct Leftover
{
    const char *folder;  // in the program folder; "" for the folder itself
    QString pattern;     // a name pattern of QDir
};

} // namespace

void RemoveLeftoversOfKilledRuns(const QString &programDir)
{
    const Leftover kLeftovers[] = {
        // An export's private copies of the databases and their key.
        {"maintain", QLatin1String(talvix::kExportStagingPrefix) + QLatin1Char('*')},
    };
    for (const Leftover &leftover : kLeftovers) {
        const QDir folder(programDir + QLatin1String(leftover.folder));
        const QFileInfoList found =
            folder.entryInfoList(QStringList(leftover.pattern),
                                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : found) {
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
