#pragma once
// A pending set and its list: how an import makes its staged set the
// pending one by one rename (MakePending), and how a start checks a set
// against its list before it takes it over.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QtGlobal>

namespace ViewBroker {
namespace takeover {

// The files a set's list names (relative to its files/), with the size and
// SHA-256 (in hex) of each.
using Listed = std::map<std::string, std::pair<qint64, std::string>>;

// Reads a list the program wrote (of a pending set, or of one withdrawn);
// false when it is not one.
bool ParseManifest(const std::string &text, Listed &listed);

// Whether file is a log that reading a listed database left beside it.
bool IsLogOfListed(const std::string &file, const Listed &listed);

// The files of the pending import (relative to its files/), when its
// manifest lists exactly them with their sizes and checksums.
bool VerifyPending(const std::string &pending, std::vector<std::string> &files, QString &why);

// The files of the set at maintain/import.
std::vector<std::string> PendingFiles(const std::string &program);

// Whether the set at maintain/import holds databases (or their files), by
// its list, or by its files when the list cannot be read.
bool HoldsDatabases(const std::string &program);

} // namespace takeover
} // namespace ViewBroker
