#include "viewbroker/takeover/Journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/ReadAt.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

namespace {

const char kJournalHead[] = "talvix-takeover 1";

// Whether a journal stands in the open maintain/.
bool JournalStands(int maintain)
{
    struct stat st;
    return maintain >= 0 && ::fstatat(maintain, kJournal, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

const char *const kAsideKinds[] = {"", "configuration", "configuration-after-databases"};

} // namespace

std::string PhaseLine(const char *phase, const std::string &aside, AsideKind kind)
{
    std::string line = phase;
    if (!aside.empty())
        line += " " + aside;
    if (!aside.empty() && kind != AsideKind::Databases)
        line += std::string(" ") + kAsideKinds[static_cast<int>(kind)];
    return line;
}

namespace {

// A waiting picture's line: "p <folder dev> <folder inode> <dev> <inode> <SHA-256> <name>".
const char kPictureMark = 'p';

bool WriteJournalWith(CProgramFolders &folders, const std::string &phase, const std::vector<Item> &items,
                      const std::vector<WaitingPicture> &pictures)
{
    std::string text = std::string(kJournalHead) + "\n" + phase + "\n";
    for (const Item &item : items)
        text += std::string(1, static_cast<char>(item.state)) + " " + item.name + "\n";
    for (const WaitingPicture &picture : pictures) {
        text += std::string(1, kPictureMark) + " " + std::to_string(picture.folder.dev) + " " +
                std::to_string(picture.folder.ino) + " " + std::to_string(picture.file.dev) + " " +
                std::to_string(picture.file.ino) + " " + picture.sha256 + " " + picture.name + "\n";
    }
    return VYR_WritePrivateFileAt(folders.Open(kMaintainPlace), kJournal, text.data(), text.size()) == 0;
}

bool ReadPicture(const std::string &line, WaitingPicture &picture)
{
    std::istringstream words(line.substr(2));
    unsigned long long folderDev = 0, folderIno = 0, dev = 0, ino = 0;
    if (!(words >> folderDev >> folderIno >> dev >> ino >> picture.sha256) || words.get() != ' ' ||
        picture.sha256.size() != 64 || picture.sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
    std::getline(words, picture.name);
    picture.folder = {static_cast<dev_t>(folderDev), static_cast<ino_t>(folderIno), true};
    picture.file = {static_cast<dev_t>(dev), static_cast<ino_t>(ino), true};
    return IsInsidePath(picture.name) && picture.name.find('/') == std::string::npos;
}

// The record a journal's lines after its head hold; false when they hold
// none the program wrote.
bool ParseJournal(const std::vector<std::string> &lines, JournalRecord &record)
{
    record = JournalRecord();
    if (lines.empty())
        return false;
    std::istringstream words(lines[0]);
    std::string word;
    std::vector<std::string> parts;
    while (std::getline(words, word, ' '))
        parts.push_back(word);
    if (parts.empty() || parts.size() > 3)
        return false;
    const std::string &phase = record.phase = parts[0];
    const std::string &aside = record.aside = parts.size() > 1 ? parts[1] : std::string();
    if (parts.size() > 1 && (aside.find('/') != std::string::npos || !IsInsidePath(aside)))
        return false;
    if (parts.size() > 2) {
        const auto known = std::find(std::begin(kAsideKinds) + 1, std::end(kAsideKinds), parts[2]);
        if (known == std::end(kAsideKinds))
            return false;
        record.kind = static_cast<AsideKind>(known - std::begin(kAsideKinds));
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.size() > 2 && line[0] == kPictureMark && line[1] == ' ') {
            WaitingPicture picture;
            if (!ReadPicture(line, picture))
                return false;
            record.pictures.push_back(picture);
            continue;
        }
        if (line.size() < 3 || line[1] != ' ' || std::strchr("nka", line[0]) == nullptr ||
            line.find('/') != std::string::npos || !IsInsidePath(line.substr(2)))
            return false;
        Item item;
        item.state = static_cast<Item::State>(line[0]);
        item.name = line.substr(2);
        record.items.push_back(item);
    }
    return phase == "copy" || phase == "swap" || phase == "failed" || phase == "commit" ||
           (phase == "unplace" && !aside.empty()) || phase == "end";
}

// The journal in the open maintain/: kRead with its record, kMissing when
// none stands, or why it was not read (a journal that holds no record the
// program wrote counts as not read: what it was is not known).
WorkingRead ReadJournal(int maintain, JournalRecord &record, QString &why)
{
    record = JournalRecord();
    std::vector<std::string> lines;
    const std::string shown = std::string(kMaintainDir) + kJournal;
    const WorkingRead read = ReadRecordAt(maintain, kJournal, shown, kJournalHead, lines, why);
    if (read != WorkingRead::kRead || ParseJournal(lines, record))
        return read;
    record = JournalRecord();
    why = NoRecordText(shown);
    return WorkingRead::kUnreadable;
}

// The journal that stands in the maintain/ the folders opened (ReadJournal).
WorkingRead ReadStanding(CProgramFolders &folders, JournalRecord &record, QString &why)
{
    const int maintain = folders.Open(kMaintainPlace);
    if (maintain < 0) {
        record = JournalRecord();
        return WorkingRead::kMissing;
    }
    return ReadJournal(maintain, record, why);
}

// 0 once the journal file is gone for good, else why not.
int RemoveJournalFile(CProgramFolders &folders)
{
    const int maintain = folders.Open(kMaintainPlace);
    if (!JournalStands(maintain))
        return 0;
    if (::unlinkat(maintain, kJournal, 0) != 0)
        return errno;
    return FlushFolder(maintain);
}

// Empty once the journal holds nothing but the pictures that wait (and is
// gone when none does) for good, else why not. One that cannot be read
// stays as it is: the pictures it records would be lost with it.
QString RemoveJournal(CProgramFolders &folders)
{
    JournalRecord record;
    QString why;
    const WorkingRead read = ReadStanding(folders, record, why);
    if (read == WorkingRead::kMissing)
        return QString();
    if (read != WorkingRead::kRead)
        return why;
    int error = 0;
    if (record.pictures.empty())
        error = RemoveJournalFile(folders);
    else if (record.phase != "end" || !record.aside.empty() || !record.items.empty())
        error = WriteJournalWith(folders, "end", std::vector<Item>(), record.pictures) ? 0 : VYR_GetLastError();
    return error == 0 ? QString() : ErrorText(error);
}

} // namespace

bool WriteJournal(CProgramFolders &folders, const std::string &phase, const std::vector<Item> &items, QString *why,
                  bool *unread)
{
    // The pictures it records go on being recorded: a journal that cannot
    // be read is never written anew without them.
    std::vector<WaitingPicture> pictures;
    QString notRead;
    if (unread != nullptr)
        *unread = false;
    if (!WaitingPictures(folders, pictures, notRead)) {
        if (why != nullptr)
            *why = notRead;
        if (unread != nullptr)
            *unread = true;
        return false;
    }
    if (WriteJournalWith(folders, phase, items, pictures))
        return true;
    if (why != nullptr)
        *why = ErrorText(VYR_GetLastError());
    return false;
}

Found FindJournal(CProgramFolders &folders, JournalRecord &record, QString &why)
{
    const int maintain = folders.Open(kMaintainPlace);
    if (maintain < 0)
        return Found::None;
    // A journal write that a kill cut off: the journal is the one before it.
    RemoveTemporariesOf(maintain, kJournal);
    switch (ReadJournal(maintain, record, why)) {
    case WorkingRead::kMissing:
        return Found::None;
    case WorkingRead::kRead:
        return Found::Read;
    case WorkingRead::kWrongKind:
    case WorkingRead::kUnreadable:
        break;
    }
    return Found::Unreadable;
}

bool WaitingPictures(CProgramFolders &folders, std::vector<WaitingPicture> &pictures, QString &why)
{
    JournalRecord record;
    const WorkingRead read = ReadStanding(folders, record, why);
    pictures = record.pictures;
    return read == WorkingRead::kRead || read == WorkingRead::kMissing;
}

bool RecordWaitingPictures(CProgramFolders &folders, const std::vector<WaitingPicture> &pictures, QString *why,
                           bool *unread)
{
    JournalRecord record;
    QString notRead;
    const WorkingRead read = ReadStanding(folders, record, notRead);
    if (unread != nullptr)
        *unread = read != WorkingRead::kRead && read != WorkingRead::kMissing;
    if (read != WorkingRead::kRead && read != WorkingRead::kMissing) {
        if (why != nullptr)
            *why = notRead;
        return false;
    }
    if (read == WorkingRead::kMissing)
        record.phase = "end";
    int error = 0;
    if (pictures.empty() && record.phase == "end" && record.aside.empty() && record.items.empty())
        error = RemoveJournalFile(folders);
    else if (!WriteJournalWith(folders, PhaseLine(record.phase.c_str(), record.aside, record.kind), record.items,
                               pictures))
        error = VYR_GetLastError();
    if (error != 0 && why != nullptr)
        *why = ErrorText(error);
    return error == 0;
}

void EndJournal(CProgramFolders &folders, const std::string &aside, AsideKind kind,
                const std::vector<Item> &leftovers, QString &fatal)
{
    if ((!aside.empty() || !leftovers.empty()) && WriteJournal(folders, PhaseLine("end", aside, kind), leftovers))
        return;
    // A journal that stood through a run would act on that run's work at the
    // next start: when it cannot go, the start cannot go on.
    const QString why = RemoveJournal(folders);
    if (!why.isEmpty())
        fatal = QStringLiteral("The record of a restore (maintain/%1) could not be removed for good (%2). "
                               "Check the program folder's disk before the next start.")
                    .arg(QString::fromLatin1(kJournal), why);
}

bool JoinEarlierLeftovers(CProgramFolders &folders, std::vector<Item> &items, QString &why)
{
    JournalRecord earlier;
    const WorkingRead read = ReadStanding(folders, earlier, why);
    if (read != WorkingRead::kRead && read != WorkingRead::kMissing)
        return false;
    if (read == WorkingRead::kRead && earlier.phase == "end") {
        for (const Item &left : earlier.items) {
            if (std::none_of(items.begin(), items.end(), [&left](const Item &item) { return item.name == left.name; }))
                items.push_back(left);
        }
    }
    return true;
}

bool IsTakeOverUnderWay(const std::string &program)
{
    CProgramFolders folders(program);
    JournalRecord record;
    QString why;
    // One that cannot be read is the recovery's to tell: under way all the same.
    switch (ReadStanding(folders, record, why)) {
    case WorkingRead::kMissing:
        return false;
    case WorkingRead::kRead:
        return record.phase != "end";
    case WorkingRead::kWrongKind:
    case WorkingRead::kUnreadable:
        break;
    }
    return true;
}

void NoticeShown(const std::string &program)
{
    CProgramFolders folders(program);
    JournalRecord record;
    QString why;
    if (ReadStanding(folders, record, why) != WorkingRead::kRead || record.phase != "end" || record.aside.empty())
        return;
    // Failing here, it is told once more at the next start.
    if (record.items.empty())
        RemoveJournal(folders);
    else
        WriteJournal(folders, "end", record.items);
}

} // namespace takeover
} // namespace ViewBroker
