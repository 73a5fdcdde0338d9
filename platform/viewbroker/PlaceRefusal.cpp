#include "viewbroker/PlaceRefusal.h"

#include <sys/stat.h>

#include <cerrno>

#include <QCoreApplication>
#include <QFile>

#include "vyr/vyr.h"

namespace ViewBroker {

namespace {
thread_local QString t_pluginRefusal;
} // namespace

bool IsLinkToNowhere(const std::string &program, const std::string &relative, std::string &target)
{
    std::string path = program;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += relative;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    if (::stat(path.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    if (VYR_FollowLinks(path.c_str(), &target) != 0)
        target = path;
    return true;
}

QString LinkToNowhereText(const std::string &relative, const std::string &target)
{
    return QCoreApplication::translate("ViewBroker::PlaceRefusal",
                                       "\"%1\" in the program folder is a link to %2, which is not there (a disk "
                                       "that is not mounted?)")
        .arg(QFile::decodeName(relative.c_str()), QFile::decodeName(target.c_str()));
}

void NotePluginRefusal(const QString &strWhy) { t_pluginRefusal = strWhy; }

QString TakePluginRefusal()
{
    QString why;
    why.swap(t_pluginRefusal);
    return why;
}

} // namespace ViewBroker
