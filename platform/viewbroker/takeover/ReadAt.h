#pragma once
// Reading the restore's own files (lists, the journal, the files of a set):
// their text and lines, and the SHA-256 of their bytes, through the
// program's one reader (ReadProgramFile): a file is read only when it is a
// regular file, never through a link at its last step, a FIFO is never
// waited on, and one that is there but cannot be read is told as that,
// never as missing.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <QString>
#include <QtGlobal>

#include "viewbroker/ProgramPlace.h"

namespace ViewBroker {
namespace takeover {

// The text of the file name in the open folder (AT_FDCWD and a path: by
// the path); error gets why it was not read.
WorkingRead ReadTextAt(int folder, const char *name, std::string &text, int &error);

// The SHA-256 (in hex) of the file name in the open folder (AT_FDCWD and a
// path: by the path), and what it is (st).
WorkingRead HashFileAt(int folder, const std::string &name, struct stat &st, std::string &hex, int &error);

// The lines of text, without their ends.
std::vector<std::string> Lines(const std::string &text);

// What the operator hears of a record of the program's own (shown) that
// holds what the program cannot read. No closing full stop.
QString UnreadableRecordText(const std::string &shown);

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
