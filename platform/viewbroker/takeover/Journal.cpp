#include "viewbroker/takeover/Journal.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QString>
#include <QStringList>

#include "viewbroker/ImportTakeOver.h"
#include "viewbroker/takeover/Files.h"
#include "viewbroker/takeover/SetAside.h"
#include "viewbroker/takeover/TakeOver.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

namespace {

const char kJournalHead[] = "talvix-takeover 1";

std::string JournalPath(const std::string &program) { return program + kMaintainDir + kJournal; }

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

bool WriteJournalWith(const std::string &program, const std::string &phase, const std::vector<Item> &items,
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
    return VYR_WritePrivateFile(JournalPath(program).c_str(), text.data(), text.size(), 0) == 0;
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

bool ReadJournal(const std::string &program, std::string &phase, std::string &aside, AsideKind &kind,
                 std::vector<Item> &items, std::vector<WaitingPicture> *pictures = nullptr)
{
    std::string text;
    if (!ReadText(JournalPath(program), text))
        return false;
    const std::vector<std::string> lines = Lines(text);
    if (lines.size() < 2 || lines[0] != kJournalHead)
        return false;
    std::istringstream words(lines[1]);
    std::string word;
    std::vector<std::string> parts;
    while (std::getline(words, word, ' '))
        parts.push_back(word);
    if (parts.empty() || parts.size() > 3)
        return false;
    phase = parts[0];
    aside = parts.size() > 1 ? parts[1] : std::string();
    if (parts.size() > 1 && (aside.find('/') != std::string::npos || !IsInsidePath(aside)))
        return false;
    kind = AsideKind::Databases;
    if (parts.size() > 2) {
        const auto known = std::find(std::begin(kAsideKinds) + 1, std::end(kAsideKinds), parts[2]);
        if (known == std::end(kAsideKinds))
            return false;
        kind = static_cast<AsideKind>(known - std::begin(kAsideKinds));
    }
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.size() > 2 && line[0] == kPictureMark && line[1] == ' ') {
            WaitingPicture picture;
            if (!ReadPicture(line, picture))
                return false;
            if (pictures != nullptr)
                pictures->push_back(picture);
            continue;
        }
        if (line.size() < 3 || line[1] != ' ' || std::strchr("nka", line[0]) == nullptr ||
            line.find('/') != std::string::npos || !IsInsidePath(line.substr(2)))
            return false;
        Item item;
        item.state = static_cast<Item::State>(line[0]);
        item.name = line.substr(2);
        items.push_back(item);
    }
    return phase == "copy" || phase == "swap" || phase == "failed" || phase == "commit" ||
           (phase == "unplace" && !aside.empty()) || phase == "end";
}

// 0 once the journal file is gone for good, else why not.
int RemoveJournalFile(const std::string &program)
{
    if (!Exists(JournalPath(program)))
        return 0;
    if (unlink(JournalPath(program).c_str()) != 0)
        return errno;
    return SyncFolder(MaintainFolder(program));
}

// 0 once the journal holds nothing but the pictures that wait (and is gone
// when none does) for good, else why not.
int RemoveJournal(const std::string &program)
{
    std::string phase, aside;
    AsideKind kind = AsideKind::Databases;
    std::vector<Item> items;
    std::vector<WaitingPicture> pictures;
    if (!Exists(JournalPath(program)) || !ReadJournal(program, phase, aside, kind, items, &pictures) ||
        pictures.empty())
        return RemoveJournalFile(program);
    if (phase == "end" && aside.empty() && items.empty())
        return 0;
    return WriteJournalWith(program, "end", std::vector<Item>(), pictures) ? 0 : VYR_GetLastError();
}

} // namespace

bool WriteJournal(const std::string &program, const std::string &phase, const std::vector<Item> &items)
{
    return WriteJournalWith(program, phase, items, WaitingPictures(program));
}

std::vector<WaitingPicture> WaitingPictures(const std::string &program)
{
    std::string phase, aside;
    AsideKind kind = AsideKind::Databases;
    std::vector<Item> items;
    std::vector<WaitingPicture> pictures;
    if (!Exists(JournalPath(program)) || !ReadJournal(program, phase, aside, kind, items, &pictures))
        return std::vector<WaitingPicture>();
    return pictures;
}

bool RecordWaitingPictures(const std::string &program, const std::vector<WaitingPicture> &pictures)
{
    std::string phase = "end", aside;
    AsideKind kind = AsideKind::Databases;
    std::vector<Item> items;
    std::vector<WaitingPicture> recorded;
    if (Exists(JournalPath(program)) && !ReadJournal(program, phase, aside, kind, items, &recorded))
        return false;
    if (pictures.empty() && phase == "end" && aside.empty() && items.empty())
        return RemoveJournalFile(program) == 0;
    return WriteJournalWith(program, PhaseLine(phase.c_str(), aside, kind), items, pictures);
}

