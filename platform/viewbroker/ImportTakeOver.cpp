#include "viewbroker/ImportTakeOver.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "callrecorder/Injection.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/DBOperation.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

std::string Utf8(const QString &text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const std::string &text) { return QString::fromUtf8(text.c_str()); }

bool MakeDir(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    struct stat st;
    return errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

const char kManifestHead[] = "talvix-import 1";
const char kJournalHead[] = "talvix-takeover 1";
const char kDBFilesDir[] = "dbfiles/";
const char kTakeOverNew[] = ".takeover-new";
const char kTakeOverOld[] = ".takeover-old";
const char *const kJournals[] = {"-wal", "-shm", "-journal"};

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsRegular(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SyncPath(const std::string &path, bool folder)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

void SyncFolder(const std::string &folder) { SyncPath(folder, true); }

void RemoveTree(const std::string &path) { QDir(FromUtf8(path)).removeRecursively(); }

// A relative path that stays inside the folder it is joined to.
bool IsInsidePath(const std::string &path)
{
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos ||
        path.find('\\') != std::string::npos)
        return false;
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == "." || part == "..")
            return false;
    }
    return path.back() != '/';
}

// Every regular file under folder (ending in '/'), as paths relative to it,
// sorted; false when something else (a link, a device) is there.
bool ListFiles(const std::string &folder, std::vector<std::string> &files)
{
    const QString base = FromUtf8(folder);
    QDirIterator it(base, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    bool ok = true;
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            ok = false;
        else if (info.isFile())
            files.push_back(Utf8(info.filePath().mid(base.size())));
        else if (!info.isDir())
            ok = false;
    }
    std::sort(files.begin(), files.end());
    return ok;
}

