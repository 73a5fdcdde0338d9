#include "SysOptFileSettings.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLineEdit>
#include <QStringList>

#include "SysOptWidgetForm.h"
#include "SystemConfig.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/SystemStatusMonitor.h"
#include "vyr/vyr.h"
#include "widgetry/TextConvert.h"
#include "widgetry/WarningDlg.h"

namespace Talvix {

namespace {

// A folder of the video or picture kind, between the check and the store.
struct Folder
{
    Widgetry::CPathComboBox *box;
    std::string stored;
    bool (ViewBroker::CSystemStatusMonitor::*isEnough)(const QString &);
    void (ViewBroker::CSystemStatusMonitor::*handOver)(const QString &);
    bool (talvix::CSystemConfig::*store)(const std::string &);
    const char *lackText;
    const char *unusableText; // "... %1 cannot be used: %2."
    std::string typed;
    bool changed = false; // differs from the stored folder
    bool room = true;     // passed the space check (or was not changed)
    bool refused = false; // the settings would not take it
    bool taken = false;   // stored in the settings, for the monitor once written
};

QString ErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The name the check's files start with; the writer's temporary mark and
// six letters or digits follow.
const char kCheckName[] = ".talvix-check";

// The check's file that stays in the folder called name: named, for the
// operator to remove.
QString CheckFileStays(const std::string &file, const QString &name, int code)
{
    return CSysOptFileSettings::tr("the check's file %1 cannot be removed from %2: %3")
        .arg(QFile::decodeName(file.c_str()), name, ErrorText(code));
}

// A check's file an earlier check could not remove (an empty regular file
// of the check's name, never a link) is removed before another is made, so
// that a folder that keeps them holds one at most, however often it is
// tried. Why one stays, or empty. A folder that cannot be listed has none
// looked for.
QString WhyEarlierCheckStays(int dir, const QString &name)
{
    const int list = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list < 0)
        return QString();
    DIR *entries = fdopendir(list);
    if (entries == nullptr) {
        close(list);
        return QString();
    }
    const std::string stem = std::string(kCheckName) + VYR_PRIVATE_TEMP_MARK;
    QString why;
    while (why.isEmpty()) {
        const dirent *entry = readdir(entries);
        if (entry == nullptr)
            break;
        const std::string file = entry->d_name;
        struct stat info;
        if (file.size() != stem.size() + 6 || file.compare(0, stem.size(), stem) != 0 ||
            fstatat(dir, file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size != 0)
            continue;
        if (unlinkat(dir, file.c_str(), 0) != 0)
            why = CheckFileStays(file, name, errno);
    }
    closedir(entries);
    return why;
}

// Makes a new temporary file of its own in the folder (never one of the
// folder's files) and removes it at once: the folder holds files only if
// that works, whatever its rights say (root passes every rights check on a
// mount that takes no file). The folder is opened as a path only, so one
// where files can be made but not listed (rights to write and search it,
// not to read it) is taken. Why not, the folder called name; or empty.
QString WhyNoFileThere(const QByteArray &folder, const QString &name)
{
    const int dir = open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        const int code = errno;
        return CSysOptFileSettings::tr("no file can be made in %1: %2").arg(name, ErrorText(code));
    }
    QString why = WhyEarlierCheckStays(dir, name);
    std::string temp;
    const int file = why.isEmpty() ? VYR_OpenPrivateTemporaryAt(dir, kCheckName, &temp) : -1;
    if (why.isEmpty() && file < 0) {
        why = CSysOptFileSettings::tr("no file can be made in %1: %2").arg(name, ErrorText(VYR_GetLastError()));
    } else if (file >= 0) {
        close(file);
        // A folder that keeps what the program would remove is no place for
        // its files; the file is named, for the operator to remove.
        if (unlinkat(dir, temp.c_str(), 0) != 0)
            why = CheckFileStays(temp, name, errno);
    }
    close(dir);
    return why;
}

// Why the program could not keep its files in the folder, by the step that
// failed: a part of its path is no folder, cannot be reached or cannot be
// made, or no file can be made in the folder, or not removed again; empty
// when it can. The part is named ("it" for the folder itself). A missing
// folder is made to find out and removed again (the save itself makes none).
QString WhyUnusable(const std::string &strPath)
{
    const QString typed = Widgetry::ConvertToUnicode(strPath);
    const QByteArray path = QFile::encodeName(typed);
    std::vector<QByteArray> made;
    QString why;
    const auto name = [&path](const QByteArray &part) {
        return part == path ? CSysOptFileSettings::tr("it") : QFile::decodeName(part);
    };
    if (path.isEmpty())
        why = CSysOptFileSettings::tr("no folder is given");
    for (int end = 1; end <= path.size() && why.isEmpty(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        const QByteArray part = path.left(end);
        struct stat info;
        if (stat(part.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                why = CSysOptFileSettings::tr("%1 is not a folder").arg(name(part));
            continue;
        }
        const int missing = errno;
        if (missing != ENOENT) {
            why = CSysOptFileSettings::tr("%1 cannot be reached: %2").arg(name(part), ErrorText(missing));
        } else if (mkdir(part.constData(), 0755) == 0) {
            made.push_back(part);
        } else {
            const int code = errno;
            why = CSysOptFileSettings::tr("%1 cannot be made: %2").arg(name(part), ErrorText(code));
        }
    }
    if (why.isEmpty())
        why = WhyNoFileThere(path, name(path));
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        rmdir(it->constData());
    return why;
}

// The video and the picture folder, as stored now.
std::array<Folder, 2> Folders(const Ui::CSysOptWidget &form, talvix::CSystemConfig &settings)
{
    return {{
        {form.m_pCmbVideoSavePath, settings.GetVideoSavedPath(),
         &ViewBroker::CSystemStatusMonitor::IsRecordSpaceEnoughForPath,
         &ViewBroker::CSystemStatusMonitor::SetRecordPath, &talvix::CSystemConfig::SetVideoSavedPath,
         QT_TRANSLATE_NOOP("Talvix::CSysOptFileSettings", "Video files directory space is not enough."),
         QT_TRANSLATE_NOOP("Talvix::CSysOptFileSettings", "Video files directory %1 cannot be used: %2."), {}},
        {form.m_pCmbPicSavePath, settings.GetPictureSavedPath(),
         &ViewBroker::CSystemStatusMonitor::IsSnapshotSpaceEnoughForPath,
         &ViewBroker::CSystemStatusMonitor::SetSnapshotPath, &talvix::CSystemConfig::SetPictureSavedPath,
         QT_TRANSLATE_NOOP("Talvix::CSysOptFileSettings", "Picture files directory space is not enough."),
         QT_TRANSLATE_NOOP("Talvix::CSysOptFileSettings", "Picture files directory %1 cannot be used: %2."), {}},
    }};
}

bool Enough(Folder &folder)
{
    ViewBroker::CSystemStatusMonitor *monitor = ViewBroker::CSystemStatusMonitor::Instance();
    return monitor == nullptr || (monitor->*folder.isEnough)(Widgetry::ConvertToUnicode(folder.typed));
}

// Stores the folder; false when the settings refuse it.
bool Take(talvix::CSystemConfig *settings, Folder &folder)
{
    folder.taken = (settings->*folder.store)(folder.typed);
    return folder.taken;
}

// Tells the monitor a folder that was stored and written.
void HandOver(const Folder &folder)
{
    if (!folder.taken)
        return;
    if (ViewBroker::CSystemStatusMonitor *monitor = ViewBroker::CSystemStatusMonitor::Instance())
        (monitor->*folder.handOver)(Widgetry::ConvertToUnicode(folder.typed));
}

} // namespace

void CSysOptFileSettings::ShowStoredPath(Widgetry::CPathComboBox *pBox, const std::string &strPath)
{
    pBox->clear();
    const QString path = Widgetry::ConvertToUnicode(strPath);
    pBox->addItem(path);
    // A folder longer than its field shows from its start, as a field's
    // text does, not from the middle; the whole of it in the tool tip.
    if (QLineEdit *edit = pBox->lineEdit())
        edit->setCursorPosition(0);
    pBox->setToolTip(path);
    // The file dialog's mode 4, "directories only" (its enumerator is deprecated).
    pBox->SetFileMode(4);
}

bool CSysOptFileSettings::LoadConfig()
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    ShowStoredPath(m_pForm->m_pCmbVideoSavePath, settings->GetVideoSavedPath());
    ShowStoredPath(m_pForm->m_pCmbPicSavePath, settings->GetPictureSavedPath());
    ShowStoredPath(m_pForm->m_pCmbConfigFileSavePath, settings->GetProfileSavedPath());
    return true;
}

bool CSysOptFileSettings::IsModified()
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    return m_pForm->m_pCmbVideoSavePath->currentText() != Widgetry::ConvertToUnicode(settings->GetVideoSavedPath()) ||
           m_pForm->m_pCmbPicSavePath->currentText() != Widgetry::ConvertToUnicode(settings->GetPictureSavedPath()) ||
           m_pForm->m_pCmbConfigFileSavePath->currentText() !=
               Widgetry::ConvertToUnicode(settings->GetProfileSavedPath());
}