namespace {

// A journal that stood through a run would act on that run's work at the
// next start: when it cannot go, the start cannot go on.
void RemoveJournalOrStop(const std::string &program, CStartResult &result)
{
    const int error = RemoveJournal(program);
    if (error != 0)
        result.fatal = QStringLiteral("The record of a restore (maintain/%1) could not be removed for good (%2). "
                                      "Check the program folder's disk before the next start.")
                           .arg(QString::fromLatin1(kJournal), ErrorText(error));
}

} // namespace

void EndJournal(const std::string &program, const std::string &aside, AsideKind kind,
                const std::vector<Item> &leftovers, CStartResult &result)
{
    if ((!aside.empty() || !leftovers.empty()) && WriteJournal(program, PhaseLine("end", aside, kind), leftovers))
        return;
    RemoveJournalOrStop(program, result);
}

namespace {

void RemoveLogsOf(const std::string &path)
{
    for (const char *suffix : kJournals)
        unlink((path + suffix).c_str());
}

} // namespace

bool RemoveNew(const std::string &program, const Item &item)
{
    bool ok = true;
    const std::string made = item.New(program);
    if (IsRegular(made))
        ok = unlink(made.c_str()) == 0;
    const QString prefix = FromUtf8(item.name + kTakeOverNew + VYR_PRIVATE_TEMP_MARK);
    const QStringList temps = QDir(FromUtf8(program)).entryList(
        QStringList(prefix + QStringLiteral("??????")), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &temp : temps)
        ok = unlink((program + Utf8(temp)).c_str()) == 0 && ok;
    return ok;
}

void RemoveKept(const std::string &program, const std::vector<Item> &items, std::vector<Item> &leftovers,
                int &error)
{
    for (const Item &item : items) {
        const std::string old = item.Old(program);
        const bool oldGone = !Exists(old) || unlink(old.c_str()) == 0;
        if (!oldGone && error == 0)
            error = errno;
        if (!RemoveNew(program, item) || !oldGone) {
            Item left;
            left.name = item.name;
            leftovers.push_back(left);
        }
    }
    const int synced = SyncFolder(program);
    if (synced != 0) {
        // The removals may come undone: every name stays on record.
        if (error == 0)
            error = synced;
        leftovers.clear();
        for (const Item &item : items) {
            Item left;
            left.name = item.name;
            leftovers.push_back(left);
        }
    }
}

QString LeftoversNotice(const std::string &program, const std::vector<Item> &leftovers, int error)
{
    QStringList names;
    for (const Item &item : leftovers) {
        for (const std::string &path : {item.Old(program), item.New(program)}) {
            if (Exists(path))
                names << FromUtf8(path.substr(program.size()));
        }
    }
    if (names.isEmpty()) // removed, but perhaps not for good
        names << FromUtf8(leftovers.front().name + kTakeOverOld);
    return QStringLiteral("Files that a restore kept in the program folder could not be removed (%1): %2. They are "
                          "removed at the next start.")
        .arg(ErrorText(error), names.join(QStringLiteral(", ")));
}

bool RollBack(const std::string &program, const std::vector<Item> &items, std::vector<Item> &leftovers,
              QString &fatal)
{
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        const std::string target = item->Target(program);
        const std::string old = item->Old(program);
        bool left = false;
        if (item->state == Item::Kept && Exists(old)) {
            // A log beside the target belongs to the new file that goes.
            RemoveLogsOf(target);
            if (rename(old.c_str(), target.c_str()) != 0) {
                fatal = QStringLiteral("The file %1 that was in use before a restore could not be put back (%2). "
                                       "It is kept as %3 in the program folder.")
                            .arg(FromUtf8(item->name), ErrorText(errno), FromUtf8(item->name + kTakeOverOld));
                SyncFolder(program);
                return false;
            }
            // Both names were one file when the new one had not replaced it yet.
            left = Exists(old) && unlink(old.c_str()) != 0;
        } else if (item->state == Item::Added && Exists(target)) {
            RemoveLogsOf(target);
            if (unlink(target.c_str()) != 0) {
                fatal = QStringLiteral("The file %1 of a restore that is undone could not be removed (%2).")
                            .arg(FromUtf8(item->name), ErrorText(errno));
                SyncFolder(program);
                return false;
            }
        } else if (item->state == Item::Untouched) {
            // Nothing of it was kept by this takeover: a kept file is an
            // earlier one's, stale. Anything else there is not ours.
            left = IsRegular(old) && unlink(old.c_str()) != 0;
        }
        if (!RemoveNew(program, *item) || left) {
            Item leftover;
            leftover.name = item->name;
            leftovers.push_back(leftover);
        }
    }
    const int error = SyncFolder(program);
    if (error != 0) {
        fatal = QStringLiteral("The files in use before a restore were put back, but this could not be written to "
                               "the disk (%1). Check the program folder's disk before the next start.")
                    .arg(ErrorText(error));
        return false;
    }
    return true;
}

