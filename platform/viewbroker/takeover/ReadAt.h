#pragma once
// Reading the restore's own files (lists, the journal, the files of a set):
// their text and lines, and the SHA-256 of their bytes, through the
// program's one reader (ReadProgramFile): a file is read only when it is a
// regular file, never through a link at its last step, a FIFO is never
// waited on, and one that is there but cannot be read is told as that,
// never as missing. Each text is read within a bound well above the
// largest the program writes (the most entries an archive holds, with the
// longest paths): a larger file is none of the program's records.
#include <sys/stat.h>

#include <cstddef>

#include <string>
#include <vector>

#include <QString>
#include <QtGlobal>

#include "viewbroker/ProgramPlace.h"

namespace ViewBroker {
namespace takeover {

// The most bytes of a list, record or journal of the restore that is read.
const size_t kMaxRecordBytes = 16 * 1024 * 1024;

// The text of the file name in the open folder (AT_FDCWD and a path: by
// the path); error gets why it was not read. One larger than
// kMaxRecordBytes is not read past that: kUnreadable, error EFBIG.
WorkingRead ReadTextAt(int folder, const char *name, std::string &text, int &error);

// What the operator hears of a file of the restore (shown: its place in the
// program folder) that was there but not read, as ReadTextAt answered:
// one too large holds no record the program can read. No closing full stop.
QString RestoreFileNotRead(WorkingRead read, const std::string &shown, int error);

// What the operator hears of a file of the restore that holds no record the
// program can read. No closing full stop.
QString NoRecordText(const std::string &shown);

// The SHA-256 (in hex) of the file name in the open folder (AT_FDCWD and a
// path: by the path), and what it is (st). Read in pieces, whatever its
// size: a database of a set is hashed whole.
WorkingRead HashFileAt(int folder, const std::string &name, struct stat &st, std::string &hex, int &error);

// The lines of text, without their ends.
std::vector<std::string> Lines(const std::string &text);

// Reads a record of the program's own, name in the open folder (shown: its
// place in the program folder, as the operator hears it): kRead with its
// lines after its head line, kMissing, or why it was not read (it could not
// be, or holds no record that begins with head: what it holds is not known
// either way). With ended set, a record whose last line has no end (one cut
// inside a line: the program ends every line it writes) is not read either.
WorkingRead ReadRecordAt(int folder, const char *name, const std::string &shown, const char *head,
                         std::vector<std::string> &lines, QString &why, bool ended = false);

} // namespace takeover
} // namespace ViewBroker