bool CSysOptFileSettings::CheckValid()
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return true; // nothing stored to compare with, and the save writes nothing
    m_strErrorText.clear();
    const std::array<Folder, 2> folders = Folders(*m_pForm, *settings);
    const struct
    {
        Widgetry::CPathComboBox *box;
        std::string stored;
        const char *unusableText; // null: taken without the folder check
    } fields[] = {
        {folders[0].box, folders[0].stored, folders[0].unusableText},
        {folders[1].box, folders[1].stored, folders[1].unusableText},
        {m_pForm->m_pCmbConfigFileSavePath, settings->GetProfileSavedPath(), nullptr},
    };
    QStringList refusals;
    for (const auto &field : fields) {
        const std::string typed = Widgetry::ConvertFromUnicode(field.box->currentText());
        if (typed == field.stored)
            continue;
        // A folder the settings would refuse is not looked at further.
        QString refusal;
        if (typed.size() > talvix::CSystemConfig::kMaxPathLength) {
            refusal = tr("The path is too long.");
        } else if (field.unusableText != nullptr) {
            const QString why = WhyUnusable(typed);
            if (!why.isEmpty())
                refusal = tr(field.unusableText).arg(field.box->currentText(), why);
        }
        if (refusal.isEmpty())
            continue;
        ShowStoredPath(field.box, field.stored);
        if (!refusals.contains(refusal))
            refusals << refusal;
    }
    if (refusals.isEmpty())
        return true;
    // After "Save failed.", as the window joins them.
    m_strErrorText = QLatin1Char(' ') + refusals.join(QLatin1Char(' '));
    ViewBroker::CInformationMgr::ShowFailureAndAddEvent(FailureText(m_strErrorText), m_pOwner);
    return false;
}