namespace {

// The journal's leftovers of a takeover that ended, and its notice not yet seen.
void RecoverEnd(const std::string &program, const std::string &aside, AsideKind kind, const std::vector<Item> &items,
                CStartResult &result)
{
    std::vector<Item> leftovers;
    int error = 0;
    RemoveKept(program, items, leftovers, error);
    QStringList notices;
    std::string kept = aside;
    if (!kept.empty() && Exists(program + kMaintainDir + kept))
        notices << SetAsideNotice(kind, QString(), KeptText(kMaintainDir + kept));
    else
        kept.clear();
    if (!leftovers.empty())
        notices << LeftoversNotice(program, leftovers, error);
    result.notice = notices.join(QLatin1Char(' '));
    EndJournal(program, kept, kind, leftovers, result);
}

} // namespace

void JoinEarlierLeftovers(const std::string &program, std::vector<Item> &items)
{
    std::string phase, aside;
    AsideKind kind = AsideKind::Databases;
    std::vector<Item> earlier;
    if (Exists(JournalPath(program)) && ReadJournal(program, phase, aside, kind, earlier) && phase == "end") {
        for (const Item &left : earlier) {
            if (std::none_of(items.begin(), items.end(), [&left](const Item &item) { return item.name == left.name; }))
                items.push_back(left);
        }
    }
}

void Recover(const std::string &program, CStartResult &result)
{
    const std::string maintain = program + kMaintainDir;
    switch (PlaceOf(program, kMaintainPlace)) {
    case Entry::Missing:
        return;
    case Entry::Other: {
        // Not the program's own folder: nothing in it is acted on.
        struct stat st;
        if (stat(PendingFolder(program).c_str(), &st) == 0 || stat(JournalPath(program).c_str(), &st) == 0)
            result.notice = RefusalOf(program, kMaintainPlace) +
                            QStringLiteral(". The restore in it is not taken over and nothing in it is removed.");
        return;
    }
    case Entry::Folder:
        break;
    }
    // A journal write that a kill cut off: the journal is the one before it.
    const QStringList temps = QDir(FromUtf8(maintain))
                                  .entryList(QStringList(QString::fromLatin1(kJournal) +
                                                         QStringLiteral(VYR_PRIVATE_TEMP_MARK "??????")),
                                             QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &temp : temps)
        unlink((maintain + Utf8(temp)).c_str());
    if (!Exists(JournalPath(program)))
        return;
    std::string phase, aside;
    AsideKind kind = AsideKind::Databases;
    std::vector<Item> items;
    if (!ReadJournal(program, phase, aside, kind, items)) {
        result.fatal = QStringLiteral("The record of a restore that was cut off (maintain/%1) cannot be read; "
                                      "the databases may be mixed. Check the program folder before the next start.")
                           .arg(QString::fromLatin1(kJournal));
        return;
    }
    if (phase == "commit") {
        Finish(program, items, result);
        result.applied = true;
        return;
    }
    if (phase == "unplace")
        return TakeBackConfiguration(program, aside, kind, QString(), items, result);
    if (phase == "end")
        return RecoverEnd(program, aside, kind, items, result);
    std::vector<Item> leftovers;
    if (!RollBack(program, items, leftovers, result.fatal))
        return;
    if (phase == "failed") {
        // It failed before the kill: it is not tried again.
        return EndFailed(program, aside, kind, QString(), leftovers, result);
    }
    // Cut off by the kill alone: taken over again at this start.
    EndJournal(program, std::string(), AsideKind::Databases, leftovers, result);
}

bool IsTakeOverUnderWay(const std::string &program)
{
    if (PlaceOf(program, kMaintainPlace) != Entry::Folder || !Exists(JournalPath(program)))
        return false;
    std::string phase, aside;
    AsideKind kind = AsideKind::Databases;
    std::vector<Item> items;
    // One that cannot be read is the recovery's to tell: under way all the same.
    return !ReadJournal(program, phase, aside, kind, items) || phase != "end";
}

void NoticeShown(const std::string &program)
{
    if (PlaceOf(program, kMaintainPlace) != Entry::Folder || !Exists(JournalPath(program)))
        return;
    std::string phase, aside;
    AsideKind kind = AsideKind::Databases;
    std::vector<Item> items;
    if (!ReadJournal(program, phase, aside, kind, items) || phase != "end" || aside.empty())
        return;
    // Failing here, it is told once more at the next start.
    if (items.empty())
        RemoveJournal(program);
    else
        WriteJournal(program, "end", items);
}
} // namespace takeover
} // namespace ViewBroker
