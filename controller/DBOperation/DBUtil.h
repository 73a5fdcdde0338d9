#pragma once
// Reset of the databases: the start-up removes "Entity" and "System" when
// the user asked for a reset; the database check then makes them again.
#include <string>
#include <vector>

#include <QString>

namespace talvix {

// Module 0 error code of a path longer than 260 bytes.
const int kFilePathTooLong = 52;

// The key the device plug-in seals the device passwords with: it travels
// with the plug-in's database "Device" in an exported archive, since those
// passwords cannot be read without it.
const char kDevicePluginKeyFile[] = "DevicePlugin.key";

// The path limit of the export and the import: true for at most 260 bytes;
// otherwise the last error becomes module 0, code 52, the path is logged and
// the answer is false. A longer path is refused, never cut.
bool IsFilePathValid(const std::string &path);

// The tables each of the client's own databases ("Entity", "System",
// "Local") must hold; none for another name.
std::vector<std::string> TablesOfDatabase(const std::string &name);

// Whether the database file can be trusted as the database name: it opens,
// passes the quick check and holds the tables of its name. The reason why
// not goes to strWhy.
bool IsSoundDatabase(const std::string &path, const std::string &name, std::string &strWhy);

// A configuration file that an import would refuse: its name in an archive
// and why it cannot be used.
struct UnusableConfigurationFile
{
    QString name;
    QString why;
};

// The configuration files of folder, named as in an archive ("Setup.xml",
// "DESetup.xml", "CustomWidgetLayout.xml", in that order), that are not what
// the program reads under their names. The import refuses an archive that
// holds one, and the export leaves such a file out: one rule for both, so
// that an archive the export writes is one the import takes.
std::vector<UnusableConfigurationFile> UnusableConfigurationFiles(const QString &folder);

class CDBUtil
{
public:
    // Removes "Entity" and "System" of the program folder, each with the
    // journal files beside it. False when a file that exists could not be
    // removed (a missing file is no failure); a database whose journal stays
    // is kept. strMessage is not written.
    static bool RevertDefaultDB(QString &strMessage);
};

} // namespace talvix