bool HashFile(const std::string &path, qint64 &size, std::string &hex)
{
    QFile file(FromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    size = file.size();
    hex = hash.result().toHex().toStdString();
    return true;
}

bool ReadText(const std::string &path, std::string &text)
{
    QFile file(FromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = file.readAll().toStdString();
    return file.error() == QFile::NoError;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The files of the pending import (relative to its files/), when its
// manifest lists exactly them with their sizes and checksums.
bool VerifyPending(const std::string &pending, std::vector<std::string> &files, QString &why)
{
    std::string text;
    if (!ReadText(pending + kManifest, text)) {
        why = QStringLiteral("its list of files is missing");
        return false;
    }
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty() || lines[0] != kManifestHead) {
        why = QStringLiteral("its list of files cannot be read");
        return false;
    }
    std::map<std::string, std::pair<qint64, std::string>> listed;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::istringstream line(lines[i]);
        long long size = -1;
        std::string hex;
        if (!(line >> size >> hex) || line.get() != ' ') {
            why = QStringLiteral("its list of files cannot be read");
            return false;
        }
        std::string path;
        std::getline(line, path);
        if (!IsInsidePath(path) || size < 0 || !listed.emplace(path, std::make_pair(size, hex)).second) {
            why = QStringLiteral("its list of files cannot be read");
            return false;
        }
    }
    std::vector<std::string> present;
    if (!ListFiles(pending + kFilesDir, present)) {
        why = QStringLiteral("it holds something that is not a file");
        return false;
    }
    std::vector<std::string> kept;
    for (const std::string &file : present) {
        if (listed.count(file) != 0) {
            kept.push_back(file);
            continue;
        }
        // A log that reading a database of the set left beside it when the
        // start was killed: the set is only read, so it holds nothing.
        bool log = false;
        for (const char *suffix : kJournals) {
            const size_t length = std::strlen(suffix);
            log = log || (file.size() > length && file.compare(file.size() - length, length, suffix) == 0 &&
                          listed.count(file.substr(0, file.size() - length)) != 0);
        }
        if (!log) {
            why = QStringLiteral("the file %1 is not in its list").arg(FromUtf8(file));
            return false;
        }
        unlink((pending + kFilesDir + file).c_str());
    }
    for (const auto &entry : listed) {
        qint64 size = 0;
        std::string hex;
        if (!HashFile(pending + kFilesDir + entry.first, size, hex)) {
            why = QStringLiteral("the file %1 is missing").arg(FromUtf8(entry.first));
            return false;
        }
        if (size != entry.second.first || hex != entry.second.second) {
            why = QStringLiteral("the file %1 is not as it was imported").arg(FromUtf8(entry.first));
            return false;
        }
    }
    files = kept;
    return true;
}

// One database, or one file that goes with the databases, of a takeover.
struct Item
{
    enum State : char { Untouched = 'n', Kept = 'k', Added = 'a' };
    std::string name;   // the user's name of it, relative to the program folder
    std::string copy;   // its copy in the pending import (empty when recovering)
    bool database = false;
    State state = Untouched;

    std::string Target(const std::string &program) const { return program + name; }
    std::string New(const std::string &program) const { return program + name + kTakeOverNew; }
    std::string Old(const std::string &program) const { return program + name + kTakeOverOld; }
};

std::string JournalPath(const std::string &program) { return program + kMaintainDir + kJournal; }

bool WriteJournal(const std::string &program, const std::string &phase, const std::vector<Item> &items)
{
    std::string text = std::string(kJournalHead) + "\n" + phase + "\n";
    for (const Item &item : items)
        text += std::string(1, static_cast<char>(item.state)) + " " + item.name + "\n";
    return VYR_WritePrivateFile(JournalPath(program).c_str(), text.data(), text.size(), 0) == 0;
}

bool ReadJournal(const std::string &program, std::string &phase, std::string &aside, std::vector<Item> &items)
{
    std::string text;
    if (!ReadText(JournalPath(program), text))
        return false;
    const std::vector<std::string> lines = Lines(text);
    if (lines.size() < 2 || lines[0] != kJournalHead)
        return false;
    const size_t space = lines[1].find(' ');
    phase = lines[1].substr(0, space);
    aside = space == std::string::npos ? std::string() : lines[1].substr(space + 1);
    if (!aside.empty() && (aside.find('/') != std::string::npos || !IsInsidePath(aside)))
        return false;
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.size() < 3 || line[1] != ' ' || std::strchr("nka", line[0]) == nullptr ||
            line.find('/') != std::string::npos || !IsInsidePath(line.substr(2)))
            return false;
        Item item;
        item.state = static_cast<Item::State>(line[0]);
        item.name = line.substr(2);
        items.push_back(item);
    }
    return phase == "copy" || phase == "swap" || phase == "failed" || phase == "commit";
}

void RemoveJournal(const std::string &program)
{
    unlink(JournalPath(program).c_str());
    SyncFolder(program + kMaintainDir);
}

void RemoveLogsOf(const std::string &path)
{
    for (const char *suffix : kJournals)
        unlink((path + suffix).c_str());
}

// Removes the copy made beside the target, a half-written one too.
void RemoveNew(const std::string &program, const Item &item)
{
    const std::string made = item.New(program);
    if (IsRegular(made))
        unlink(made.c_str());
    const QString prefix = FromUtf8(item.name + kTakeOverNew + VYR_PRIVATE_TEMP_MARK);
    const QStringList temps = QDir(FromUtf8(program)).entryList(
        QStringList(prefix + QStringLiteral("??????")), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &temp : temps)
        unlink((program + Utf8(temp)).c_str());
}

// Puts every original back and removes what the takeover made. An original
// whose rename fails stays where it is, under its kept name: false, and
// fatal names it.
bool RollBack(const std::string &program, const std::vector<Item> &items, QString &fatal)
{
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        const std::string target = item->Target(program);
        const std::string old = item->Old(program);
        if (item->state == Item::Kept && Exists(old)) {
            // A log beside the target belongs to the new file that goes.
            RemoveLogsOf(target);
            if (rename(old.c_str(), target.c_str()) != 0) {
                fatal = QStringLiteral("The file %1 that was in use before a restore could not be put back (%2). "
                                       "It is kept as %3 in the program folder.")
                            .arg(FromUtf8(item->name), QString::fromLocal8Bit(strerror(errno)),
                                 FromUtf8(item->name + kTakeOverOld));
                SyncFolder(program);
                return false;
            }
            // Both names were one file when the new one had not replaced it yet.
            if (Exists(old))
                unlink(old.c_str());
        } else if (item->state == Item::Added && Exists(target)) {
            RemoveLogsOf(target);
            unlink(target.c_str());
        }
        RemoveNew(program, *item);
    }
    SyncFolder(program);
    return true;
}

