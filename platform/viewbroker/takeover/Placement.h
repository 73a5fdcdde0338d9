#pragma once
// The configuration files and pictures of a set put in maintain/ (all or
// none, "DESetup.xml" first and "Setup.xml" last, each a second name of the
// set's file) and taken back out, through the folders looked at.
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "viewbroker/FolderAt.h"
#include "viewbroker/takeover/PendingLook.h"

namespace ViewBroker {
namespace takeover {

// The files of a set that go to maintain/, in the order they go there: the
// data-encryption set-up first and the configuration whose sealed values
// it opens last, so that no step ever finds that "Setup.xml" there without
// its "DESetup.xml".
std::vector<std::string> MaintainFilesOf(const std::vector<std::string> &files);

// The folder of the program folder a file of a set goes to in maintain/
// (file relative to maintain/, a picture in map/): "maintain/map".
std::string MaintainFolderOf(const std::string &file);

// A placement of a set's configuration files and pictures in maintain/:
// the set's files/ open, the files in the order they go, and the folders of
// maintain/ they go to, opened (and kept open) by the start's folders, so
// that a take-back in the same run acts on the very folders the placement
// acted on.
struct CPlacement
{
    explicit CPlacement(CProgramFolders &folders) : folders(folders) {}
    ~CPlacement()
    {
        if (files >= 0)
            ::close(files);
    }
    CPlacement(const CPlacement &) = delete;
    CPlacement &operator=(const CPlacement &) = delete;

    CProgramFolders &folders;
    int files = -1;
    std::vector<std::string> ordered;
    // A file it needed could not be read (a picture of the set, the
    // journal): nothing is known to be wrong with the set, which waits.
    bool unread = false;
};

// Puts each configuration file and picture of the set in maintain/, in
// order, through the folders looked at; one a try that a kill cut off put
// there stays. Nothing that stands there is replaced: when files of an
// earlier import wait there, or stand where the set's would go, or would
// join the set's "Setup.xml" or "DESetup.xml", nothing of the set is put
// there. placed gets them by the folder they are in. False when they
// cannot all be put there, or when a folder they went to no longer stands
// in maintain/, with why: those put there stay for the caller to take back.
bool PlaceConfiguration(CPlacement &placement, std::map<std::string, QStringList> &placed, QString &why);

// Records the pictures the placement put in maintain/map as waiting for
// the copy into map/, by the folder they went to and the file each is,
// with those recorded before. False, with why, when that cannot be written.
bool RecordPlacedPictures(CPlacement &placement, QString &why);

// Takes back out of maintain/ what PlaceConfiguration put there of the set,
// through the folders the placement acted on (or, in a later run, those
// that stand there now): an entry goes only while it is still the set's own
// file. Answers what the operator must hear of what stays there, or of
// what was taken back but not for good.
QStringList UnplaceConfiguration(CPlacement &placement);

} // namespace takeover
} // namespace ViewBroker
