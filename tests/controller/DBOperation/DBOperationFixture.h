#pragma once
// A program folder of its own (bin/) as a start leaves it: "Entity",
// "Local", "System" and the device plug-in's "Device" made from the shipped
// schemas (which lie beside them) and the plug-in's key; a folder for the
// user's archives (user/), and TMPDIR pointed at tmp/ so that a test sees
// every temporary folder the operations leave behind. The import finds the
// device plug-in's database operation registered for "Device".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "DBImportImpl.h"
#include "DeviceDBOperation.h"
#include "ProgramFolder.h"

namespace talvix {
namespace test {

// One entry of an archive a test makes.
struct ZipEntry
{
    enum Kind { File, Link, Folder };
    std::string name;
    std::string data; // the contents, or the target of a link
    Kind kind = File;
};

void MakeZip(const std::string &path, const std::vector<ZipEntry> &entries);
// Entry names of an archive, in archive order; empty when it cannot be read.
std::vector<std::string> ZipEntryNames(const std::string &path);

// A small SQLite database at path holding text in its table Marker (added
// to a database already there).
void MakeMarkedDB(const QString &path, const std::string &text);
// The text of the table Marker, or "" when there is none.
std::string ReadMarker(const QString &path);
void WriteFile(const QString &path, const QByteArray &data);
// A data-encryption set-up as the program writes it.
QByteArray DESetupText();
// The key file of the device plug-in, of one repeated byte.
QByteArray KeyBytes(char byte);
QByteArray ReadFile(const QString &path);
// Permission bits of the file (not following a link); 0 when missing.
unsigned Mode(const QString &path);

class DBOperationTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Everything left in the temporary folder.
    QStringList TempLeft() const;
    // Everything in the program folder's "maintain/", with sub-folders as "dir/name".
    QStringList MaintainFiles() const;
    // The files of the import pending for the next start, laid out as in
    // "maintain/" (relative to "maintain/import/files/").
    QStringList PendingFiles() const;
    QString Pending(const QString &file) const { return m_program + "maintain/import/files/" + file; }
    QString Program(const QString &name) const { return m_program + name; }
    // A fresh database at path made from the shipped schema of name
    // ("Entity", "Local", "System"), holding text in its table Marker.
    void MakeClientDB(const QString &path, const char *name, const std::string &text) const;
    // The bytes of such a database ("Device" too).
    std::string ClientDBBytes(const char *name, const std::string &text) const;
    // The three files an archive brings only together, as entries: "Entity"
    // and "Device" holding text in their table Marker, and a key.
    std::vector<ZipEntry> DeviceSet(const std::string &text, char keyByte = 'i') const;
    // Leaves a pending import in maintain/ as an import would, holding
    // these files (relative to its files/) under a list that matches them.
    void MakePendingImport(const std::vector<std::pair<std::string, QByteArray>> &files) const;
    QString User(const QString &name) const { return m_user + name; }

    // Every file under base (ending in '/'), relative to it, sorted.
    static QStringList FilesUnder(const QString &base);

    ProgramFolder m_folder;
    QString m_root;
    QString m_program;
    QString m_user;
    QString m_temp;
    QByteArray m_oldTmpDir;
    bool m_hadTmpDir = false;
    DevicePlugin::CDeviceDBOperation m_devicePlugin;
    DBOperationMap m_plugins; // what the import takes as the plug-ins' database operations
};

} // namespace test
} // namespace talvix