// The files of the pending import that go to the program folder (databases
// and their files), in the order they are taken over.
std::vector<Item> ItemsOf(const std::string &pending, const std::vector<std::string> &files)
{
    std::vector<Item> databases, companions;
    const std::string dbfiles = kDBFilesDir;
    for (const std::string &file : files) {
        Item item;
        item.copy = pending + kFilesDir + file;
        if (file.find('/') == std::string::npos && !IsProfileName(file)) {
            item.name = file;
            item.database = true;
            databases.push_back(item);
        } else if (file.compare(0, dbfiles.size(), dbfiles) == 0 &&
                   file.find('/', dbfiles.size()) == std::string::npos) {
            item.name = file.substr(dbfiles.size());
            companions.push_back(item);
        }
    }
    databases.insert(databases.end(), companions.begin(), companions.end());
    return databases;
}

bool GoesToMaintain(const std::string &file)
{
    if (file.compare(0, std::strlen(kDBFilesDir), kDBFilesDir) == 0)
        return false;
    // Never over the files this takeover keeps in maintain/ itself.
    const std::string first = file.substr(0, file.find('/'));
    if (first[0] == '.' || first.compare(0, std::strlen(kPendingDir), kPendingDir) == 0 ||
        first.compare(0, std::strlen(kJournal), kJournal) == 0)
        return false;
    return file.find('/') != std::string::npos || IsProfileName(file);
}

// The end of a takeover that got through (every new file in place): the
// kept originals go, the configuration files and pictures of the import go
// to maintain/ for the configuration step, and the pending import goes.
// Each step can be done again after a kill.
void Finish(const std::string &program, const std::vector<Item> &items)
{
    for (const Item &item : items) {
        const std::string old = item.Old(program);
        if (Exists(old))
            unlink(old.c_str());
        RemoveNew(program, item);
    }
    SyncFolder(program);
    const std::string maintain = program + kMaintainDir;
    const std::string pending = maintain + kPendingDir + "/";
    std::vector<std::string> files;
    ListFiles(pending + kFilesDir, files);
    std::set<std::string> synced;
    for (const std::string &file : files) {
        if (!GoesToMaintain(file))
            continue;
        const size_t slash = file.rfind('/');
        std::string folder = maintain;
        if (slash != std::string::npos) {
            std::istringstream parts(file.substr(0, slash));
            std::string part;
            while (std::getline(parts, part, '/') && MakeDir(folder + part))
                folder += part + "/";
        }
        rename((pending + kFilesDir + file).c_str(), (maintain + file).c_str());
        synced.insert(folder);
    }
    for (const std::string &folder : synced)
        SyncFolder(folder);
    RemoveTree(pending);
    SyncFolder(maintain);
    RemoveJournal(program);
}

// The name the pending import is set aside under when its takeover fails:
// the first free one of "import.failed", "import.failed.1", ... in maintain/.
std::string FreeAsideName(const std::string &program)
{
    const std::string base = std::string(kPendingDir) + kFailedSuffix;
    for (int n = 0; n < 1000; ++n) {
        const std::string name = base + (n == 0 ? std::string() : "." + std::to_string(n));
        if (!Exists(program + kMaintainDir + name))
            return name;
    }
    return base;
}

// Sets the pending import aside (as aside in maintain/, or the next free
// name) so that no later start applies it; answers where it is, relative
// to the program folder, or empty when it had to be removed.
QString SetAside(const std::string &program, const std::string &aside)
{
    const std::string maintain = program + kMaintainDir;
    const std::string pending = maintain + kPendingDir;
    std::string kept = maintain + aside;
    if (aside.empty() ||
        renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) != 0) {
        if (VYR_KeepAside(pending.c_str(), kFailedSuffix, &kept) != 0) {
            RemoveTree(pending);
            SyncFolder(maintain);
            return QString();
        }
    }
    SyncFolder(maintain);
    return FromUtf8(kept.substr(program.size()));
}