bool CSysOptFileSettings::SaveConfig(SysOptSaveResult &result)
{
    talvix::CSystemConfig *settings = Settings();
    if (settings == nullptr)
        return false;
    m_strErrorText.clear();
    // CheckValid has refused what cannot be used; here the room is asked.
    std::array<Folder, 2> folders = Folders(*m_pForm, *settings);
    Folder &video = folders[0];
    QString message;
    for (Folder &folder : folders) {
        folder.typed = Widgetry::ConvertFromUnicode(folder.box->currentText());
        folder.changed = folder.typed != folder.stored;
        if (!folder.changed)
            continue;
        folder.room = Enough(folder);
        if (folder.room)
            folder.refused = !Take(settings, folder);
        else
            message += tr(folder.lackText) + QLatin1Char(' ');
    }
    bool videoChanged = video.changed && video.room && !video.refused;
    result.status = 1;
    if (!message.isEmpty()) {
        message += tr("Do you still want to save the path(s)?");
        const bool keep = Widgetry::CWarningDlg::CheckMessageInfo(tr("Information"), message, m_pOwner, QString()) == 1;
        for (Folder &folder : folders) {
            if (folder.room)
                continue;
            if (keep) {
                folder.refused = !Take(settings, folder);
                if (&folder == &video)
                    videoChanged = !folder.refused;
            } else {
                ShowStoredPath(folder.box, folder.stored);
            }
        }
        if (!keep)
            result.status = 0;
    }
    result.videoPathChanged = videoChanged;

    // A folder the settings still refuse (too long, and saved without
    // CheckValid) is not taken, and told.
    bool refused = false;
    for (Folder &folder : folders)
        if (folder.refused) {
            ShowStoredPath(folder.box, folder.stored);
            refused = true;
        }
    const std::string profile = Widgetry::ConvertFromUnicode(m_pForm->m_pCmbConfigFileSavePath->currentText());
    if (!settings->SetProfileSavedPath(profile)) {
        ShowStoredPath(m_pForm->m_pCmbConfigFileSavePath, settings->GetProfileSavedPath());
        refused = true;
    }
    // Not written, the folders stay in their boxes, marked as changed, and
    // the monitor keeps the folders it has.
    if (!settings->TrySave())
        return ReportWriteFailure(result);
    for (const Folder &folder : folders)
        HandOver(folder);
    if (refused) {
        result.status = -1;
        m_strErrorText = QLatin1Char(' ') + tr("The path is too long.");
    }
    return true;
}

} // namespace Talvix
