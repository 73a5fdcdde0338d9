#pragma once
// Reading the restore's own files (lists, the journal, the files of a set):
// their text and lines, and the SHA-256 of their bytes. A file is read only
// when it is a regular file, never through a link at its last step, and a
// FIFO is never waited on.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <QtGlobal>

namespace ViewBroker {
namespace takeover {

// The text of the regular file name in the open folder; false with errno
// when there is none (ENOENT) or it cannot be read.
bool ReadTextAt(int folder, const char *name, std::string &text);

// The SHA-256 (in hex) of the regular file name in the open folder, and
// what it is (st); false with errno when it cannot be read (EINVAL: no
// regular file).
bool HashFileAt(int folder, const std::string &name, struct stat &st, std::string &hex);

// The same for the regular file at path.
bool ReadText(const std::string &path, std::string &text);

// The size and SHA-256 (in hex) of the regular file at path.
bool HashFile(const std::string &path, qint64 &size, std::string &hex);

// The lines of text, without their ends.
std::vector<std::string> Lines(const std::string &text);

} // namespace takeover
} // namespace ViewBroker