QString SetAsideNotice(const QString &why, const QString &kept)
{
    QString text = QStringLiteral("The imported databases were not taken over");
    text += why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why;
    text += QStringLiteral(" The databases in use are kept.");
    if (kept.isEmpty())
        text += QStringLiteral(" The import could not be kept and was removed.");
    else
        text += QStringLiteral(" The import is kept as \"%1\" in the program folder and is not applied at a "
                               "later start.")
                    .arg(kept);
    return text;
}

// A takeover that cannot go on: the originals back, the import aside.
void Fail(const std::string &program, std::vector<Item> &items, const QString &why, CStartResult &result)
{
    // The name it goes to is recorded first, so that a start after a kill
    // can still say where it is.
    const std::string aside = FreeAsideName(program);
    WriteJournal(program, "failed " + aside, items);
    if (!RollBack(program, items, result.fatal))
        return;
    const QString kept = SetAside(program, aside);
    RemoveJournal(program);
    result.notice = SetAsideNotice(why, kept);
}

} // namespace

bool MakePending(const std::string &set, const std::string &maintain, QString &why)
{
    std::vector<std::string> files;
    if (!ListFiles(set + kFilesDir, files)) {
        why = QStringLiteral("the imported files are not plain files");
        return false;
    }
    std::string manifest = std::string(kManifestHead) + "\n";
    std::set<std::string> folders = {set, set + kFilesDir};
    for (const std::string &file : files) {
        const std::string path = set + kFilesDir + file;
        qint64 size = 0;
        std::string hex;
        if (!SyncPath(path, false) || !HashFile(path, size, hex)) {
            why = QStringLiteral("the file %1 cannot be read back").arg(FromUtf8(file));
            return false;
        }
        manifest += std::to_string(size) + " " + hex + " " + file + "\n";
        for (size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
            folders.insert(set + kFilesDir + file.substr(0, slash));
    }
    if (VYR_WritePrivateFile((set + kManifest).c_str(), manifest.data(), manifest.size(), 0) != 0) {
        why = QStringLiteral("the list of imported files cannot be written");
        return false;
    }
    for (const std::string &folder : folders) {
        if (!SyncPath(folder, true)) {
            why = QStringLiteral("the imported files cannot be written to the disk");
            return false;
        }
    }
    // One rename makes the whole set pending; an earlier pending import is
    // replaced whole, never merged with.
    const std::string pending = maintain + kPendingDir;
    std::string from = set;
    from.pop_back();
    int rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, pending.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EEXIST)
        rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, pending.c_str(), RENAME_EXCHANGE);
    if (rc != 0) {
        why = QStringLiteral("the imported files cannot be made ready for the next start (%1)")
                  .arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    SyncFolder(maintain);
    return true;
}

void Recover(const std::string &program, CStartResult &result)
{
    // A journal write that a kill cut off: the journal is the one before it.
    const QStringList temps = QDir(FromUtf8(program + kMaintainDir))
                                  .entryList(QStringList(QString::fromLatin1(kJournal) +
                                                         QStringLiteral(VYR_PRIVATE_TEMP_MARK "??????")),
                                             QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &temp : temps)
        unlink((program + kMaintainDir + Utf8(temp)).c_str());
    if (!Exists(JournalPath(program)))
        return;
    std::string phase, aside;
    std::vector<Item> items;
    if (!ReadJournal(program, phase, aside, items)) {
        result.fatal = QStringLiteral("The record of a restore that was cut off (maintain/%1) cannot be read; "
                                      "the databases may be mixed. Check the program folder before the next start.")
                           .arg(QString::fromLatin1(kJournal));
        return;
    }
    if (phase == "commit") {
        Finish(program, items);
        result.applied = true;
        return;
    }
    if (!RollBack(program, items, result.fatal))
        return;
    if (phase == "failed") {
        // It failed before the kill: it is not tried again.
        if (Exists(program + kMaintainDir + kPendingDir))
            result.notice = SetAsideNotice(QString(), SetAside(program, aside));
        else if (!aside.empty() && Exists(program + kMaintainDir + aside))
            result.notice = SetAsideNotice(QString(), FromUtf8(kMaintainDir + aside));
        RemoveJournal(program);
        return;
    }
    // Cut off by the kill alone: taken over again at this start.
    RemoveJournal(program);
}

void TakeOverPending(CDBCheckImplHelper *helper, const std::string &program, CStartResult &result)
{
    const std::string maintain = program + kMaintainDir;
    const std::string pending = maintain + kPendingDir + "/";
    if (!Exists(pending))
        return;
    std::vector<std::string> files;
    QString why;
    if (!VerifyPending(pending, files, why)) {
        RemoveTree(pending);
        SyncFolder(maintain);
        result.notice = QStringLiteral("An import left for this start was incomplete (%1) and is removed. The "
                                       "databases in use are kept.")
                            .arg(why);
        return;
    }
    std::vector<Item> items = ItemsOf(pending, files);
    if (items.empty()) {
        Finish(program, items);
        result.applied = true;
        return;
    }
    if (helper == nullptr || !WriteJournal(program, "copy", items))
        return Fail(program, items, QStringLiteral("Failed to begin the takeover."), result);

    // Every copy is made beside the file it replaces before any is put in
    // place: a failure here changes nothing in use.
    for (Item &item : items) {
        const QString name = FromUtf8(item.name);
        const std::string target = item.Target(program);
        if (Exists(item.Old(program)))
            return Fail(program, items,
                        QStringLiteral("The file %1 is in the way.").arg(FromUtf8(item.name + kTakeOverOld)),
                        result);
        RemoveNew(program, item);
        if (item.database) {
            // A log of the file in use must not outlive it.
            if (!TableStore::CSQRuda3Conn::SettleJournal(target))
                return Fail(program, items, QStringLiteral("Failed to settle the journal of database %1.").arg(name),
                            result);
            QString error;
            if (!helper->UpdateDB(error, item.copy, item.New(program)))
                return Fail(program, items,
                            error.isEmpty() ? QStringLiteral("Failed to update database %1.").arg(name) : error,
                            result);
        } else if (!CopyFilePrivately(item.copy, item.New(program))) {
            return Fail(program, items, QStringLiteral("Failed to copy file %1.").arg(name), result);
        }
    }
    for (Item &item : items)
        item.state = Exists(item.Target(program)) ? Item::Kept : Item::Added;
    if (!WriteJournal(program, "swap", items)) {
        for (Item &item : items)
            item.state = Item::Untouched;
        return Fail(program, items, QStringLiteral("Failed to record the takeover."), result);
    }
    // Then all are put in place, each replaced file kept under a second name.
    for (Item &item : items) {
        const QString name = FromUtf8(item.name);
        const std::string target = item.Target(program);
        if (item.state == Item::Kept && link(target.c_str(), item.Old(program).c_str()) != 0)
            return Fail(program, items, QStringLiteral("Failed to keep the file %1 that is replaced.").arg(name),
                        result);
        if (DBOperationInjections().Take("TakeOver", nullptr) ||
            rename(item.New(program).c_str(), target.c_str()) != 0)
            return Fail(program, items, QStringLiteral("Failed to put the file %1 in place.").arg(name), result);
    }
    SyncFolder(program);
    // The replaced files go only once every new database opened.
    for (const Item &item : items) {
        std::string whyNot;
        if (item.database &&
            !TableStore::CSQRuda3Conn::CheckDatabase(item.Target(program), std::vector<std::string>(), &whyNot))
            return Fail(program, items,
                        QStringLiteral("The database %1 does not open: %2.")
                            .arg(FromUtf8(item.name), FromUtf8(whyNot)),
                        result);
    }
    if (!WriteJournal(program, "commit", items))
        return Fail(program, items, QStringLiteral("Failed to record the takeover."), result);
    Finish(program, items);
    result.applied = true;
}

} // namespace takeover
} // namespace ViewBroker
